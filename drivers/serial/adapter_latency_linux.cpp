/*
 * Cuts two delays of an open serial device, the low-latency flag through ioctl and the latency
 * timer through a sysfs attribute, and later undoes both. Each step records its outcome in
 * setting_ and marks itself for undoing only after reading its change back, so Restore leaves
 * alone what was not changed here. Restore needs the descriptor still open, because the flag is
 * reached through it.
 */
#include "adapter_latency.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#if defined(__linux__)
#include <linux/serial.h>
#endif

namespace vser {
namespace {

constexpr int kLowestTimerMs = 1;

int ReadNumber(const std::string& path) {
  std::ifstream in(path);
  int value = -1;
  if (!(in >> value)) return -1;
  return value;
}

bool WriteNumber(const std::string& path, int value) {
  std::ofstream out(path);
  if (!out) return false;
  out << value << '\n';
  // The number sits in the stream's buffer until flushed; without this, a write the attribute
  // refuses would not show in the result.
  out.flush();
  return static_cast<bool>(out);
}

void AddNote(std::string& note, const std::string& more) {
  if (!note.empty()) note += "; ";
  note += more;
}

}  // namespace

std::string TerminalName(const std::string& devicePath) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(devicePath, ec);
  // When the path cannot be resolved, its own last part serves as the name.
  return (ec ? std::filesystem::path(devicePath) : real).filename().string();
}

void AdapterLatency::Lower(int fd, const std::string& devicePath, const std::string& sysfsRoot) {
  LowerFlag(fd);
  LowerTimer(sysfsRoot + "/class/tty/" + TerminalName(devicePath) + "/device/latency_timer");
}

void AdapterLatency::LowerFlag(int fd) {
#if defined(__linux__)
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0) {
    AddNote(setting_.note, "the device has no low-latency mode (" + std::string(std::strerror(errno)) + ")");
    return;
  }
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
    setting_.lowLatency = 1;
    return;
  }
  savedFlags_ = serial.flags;
  serial.flags |= ASYNC_LOW_LATENCY;
  // Reading the flags back catches a driver that accepts the call but ignores the flag.
  if (ioctl(fd, TIOCSSERIAL, &serial) != 0 || ioctl(fd, TIOCGSERIAL, &serial) != 0 ||
      (serial.flags & ASYNC_LOW_LATENCY) == 0) {
    setting_.lowLatency = 0;
    AddNote(setting_.note, "the device refused low-latency mode");
    return;
  }
  flagChanged_ = true;
  setting_.lowLatency = 1;
#else
  (void)fd;
  AddNote(setting_.note, "this system has no low-latency mode for serial devices");
#endif
}

void AdapterLatency::LowerTimer(const std::string& timerPath) {
  const int found = ReadNumber(timerPath);
  if (found < 0) {
    AddNote(setting_.note, "the adapter shows no latency timer");
    return;
  }
  setting_.latencyTimerMs = found;
  // A timer of 0 or 1 ms stays as it is and is not marked for Restore; one of 16 ms goes on to be
  // lowered.
  if (found <= kLowestTimerMs) return;
  if (!WriteNumber(timerPath, kLowestTimerMs) || ReadNumber(timerPath) != kLowestTimerMs) {
    AddNote(setting_.note, "the latency timer is " + std::to_string(found) + " ms and cannot be changed here: make " +
                               timerPath + " writable (see the udev rule in README.md) or set it to 1 as root");
    return;
  }
  timerPath_ = timerPath;
  savedTimer_ = found;
  setting_.latencyTimerMs = kLowestTimerMs;
  AddNote(setting_.note, "latency timer lowered from " + std::to_string(found) + " ms to 1 ms");
}

void AdapterLatency::Restore(int fd) {
#if defined(__linux__)
  if (flagChanged_) {
    serial_struct serial{};
    // Reading the structure afresh puts back the flags alone, and its other fields keep their
    // present values.
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0) {
      serial.flags = savedFlags_;
      ioctl(fd, TIOCSSERIAL, &serial);
    }
  }
#else
  (void)fd;
#endif
  flagChanged_ = false;
  if (!timerPath_.empty()) WriteNumber(timerPath_, savedTimer_);
  timerPath_.clear();
}

}  // namespace vser
