// vesk: lists the devices on a Vantor bus port and shows and changes their memory,
// through the VESK32 library like any application.
#include <CLI/CLI.hpp>

#include "command_line.h"
#include "commands.h"
#include "device_speed.h"
#include "output_choices.h"

int main(int argc, char** argv) {
  using namespace vesk::tool;
  CLI::App app{"vesk: devices and memory on a Vantor bus port, through the VESK32 library", "vesk"};
  PrepareCommandLine(app);
  AddVersionCommand(app);
  AddDevicesCommand(app);
  AddLineCommand(app);
  AddDumpCommand(app);
  AddPacketCommand(app);
  AddProgramCommand(app);
  AddFileCommands(app);
  AddDirectoryCommands(app);
  AddMapCommand(app);
  AddFsckCommand(app);
  AddAppendCommands(app);
  AddJobCommand(app);
  AddConfigCommand(app);
  AddSimCommand(app);
  AddMountCommands(app);
  AddOutputOptionsToEveryCommand(app);
  AddSpeedOptionToEveryCommand(app);
  return RunCommandLine(app, argc, argv);
}
