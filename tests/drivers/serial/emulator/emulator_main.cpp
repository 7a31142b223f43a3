// vser_line_emulator: the line emulator as a program of its own, for programs that
// cannot host it themselves (Windows programs under Wine reach it through a COM port
// that Wine maps to the pseudo terminal).
//
//   vser_line_emulator [--port N] [--link PATH] [--silent-link PATH] [--relay PATH]
//                      -- COMMAND [ARGUMENTS...]
//
// Serves the simulator's built-in default bus on a pseudo terminal, makes PATH a
// symbolic link to its terminal side (for Wine: $WINEPREFIX/dosdevices/com5), and
// the --silent-link PATH one to a second line that never echoes (no circuit); runs
// COMMAND with VSER_LINE_DEVICE set to the terminal's path, and exits with the
// command's exit code once it ends, or with 3 when a byte came at a wrong rate or
// frame (each is reported on the standard error stream).
//
// With --relay PATH the line of --link does not serve a bus here: it is relayed
// (line_relay.h) to a second line linked at PATH, where the command itself serves
// the bus and checks the frames.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control_entries.h"
#include "line_answerer.h"
#include "line_relay.h"
#include "pty_line.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vser_line_emulator [--port N] [--link PATH] [--silent-link PATH] [--relay PATH] -- COMMAND "
               "[ARGUMENTS...]\n");
  return 2;
}

// Makes `link` a symbolic link to the line's terminal side; false (reported) when not.
bool Link(const std::string& device, const std::string& link) {
  std::error_code ec;
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(device, link, ec);
  if (ec) std::fprintf(stderr, "vser_line_emulator: cannot link %s: %s\n", link.c_str(), ec.message().c_str());
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string link;
  std::string silentLink;
  std::string relayLink;
  int first = argc;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      first = i + 1;
      break;
    }
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--link" && i + 1 < argc) {
      link = argv[++i];
    } else if (arg == "--silent-link" && i + 1 < argc) {
      silentLink = argv[++i];
    } else if (arg == "--relay" && i + 1 < argc) {
      relayLink = argv[++i];
    } else {
      return Usage();
    }
  }
  if (first >= argc || port < 0 || port > 15) return Usage();

  if (vsim::control::VsimLoadDefaultBus(port) != VSIM_OK) {
    std::fprintf(stderr, "vser_line_emulator: cannot build the default bus\n");
    return 2;
  }
  vser::emulator::LineAnswerer answerer(port);
  std::string error;
  std::unique_ptr<vser::emulator::PtyLine> line;
  std::unique_ptr<vser::emulator::LineRelay> relay;
  std::string device;
  if (relayLink.empty()) {
    line = vser::emulator::PtyLine::Open(answerer, error);
    if (line) device = line->devicePath();
  } else {
    relay = vser::emulator::LineRelay::Open(error);
    if (relay) device = relay->driverSide();
  }
  if (device.empty()) {
    std::fprintf(stderr, "vser_line_emulator: %s\n", error.c_str());
    return 2;
  }
  if (!link.empty() && !Link(device, link)) return 2;
  if (relay && !Link(relay->farSide(), relayLink)) return 2;
  // The silent line has a bus of its own that it never lets the driver reach.
  vser::emulator::LineAnswerer silentAnswerer(port == 15 ? 14 : 15);
  silentAnswerer.SetBehaviour(vser::emulator::LineBehaviour::Silent);
  std::unique_ptr<vser::emulator::PtyLine> silentLine;
  if (!silentLink.empty()) {
    silentLine = vser::emulator::PtyLine::Open(silentAnswerer, error);
    if (!silentLine) {
      std::fprintf(stderr, "vser_line_emulator: %s\n", error.c_str());
      return 2;
    }
    if (!Link(silentLine->devicePath(), silentLink)) return 2;
  }
  setenv("VSER_LINE_DEVICE", device.c_str(), 1);

  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[first], argv + first);
    std::fprintf(stderr, "vser_line_emulator: cannot run %s: %s\n", argv[first], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0) return 2;
  for (const std::string& path : {link, silentLink, relayLink}) {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
  }
  const auto violations = answerer.Violations();
  for (const auto& v : violations) std::fprintf(stderr, "vser_line_emulator: line violation: %s\n", Describe(v).c_str());
  if (!violations.empty()) return 3;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
