// The tool's commands; each file *_command.cpp adds one to the application.
#pragma once

#include <CLI/CLI.hpp>

namespace vesk::tool {

void AddVersionCommand(CLI::App& app);
void AddDevicesCommand(CLI::App& app);
void AddLineCommand(CLI::App& app);
void AddDumpCommand(CLI::App& app);
void AddPacketCommand(CLI::App& app);
void AddProgramCommand(CLI::App& app);
void AddFileCommands(CLI::App& app);       // cat, put, get, rm, mv, attr
void AddDirectoryCommands(CLI::App& app);  // format, ls, tree, mkdir, rmdir, df
void AddMapCommand(CLI::App& app);
void AddFsckCommand(CLI::App& app);
void AddAppendCommands(CLI::App& app);  // append, terminate (add files on EPROM)
void AddJobCommand(CLI::App& app);      // job CMD...: a writing command's job, shown
void AddConfigCommand(CLI::App& app);
void AddSimCommand(CLI::App& app);
void AddMountCommands(CLI::App& app);  // mount, umount (Linux, libfuse 3)

}  // namespace vesk::tool
