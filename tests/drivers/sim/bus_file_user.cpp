// One process of the shared-bus-file test (shared_files_test.cpp), started several
// times at once by the test:
//
//   bus_file_user writer BUS COUNT      COUNT sessions on BUS, each adding 1 to the
//                                       16-bit counter in bytes 0-1 of device 0
//   bus_file_user reader BUS DONE       reads and parses BUS until the file DONE
//                                       exists
//   bus_file_user holder BUS READY MS   a session on BUS that adds device 10 of
//                                       serial 77, makes the file READY, holds
//                                       the session MS milliseconds, then ends it
//
// Exit code 0 when every step worked; another code names the step that failed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bus_file.h"
#include "control_entries.h"
#include "driver_entries.h"
#include "vsim32.h"

namespace {

constexpr int kPort = 9;

// The step's code, with the simulator's reason on stderr for the test's log.
int Failed(int step) {
  char reason[1024];
  vsim::control::VsimLastError(reason, sizeof reason);
  std::fprintf(stderr, "bus_file_user: step %d: %s\n", step, reason);
  return step;
}

int Write(const std::string& bus, int count) {
  if (vsim::control::VsimLoadBus(kPort, bus.c_str()) != VSIM_OK) return Failed(10);
  for (int i = 0; i < count; ++i) {
    const int session = vsim::entry::ExtendedStartSession(kPort, 0, nullptr);
    if (session != kPort) return Failed(11);
    unsigned char counter[2];
    if (vsim::control::VsimReadMemory(kPort, 0, VSIM_AREA_DATA, 0, counter, 2) != 2) return 12;
    const int next = (counter[0] | (counter[1] << 8)) + 1;
    counter[0] = static_cast<unsigned char>(next);
    counter[1] = static_cast<unsigned char>(next >> 8);
    if (vsim::control::VsimWriteMemory(kPort, 0, VSIM_AREA_DATA, 0, counter, 2) != 2) return 13;
    if (vsim::entry::EndSession(session) != 1) return Failed(14);
  }
  return 0;
}

int Read(const std::string& bus, const std::string& done) {
  int reads = 0;
  while (!std::filesystem::exists(done)) {
    vsim::BusDescription description;
    std::string error;
    if (!vsim::ReadBusFile(bus, description, error)) {
      std::fprintf(stderr, "bus_file_user: %s\n", error.c_str());
      return 20;
    }
    ++reads;
  }
  return reads > 0 ? 0 : 21;
}

int Hold(const std::string& bus, const std::string& ready, int milliseconds) {
  if (vsim::control::VsimLoadBus(kPort, bus.c_str()) != VSIM_OK) return Failed(30);
  const int session = vsim::entry::ExtendedStartSession(kPort, 0, nullptr);
  if (session != kPort) return Failed(31);
  if (vsim::control::VsimAddDevice(kPort, 0x10, 77) < 0) return Failed(32);
  std::ofstream(ready).put('\n');
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  if (vsim::entry::EndSession(session) != 1) return Failed(33);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string role = argv[1];
  if (role == "writer" && argc == 4) return Write(argv[2], std::atoi(argv[3]));
  if (role == "reader" && argc == 4) return Read(argv[2], argv[3]);
  if (role == "holder" && argc == 5) return Hold(argv[2], argv[3], std::atoi(argv[4]));
  return 2;
}
