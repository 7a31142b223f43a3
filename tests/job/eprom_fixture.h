// EPROM devices on the simulated bus: the file system inside program jobs, and an
// independent reader of the device's data and status memory that follows the
// redirections, takes the bitmap from status memory and checks the result against the
// on-device format without the library.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fs/fs_fixture.h"

namespace vesk::testing {

inline constexpr FsFamily kEprom4 = {"Eprom4", 0x09, 2, 4};
inline constexpr FsFamily kDualSwitch4 = {"DualSwitch4", 0x12, 4, 4};
inline constexpr FsFamily kEprom16 = {"Eprom16", 0x13, 3, 16};
inline constexpr FsFamily kEprom64 = {"Eprom64", 0x0B, 3, 64};
inline constexpr FsFamily kEprom256 = {"Eprom256", 0x0F, 3, 256};

// Status memory as the device keeps it (a 0 bit means "set").
struct StatusLayout {
  int kind;
  int pages;
  bool InUse(const Octets& status, int page) const;
  int Redirection(const Octets& status, int page) const;  // 0 = none
  int InUseAddress(int page) const;
  int InUseBit(int page) const;
  int RedirectionAddress(int page) const;
  int ProtectionAddress(int page) const;
  int ProtectionBit(int page) const;
  int RedirectionProtectionAddress(int page) const;  // -1 where there is none
};

// What the reader makes of a device: the file-system state of the redirected view,
// with every page of a redirection chain counted as reached with its page.
ImageState ReadEprom(const Octets& data, const Octets& status, const FsFamily& family);

class EpromTest : public FileSystemTest {
 public:
  StatusLayout layout() const { return StatusLayout{family.kind, family.pages}; }
  short Job() { return LkCreateProgramJob(s(), b()); }
  short Program() { return LkDoProgramJob(s(), b()); }
  bool JobOpen() { return b()[0] == 1; }
  // Formats the device in a job and programs it.
  void FormatProgrammed();
  ImageState EpromState() { return ReadEprom(Image(), Image(VSIM_AREA_STATUS), family); }
  std::uint64_t Pulses() { return bus.Counters().program_pulses; }
  // The job area's page entry of a page (35 bytes at StateBuffer 2499 + 72 + 35 p).
  unsigned char* JobEntry(int page) { return b() + 2499 + 72 + 35 * page; }
  // Sets bits of status memory to 0 directly in the simulator.
  void ClearStatusBits(int address, int bits);
  // Bytes that differ between two images.
  static int Differing(const Octets& a, const Octets& b);
  short AddFileWrite(const std::string& name, int operation, int offset, const Octets& data);
  short Terminate(const std::string& name);
};

}  // namespace vesk::testing
