// What every command lets the user choose about its output, in one place:
//
//  -q, --quiet          no progress bars and no notes on standard error (results,
//                       warnings and errors still come);
//  --color WHEN         colours on standard output: auto (the default) uses them
//                       only when standard output is a terminal, NO_COLOR is not
//                       set (to anything but empty) and TERM is not "dumb"; always
//                       and never say it outright.
//
// Progress is drawn only on standard error and only when it is a terminal, so
// files and pipes never receive a carriage return or an escape sequence.
#pragma once

#include <CLI/CLI.hpp>

namespace vesk::tool {

// Adds --quiet and --color to every command of the application that has no
// subcommands of its own (call after all commands are added).
void AddOutputOptionsToEveryCommand(CLI::App& app);

bool QuietRequested();
// Whether standard output gets colour codes, by --color and the environment.
bool ColorsOnStandardOutput();
// Whether progress may be drawn: standard error is a terminal and not --quiet.
bool ProgressAllowed();

// The decision of --color auto, from the facts (for tests and for the above).
bool AutoColors(bool outputIsTerminal, const char* noColor, const char* term);

}  // namespace vesk::tool
