// vesk: lists the devices on a Vantor bus port and shows and changes their memory,
// through the VESK32 library like any application.
#include <exception>
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "tool_failure.h"

int main(int argc, char** argv) {
  using namespace vesk::tool;
  CLI::App app{"vesk: devices and memory on a Vantor bus port, through the VESK32 library", "vesk"};
  app.require_subcommand(1);
  app.fallthrough(false);
  AddVersionCommand(app);
  AddDevicesCommand(app);
  AddDumpCommand(app);
  AddPacketCommand(app);
  AddProgramCommand(app);
  AddFileCommands(app);
  AddDirectoryCommands(app);
  AddMapCommand(app);
  AddAppendCommands(app);
  AddJobCommand(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help ends up here too, with exit code 0.
    const int code = app.exit(error);
    return code == 0 ? kExitSuccess : kExitUsage;
  } catch (const ToolFailure& failure) {
    std::cout.flush();
    std::cerr << "vesk: " << failure.what() << '\n';
    return failure.exitCode();
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "vesk: " << error.what() << '\n';
    return kExitFailure;
  }
  return kExitSuccess;
}
