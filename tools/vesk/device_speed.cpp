#include "device_speed.h"

#include <string>

#include "command_walk.h"
#include "output_format.h"
#include "result_codes.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// LkVantorCom: (1, 0) reads the port's speed (above 0: overdrive); (0, s) sets it, 1 when done.
constexpr short kSetSpeed = 0;
constexpr short kReadSpeed = 1;
constexpr short kNormalSpeed = 0;
constexpr short kOverdriveSpeed = 1;
constexpr short kAutomaticOverdriveOn = 1;

// One run of the tool runs one command: the choice is the process's.
std::string requested = "auto";

void AddSpeedOption(CLI::App& command) {
  command
      .add_option("--speed", requested,
                  "select the device at normal or overdrive speed; auto (the default): overdrive where the device "
                  "and the port driver can")
      ->type_name("SPEED")
      ->check(CLI::IsMember({"auto", "normal", "overdrive"}));
}

// Whether the driver can put the port at overdrive speed: it answers 1 to the
// change (the serial driver answers 0 and stays at normal speed). Nothing goes on
// the bus; the port is put back to normal speed, where a session starts.
bool DriverCanOverdrive(BusSession& session) {
  const bool can = LkVantorCom(session.handle(), kSetSpeed, kOverdriveSpeed) == VESK_OK;
  LkVantorCom(session.handle(), kSetSpeed, kNormalSpeed);
  return can;
}

// Why the device cannot be selected at overdrive speed on this port; empty when it can.
std::string OverdriveRefusal(BusSession& session, const ChosenDevice& device) {
  if (!device.family.known) return "its family is not in the family table";
  if (!device.family.overdriveCapable) {
    return "devices of family " + ByteText(device.rom[0]) + " are selected at normal speed only";
  }
  if (!DriverCanOverdrive(session)) return "the port driver of " + session.PortName() + " stays at normal speed";
  return {};
}

void TurnOnAutomaticOverdrive(BusSession& session) {
  const short on = LkAutoOverDrive(session.handle(), session.stateBuffer(), kAutomaticOverdriveOn);
  if (on != VESK_OK) throw ResultFailure("turning on automatic overdrive on " + session.PortName(), on);
}

ToolFailure NoOverdrive(const ChosenDevice& device, const std::string& why) {
  return ToolFailure(DeviceName(device.rom) + " cannot be used at overdrive speed: " + why +
                     " (--speed auto or normal selects it at normal speed)");
}

}  // namespace

void AddSpeedOptionToEveryCommand(CLI::App& app) {
  ForEveryCommand(app, AddSpeedOption);
  // The commands took their copy of the footer when they were added: this goes in the
  // top-level help alone.
  app.footer(
      "Every command takes --speed SPEED, the speed its device is selected at: auto (the default) overdrive "
      "where the device's family and the port driver allow it, else normal; overdrive, an error where it "
      "cannot be; normal.\n" +
      app.get_footer());
}

SpeedChoice RequestedSpeed() {
  if (requested == "normal") return SpeedChoice::Normal;
  if (requested == "overdrive") return SpeedChoice::Overdrive;
  return SpeedChoice::Auto;
}

BusSpeed PortSpeed(BusSession& session) {
  return LkVantorCom(session.handle(), kReadSpeed, 0) > 0 ? BusSpeed::Overdrive : BusSpeed::Normal;
}

BusSpeed SettleSpeed(BusSession& session, const ChosenDevice& device, SpeedChoice choice) {
  if (choice == SpeedChoice::Normal) return BusSpeed::Normal;
  if (const std::string refusal = OverdriveRefusal(session, device); !refusal.empty()) {
    if (choice == SpeedChoice::Overdrive) throw NoOverdrive(device, refusal);
    return BusSpeed::Normal;
  }
  TurnOnAutomaticOverdrive(session);
  // The library tries overdrive first and, when the device does not answer there,
  // selects it at normal speed and remembers it; the port's speed afterwards says
  // which one it was.
  const short selected = LkAccess(session.handle(), session.stateBuffer());
  const BusSpeed speed = selected == VESK_OK ? PortSpeed(session) : BusSpeed::Normal;
  if (speed == BusSpeed::Overdrive) return speed;
  if (choice == SpeedChoice::Overdrive) {
    throw NoOverdrive(device, selected == VESK_OK ? "it did not answer the selection at overdrive speed"
                                                  : "it answered no selection");
  }
  return BusSpeed::Normal;
}

BusSpeed ResumeSpeed(BusSession& session, const ChosenDevice& device) {
  if (device.speed != BusSpeed::Overdrive) return BusSpeed::Normal;
  TurnOnAutomaticOverdrive(session);
  // The port starts at normal speed, so that the library's next selection is a whole
  // overdrive selection from a normal-speed reset, whatever speed the device kept
  // since the last session.
  LkVantorCom(session.handle(), kSetSpeed, kNormalSpeed);
  return BusSpeed::Overdrive;
}

void KeepSpeed(BusSession& session, const ChosenDevice& device) {
  if (device.speed != BusSpeed::Overdrive || PortSpeed(session) == BusSpeed::Overdrive) return;
  LkAccess(session.handle(), session.stateBuffer());
}

}  // namespace vesk::tool
