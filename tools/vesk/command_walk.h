// The commands that options shared by every command go on: each command of the
// application that has no subcommands of its own (`vesk job put` is one, `vesk job`
// is not).
#pragma once

#include <CLI/CLI.hpp>

namespace vesk::tool {

template <class Visit>
void ForEveryCommand(CLI::App& app, Visit visit) {
  for (CLI::App* command : app.get_subcommands({})) {
    if (command->get_subcommands({}).empty()) {
      visit(*command);
    } else {
      ForEveryCommand(*command, visit);
    }
  }
}

}  // namespace vesk::tool
