// What an exchange costs in bus time at the standard timings, for the progress bar's
// estimates: a reset with its presence detect, and a time slot of one bit (a byte is
// 8 slots), at normal and at overdrive speed.
#pragma once

namespace vesk::tool {

enum class BusSpeed { Normal, Overdrive };

// "normal" or "overdrive", as --speed, --json and the progress bar say it.
constexpr const char* SpeedWord(BusSpeed speed) { return speed == BusSpeed::Overdrive ? "overdrive" : "normal"; }

struct SlotTimings {
  double resetSeconds;
  double slotSeconds;
};

constexpr SlotTimings kNormalTimings{960e-6, 65e-6};
constexpr SlotTimings kOverdriveTimings{96e-6, 10e-6};

constexpr SlotTimings TimingsAt(BusSpeed speed) { return speed == BusSpeed::Overdrive ? kOverdriveTimings : kNormalTimings; }

// Bus time of `resets` resets and `bytes` exchanged bytes.
constexpr double BusSeconds(BusSpeed speed, double resets, double bytes) {
  const SlotTimings timings = TimingsAt(speed);
  return resets * timings.resetSeconds + bytes * 8 * timings.slotSeconds;
}

// A program pulse lasts this long at either speed.
constexpr double kProgramPulseSeconds = 480e-6;

}  // namespace vesk::tool
