// The conventions every vesk command follows, in one place: the `vesk:` prefix of
// every message, --version, an unknown command named with the list of commands,
// the exit codes (0 done, 1 the device, bus or library refused or failed, 2 the
// command line is wrong), and a failed write of the output as a failure.
#pragma once

#include <CLI/CLI.hpp>

namespace vesk::tool {

// Before the commands are added: the message style, --version, the help's footer.
void PrepareCommandLine(CLI::App& app);

// Parses and runs the command; returns the process's exit code.
int RunCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace vesk::tool
