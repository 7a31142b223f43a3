#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "output_format.h"
#include "tool_failure.h"
#include "version_text.h"

namespace vesk::tool {
namespace {

constexpr char kExitCodes[] =
    "Exit status: 0 done; 1 the device, the bus, the driver or the library refused or failed; "
    "2 the command line is wrong.";

std::string CommandList(const CLI::App& app) {
  std::string list;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (!list.empty()) list += ", ";
    list += command->get_name();
  }
  return list;
}

// The first argument names the command (the top level takes no option with a value).
bool NamesUnknownCommand(const CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return false;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->check_name(argv[1])) return false;
  }
  return true;
}

// Everything written to standard output must have arrived: a full disk or a closed
// pipe is a failure, not a silent loss.
int FinishOutput(int exitCode) {
  std::cout.flush();
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return exitCode;
  const int error = errno;
  std::cerr << "vesk: cannot write the output: " << (error != 0 ? std::strerror(error) : "write error") << '\n';
  return exitCode == kExitSuccess ? kExitFailure : exitCode;
}

// The command that ran: the deepest subcommand that was parsed.
const CLI::App* RunCommand(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands()) return RunCommand(*command);
  return &app;
}

bool JsonRequested(const CLI::App& app) {
  const CLI::Option* json = RunCommand(app)->get_option_no_throw("--json");
  return json != nullptr && json->count() > 0;
}

// With --json a failure is one object on standard output as well, unless the
// command wrote its document already: {"error": {"name", "result", "message"}}.
void WriteJsonFailure(const CLI::App& app, const ToolFailure& failure) {
  if (!JsonRequested(app) || JsonWritten()) return;
  nlohmann::json error{{"message", failure.what()}, {"exit_status", failure.exitCode()}};
  if (failure.result()) {
    error["name"] = failure.result()->name;
    error["result"] = failure.result()->code;
  }
  WriteJson(std::cout, {{"error", error}});
}

}  // namespace

void PrepareCommandLine(CLI::App& app) {
  // Set before the commands are added: each command takes a copy.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return "vesk: " + std::string(error.what()) + "\nvesk: see vesk --help, or vesk COMMAND --help\n";
  });
  app.set_version_flag("--version", [] { return ToolVersionText(); }, "show the version of vesk and of the library");
  app.require_subcommand(1);
  app.fallthrough(false);
  app.footer(kExitCodes);
}

int RunCommandLine(CLI::App& app, int argc, char** argv) {
  if (NamesUnknownCommand(app, argc, argv)) {
    std::cerr << "vesk: unknown command \"" << argv[1] << "\"; the commands are: " << CommandList(app) << '\n';
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end up here too, with exit code 0.
    if (error.get_exit_code() == 0) return FinishOutput(app.exit(error));
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && app.get_subcommands().empty()) {
      std::cerr << "vesk: a command is needed; the commands are: " << CommandList(app)
                << "\nvesk: see vesk --help\n";
      return kExitUsage;
    }
    app.exit(error);
    return kExitUsage;
  } catch (const ToolFailure& failure) {
    WriteJsonFailure(app, failure);
    const int code = FinishOutput(failure.exitCode());
    std::cerr << "vesk: " << failure.what() << '\n';
    return code;
  } catch (const std::exception& error) {
    const int code = FinishOutput(kExitFailure);
    std::cerr << "vesk: " << error.what() << '\n';
    return code;
  }
  return FinishOutput(kExitSuccess);
}

}  // namespace vesk::tool
