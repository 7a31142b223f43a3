/*
 * Keeps the output choices of the run in two process-wide variables that the option parser fills,
 * and answers from them whether colours and progress are wanted. The questions give the defaults
 * until parsing is done, so ask them only from a running command.
 */
#include "output_choices.h"

#include <cstdlib>
#include <string>

#include "command_walk.h"
#include "standard_streams.h"

namespace vesk::tool {
namespace {

// One run of the tool runs one command: the choices are the process's.
bool quiet = false;
std::string colorChoice = "auto";

void AddOutputOptions(CLI::App& command) {
  // CLI11 throws when an option name is added twice, so a command that already has its own --quiet
  // keeps it.
  if (command.get_option_no_throw("--quiet") == nullptr) {
    command.add_flag("--quiet,-q", quiet, "no progress bar and no notes on standard error");
  }
  command.add_option("--color", colorChoice, "colours on standard output: auto (on a terminal), always or never")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "always", "never"}));
}

}  // namespace

void AddOutputOptionsToEveryCommand(CLI::App& app) { ForEveryCommand(app, AddOutputOptions); }

bool QuietRequested() { return quiet; }

bool AutoColors(bool outputIsTerminal, const char* noColor, const char* term) {
  if (!outputIsTerminal) return false;
  if (noColor != nullptr && noColor[0] != '\0') return false;
  return term == nullptr || std::string(term) != "dumb";
}

bool ColorsOnStandardOutput() {
  // An explicit choice comes before the environment: "always" colours even a pipe with NO_COLOR
  // set.
  if (colorChoice == "always") return true;
  if (colorChoice == "never") return false;
  return AutoColors(StandardOutputIsTerminal(), std::getenv("NO_COLOR"), std::getenv("TERM"));
}

bool ProgressAllowed() { return !quiet && StandardErrorIsTerminal(); }

}  // namespace vesk::tool
