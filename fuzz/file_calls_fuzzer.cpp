// The library's file calls on a device of the simulated bus whose memory image comes
// from the input: a formatted device, a damaged one, or plain garbage. Every call
// must return, write nothing past the length it was given (each buffer is followed
// by guard bytes that must stay as they were), and report byte counts inside the
// buffer it had.
//
// Input: byte 0 the family (table below), byte 1 the operation count (low 4 bits),
// then that many 8-byte operations (code, two argument bytes, a 4-byte name, the
// extension byte), then the device image: data memory, then status memory for the
// EPROM kinds. An image shorter than the device is padded with erased bytes (0xFF).
// On an EPROM device a program job is opened first, so that the writing calls run.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch/vesk32.h"
#include "drivers/sim/vsim32.h"
#include "fs/core/page_cache.h"
#include "fuzz/driver_settings.h"
#include "platform/platform.h"

// The library waits for a device's copy; the simulated device copies at once. The
// fuzzer is linked with --wrap for this name.
extern "C" void __wrap__ZN4vesk8platform17SleepMillisecondsEj(unsigned) {}

namespace {

constexpr short kPort = 3;  // port 0 would start with the simulator's built-in bus
constexpr std::size_t kHeader = 2;
constexpr std::size_t kOperationSize = 8;
constexpr std::size_t kGuard = 16;
constexpr unsigned char kGuardByte = 0xA5;

struct Family {
  int code;
  bool eprom;
};
// Rewritable kinds 1 (three sizes), 5, 6, 7, 8, 10, then EPROM kinds 2, 3 and 4.
constexpr std::array<Family, 11> kFamilies = {{{0x04, false},
                                               {0x0A, false},
                                               {0x0C, false},
                                               {0x14, false},
                                               {0x1A, false},
                                               {0x23, false},
                                               {0x21, false},
                                               {0x18, false},
                                               {0x09, true},
                                               {0x13, true},
                                               {0x12, true}}};

struct Simulator {
  VsimClearBusFunction clearBus;
  VsimAddDeviceFunction addDevice;
  VsimGetDeviceRomFunction deviceRom;
  VsimMemorySizeFunction memorySize;
  VsimWriteMemoryFunction writeMemory;
};

struct Harness {
  Simulator sim{};
  int session = -1;
};

template <class F>
F Entry(void* driver, const char* name) {
  void* entry = dlsym(driver, name);
  if (entry == nullptr) {
    std::fprintf(stderr, "the simulator %s has no entry %s\n", VESK_SIM_DRIVER, name);
    std::abort();
  }
  return reinterpret_cast<F>(entry);
}

Harness StartLibrary() {
  const DriverSettings settings = WriteDriverSettings(VESK_SIM_DRIVER);
  // The bus lives in memory only: no bus file is read or written back.
  unsetenv("VSIM32_BUS");
  unsetenv("VSIM32_BUS_DIR");
  vesk::OnProcessAttach();
  Harness harness;
  harness.session = LkExtendedStartSession(kPort, 0, nullptr);
  void* driver = dlopen(VESK_SIM_DRIVER, RTLD_NOW | RTLD_NOLOAD);
  if (harness.session < 0 || driver == nullptr) {
    std::fprintf(stderr, "the simulator %s cannot be used (session %d)\n", VESK_SIM_DRIVER, harness.session);
    std::abort();
  }
  harness.sim.clearBus = Entry<VsimClearBusFunction>(driver, "VsimClearBus");
  harness.sim.addDevice = Entry<VsimAddDeviceFunction>(driver, "VsimAddDevice");
  harness.sim.deviceRom = Entry<VsimGetDeviceRomFunction>(driver, "VsimGetDeviceRom");
  harness.sim.memorySize = Entry<VsimMemorySizeFunction>(driver, "VsimMemorySize");
  harness.sim.writeMemory = Entry<VsimWriteMemoryFunction>(driver, "VsimWriteMemory");
  RemoveDriverSettings(settings);
  return harness;
}

// A caller's buffer of `length` bytes followed by guard bytes; Check() fails the
// run when the call wrote past the length.
class Guarded {
 public:
  explicit Guarded(std::size_t length, unsigned char fill = 0) : length_(length), bytes_(length + kGuard, kGuardByte) {
    std::memset(bytes_.data(), fill, length);
  }
  unsigned char* data() { return bytes_.data(); }
  void Check(const char* call) const {
    for (std::size_t i = length_; i < bytes_.size(); ++i) {
      if (bytes_[i] != kGuardByte) {
        std::fprintf(stderr, "%s wrote byte %zu past the %zu it was given\n", call, i - length_, length_);
        std::abort();
      }
    }
  }

 private:
  std::size_t length_;
  std::vector<unsigned char> bytes_;
};

void Require(bool holds, const char* what, int result) {
  if (!holds) {
    std::fprintf(stderr, "%s gave %d\n", what, result);
    std::abort();
  }
}

// One operation of the input: code, two argument bytes, name (4 bytes), extension.
struct Operation {
  std::uint8_t code;
  std::uint8_t a;
  std::uint8_t b;
  std::array<std::uint8_t, 4> name;
  std::uint8_t extension;
  short Number() const { return static_cast<short>(a | (b << 8)); }
};

class Runner {
 public:
  Runner(int session, unsigned char* state) : session_(session), state_(state) {}

  void Run(const Operation& op) {
    switch (op.code % 16) {
      case 0: ChangeDirectory(op); break;
      case 1: List(op.a % 8); break;
      case 2: Open(op); break;
      case 3: Read(op); break;
      case 4: Close(op); break;
      case 5: Create(op); break;
      case 6: Write(op); break;
      case 7: Delete(op); break;
      case 8: MakeOrRemove(op); break;
      case 9: SetAttribute(op); break;
      case 10: Rename(op); break;
      case 11: LkFormat(session_, state_); break;
      case 12: LkDoProgramJob(session_, state_); break;
      case 13: WriteAddFile(op); break;
      case 14: Terminate(op); break;
      case 15: ReadPath(); break;
    }
  }

 private:
  Guarded FileEntry(const Operation& op) {
    Guarded entry(VESK_FILE_ENTRY_SIZE);
    std::memcpy(entry.data(), op.name.data(), op.name.size());
    entry.data()[4] = op.extension;
    return entry;
  }
  short Handle(const Operation& op) {
    // Mostly a handle this run was given, now and then any number at all.
    if (op.b & 0x80) return static_cast<short>(static_cast<std::int8_t>(op.a));
    return handles_.empty() ? static_cast<short>(op.a % 4) : handles_[op.a % handles_.size()];
  }
  void Remember(short handle) {
    if (handle >= 0) handles_.push_back(handle);
  }

  void ChangeDirectory(const Operation& op) {
    Guarded path(VESK_PATH_BUFFER_SIZE);
    const int count = op.a % 12;  // one more than the deepest path, now and then
    path.data()[0] = static_cast<unsigned char>(count);
    path.data()[1] = (op.b & 1) ? '.' : '\\';
    for (int element = 0; element < count && element < 10; ++element) {
      unsigned char* at = path.data() + 2 + element * 4;
      if ((op.b >> 1) & 1 && element == 0) {
        std::memcpy(at, "..  ", 4);
      } else {
        std::memcpy(at, op.name.data(), 4);
      }
    }
    LkChangeDirectory(session_, state_, VESK_DIRECTORY_SET, path.data());
    path.Check("LkChangeDirectory");
  }
  void ReadPath() {
    Guarded path(VESK_PATH_BUFFER_SIZE);
    const short result = LkChangeDirectory(session_, state_, VESK_DIRECTORY_READ, path.data());
    path.Check("LkChangeDirectory (read)");
    if (result == VESK_OK) Require(path.data()[0] <= 10, "the path's depth", path.data()[0]);
  }
  void List(int entries) {
    Guarded entry(VESK_FILE_ENTRY_SIZE);
    LkFirstFile(session_, state_, entry.data());
    entry.Check("LkFirstFile");
    for (int i = 0; i < entries; ++i) {
      const short result = LkNextFile(session_, state_, entry.data());
      entry.Check("LkNextFile");
      if (result != VESK_OK && result != VESK_FS_ENTRY_FOUND) break;
    }
  }
  void Open(const Operation& op) {
    Guarded entry = FileEntry(op);
    const short handle = LkOpenFile(session_, state_, entry.data());
    entry.Check("LkOpenFile");
    Require(handle < 4, "LkOpenFile", handle);
    Remember(handle);
  }
  void Read(const Operation& op) {
    const short handle = Handle(op);
    const short length = LkReadFile(session_, state_, handle, nullptr, -1);
    // The size given: the file's length, less, more, or none at all.
    short size = static_cast<short>(op.extension);
    if (length >= 0 && (op.name[0] & 3) == 0) size = length;
    if ((op.name[0] & 3) == 1) size = static_cast<short>(-2 - (op.name[1] & 7));
    Guarded buffer(size > 0 ? static_cast<std::size_t>(size) : 0);
    const short result = LkReadFile(session_, state_, handle, buffer.data(), size);
    buffer.Check("LkReadFile");
    if (result >= 0) {
      Require(result <= size, "LkReadFile's count beyond the buffer", result);
      Require(result == length, "LkReadFile's count unlike the length it asked for", result);
    }
  }
  void Close(const Operation& op) { LkCloseFile(session_, state_, Handle(op)); }
  void Create(const Operation& op) {
    Guarded entry = FileEntry(op);
    short allowance[2] = {0x1234, 0x1234};
    const short handle = LkCreateFile(session_, state_, &allowance[0], entry.data());
    entry.Check("LkCreateFile");
    Require(allowance[1] == 0x1234, "LkCreateFile wrote past the allowance", allowance[1]);
    Require(handle < 4, "LkCreateFile", handle);
    Remember(handle);
  }
  void Write(const Operation& op) {
    const short length = static_cast<short>(op.Number() % 2048);
    std::vector<unsigned char> data(length > 0 ? static_cast<std::size_t>(length) : 1, op.extension);
    const short result = LkWriteFile(session_, state_, Handle(op), data.data(), length);
    if (result >= 0) Require(result == length, "LkWriteFile's count unlike the length", result);
  }
  void Delete(const Operation& op) {
    Guarded entry = FileEntry(op);
    LkDeleteFile(session_, state_, entry.data());
    entry.Check("LkDeleteFile");
  }
  void MakeOrRemove(const Operation& op) {
    Guarded name(4);
    std::memcpy(name.data(), op.name.data(), 4);
    LkDirectoryMR(session_, state_, static_cast<short>(op.a % 3), reinterpret_cast<char*>(name.data()));
    name.Check("LkDirectoryMR");
  }
  void SetAttribute(const Operation& op) {
    Guarded entry = FileEntry(op);
    LkAttribute(session_, state_, static_cast<short>(op.a % 4), entry.data());
    entry.Check("LkAttribute");
  }
  void Rename(const Operation& op) {
    Guarded entry = FileEntry(op);
    LkReNameFile(session_, state_, Handle(op), entry.data());
    entry.Check("LkReNameFile");
  }
  void WriteAddFile(const Operation& op) {
    const short length = static_cast<short>(op.extension % 96);
    std::vector<unsigned char> data(length > 0 ? static_cast<std::size_t>(length) : 1, op.name[0]);
    const short offset = static_cast<short>(op.name[1] | (op.name[2] << 8));
    const short result = LkWriteAddFile(session_, state_, Handle(op), static_cast<short>(op.name[3] % 3), offset,
                                        data.data(), length);
    if (result >= 0) Require(result == length, "LkWriteAddFile's count unlike the length", result);
  }
  void Terminate(const Operation& op) {
    Guarded entry = FileEntry(op);
    LkTerminateAddFile(session_, state_, entry.data());
    entry.Check("LkTerminateAddFile");
  }

  int session_;
  unsigned char* state_;
  std::vector<short> handles_;
};

void FillArea(const Simulator& sim, int device, int area, const std::uint8_t*& image, std::size_t& left) {
  const int size = sim.memorySize(kPort, device, area);
  if (size <= 0) return;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size), 0xFF);
  const std::size_t taken = left < bytes.size() ? left : bytes.size();
  std::memcpy(bytes.data(), image, taken);
  image += taken;
  left -= taken;
  if (sim.writeMemory(kPort, device, area, 0, bytes.data(), size) != size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Harness harness = StartLibrary();
  if (size < kHeader) return 0;
  const Family& family = kFamilies[data[0] % kFamilies.size()];
  const std::size_t count = data[1] & 0x0F;
  if (size < kHeader + count * kOperationSize) return 0;

  // A bus with the one device, its memory from the input; no page of an earlier
  // input may be served from the library's cache.
  const Simulator& sim = harness.sim;
  if (sim.clearBus(kPort) != VSIM_OK) std::abort();
  const int device = sim.addDevice(kPort, family.code, 0x5150);
  if (device < 0) std::abort();
  const std::uint8_t* image = data + kHeader + count * kOperationSize;
  std::size_t left = size - kHeader - count * kOperationSize;
  FillArea(sim, device, VSIM_AREA_DATA, image, left);
  if (family.eprom) FillArea(sim, device, VSIM_AREA_STATUS, image, left);
  vesk::fs::ResetPageCache();

  std::vector<unsigned char> state(VESK_STATE_BUFFER_SIZE_WITH_JOBS, 0);
  unsigned char rom[8];
  if (sim.deviceRom(kPort, device, rom) < 0) std::abort();
  short romBuffer[VESK_ROM_BUFFER_ELEMENTS] = {0};
  for (int i = 0; i < 8; ++i) romBuffer[i] = rom[i];
  if (LkRom(harness.session, state.data(), romBuffer) != 1) std::abort();
  if (family.eprom) LkCreateProgramJob(harness.session, state.data());

  Runner runner(harness.session, state.data());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* at = data + kHeader + i * kOperationSize;
    runner.Run(Operation{at[0], at[1], at[2], {at[3], at[4], at[5], at[6]}, at[7]});
  }
  return 0;
}
