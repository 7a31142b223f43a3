// The speed at which vesk selects the device a command works on, chosen with
// --speed on every command:
//
//   auto       (the default) overdrive where the device's family may be selected at
//              overdrive speed (the family table) and the port driver can switch the
//              port to it; normal speed otherwise. The library's automatic overdrive
//              (LkAutoOverDrive) does the selecting. A device that fails its
//              overdrive selection is selected at normal speed from then on, as the
//              library's selection rule has it, and the command goes on at normal
//              speed.
//   overdrive  the same, except that a family never selected at overdrive speed, a
//              driver that keeps the port at normal speed (the serial driver) and a
//              device that fails the overdrive selection are errors (exit 1).
//   normal     every selection at normal speed; automatic overdrive stays off.
//
// Searches run at normal speed whatever the choice (the library brings the port
// back for them). The device is selected once when it is chosen, so that the speed
// is known before the command's first exchange: --json shows it as "speed", and the
// progress bar's estimate and line use it.
#pragma once

#include <CLI/CLI.hpp>

#include "bus_session.h"
#include "bus_time.h"
#include "device_choice.h"

namespace vesk::tool {

// Adds --speed to every command and says so in the top-level help (call after all
// commands are added).
void AddSpeedOptionToEveryCommand(CLI::App& app);
// The command line's choice; Auto unless --speed says otherwise.
SpeedChoice RequestedSpeed();

// The port's speed now.
BusSpeed PortSpeed(BusSession& session);

// Applies the choice to the current device (the one ChooseDevice found): for auto
// and overdrive, turns the library's automatic overdrive on where the family and the
// driver allow it and selects the device once (LkAccess). Returns the speed the
// device was selected at. Throws ToolFailure for overdrive on a device or driver that
// cannot do it, naming why.
BusSpeed SettleSpeed(BusSession& session, const ChosenDevice& device, SpeedChoice choice);

// For a device chosen at overdrive in an earlier session (vesk mount starts one per
// operation): turns the library's automatic overdrive on again, without a selection
// of its own, so that an operation the page cache serves costs no bus time; the
// library selects the device at overdrive when it next needs it (and at normal speed
// should it fail there now). Returns the speed the device is expected at.
BusSpeed ResumeSpeed(BusSession& session, const ChosenDevice& device);

// Before an exchange that the tool selects itself (a dump's read stream): a device
// chosen at overdrive whose port went back to normal speed since (a search of the
// library's in between) is selected at overdrive again, as the library's own
// routines do before theirs.
void KeepSpeed(BusSession& session, const ChosenDevice& device);

}  // namespace vesk::tool
