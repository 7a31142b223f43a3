// The built modules: the names they export (and do not export) and a first
// exchange through the looked-up entries, as the library and the tool reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/vesk32.h"
#include "vsim32.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Holds one loaded module for the length of a test. A load that fails leaves the handle null,
// which loaded() reports and the destructor skips. Entries looked up through it may be called only
// while the object lives, since the destructor unloads the code they point to.
class Module {
 public:
  explicit Module(const char* path) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(path);
#else
    // RTLD_NOW resolves the module's undefined functions here, so a missing one shows up as a
    // failed load and not in the middle of a later call. RTLD_LOCAL keeps its names out of the
    // global scope.
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~Module() {
#if defined(_WIN32)
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
#else
    if (handle_) dlclose(handle_);
#endif
  }
  bool loaded() const { return handle_ != nullptr; }
  // Needs a loaded module, so the tests assert loaded() first: glibc takes a null handle as
  // RTLD_DEFAULT and would search the test program itself. A name that is not found gives null.
  void* Entry(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
  }
  template <typename F>
  F Get(const char* name) const {
    // The cast checks nothing: F has to state the entry's exact parameters and, through VESK_API,
    // its calling convention.
    return reinterpret_cast<F>(Entry(name));
  }

 private:
  void* handle_ = nullptr;
};

const std::vector<std::string> kRequired = {"LkSetup",         "LkTouchByte",    "LkTouchReset",   "LkTouchBit",
                                            "LkClose",         "LkExtendedStartSession", "LkEndSession",
                                            "LkValidSession",  "LkGetVersion",   "LkPortSetup",    "LkGetAdapterSpec",
                                            "LkProgramPulse",  "LkVantorCom",    "LkVantorLevel",  "VsimGetCounters",
                                            "VsimLoadBus",     "VsimSetFault",   "VsimLastError"};
// Only the plain variant is tested for the absence of these names.
const std::vector<std::string> kHigherOperations = {
    "LkFirst",     "LkNext",         "LkSearch",      "LkAccess",         "LkOverAccess",  "LkStrongAccess",
    "LkRom",       "LkReadPacket",   "LkWritePacket", "LkExtendedReadPage", "LkProgramByte", "LkProgramBlock",
    "LkAutoOverDrive", "LkFamilySearchSetup", "LkSkipFamily", "LkLine"};

TEST(Module, PlainVariantExportsThePrimitivesAndNoHigherOperation) {
  Module module(VSIM_MODULE_PATH);
  ASSERT_TRUE(module.loaded()) << VSIM_MODULE_PATH;
  for (const auto& name : kRequired) EXPECT_NE(module.Entry(name.c_str()), nullptr) << name;
  for (const auto& name : kHigherOperations) EXPECT_EQ(module.Entry(name.c_str()), nullptr) << name;
  EXPECT_EQ(module.Entry("LkBlockIO"), nullptr);
  EXPECT_EQ(module.Entry("LkBlockStream"), nullptr);
}

TEST(Module, BlockVariantExportsItsOwnBlockEntriesAndCountsThem) {
  Module module(VSIM_MODULE_B_PATH);
  ASSERT_TRUE(module.loaded()) << VSIM_MODULE_B_PATH;
  for (const auto& name : kRequired) EXPECT_NE(module.Entry(name.c_str()), nullptr) << name;
  auto clear = module.Get<VsimClearBusFunction>("VsimClearBus");
  auto add = module.Get<VsimAddDeviceFunction>("VsimAddDevice");
  auto counters = module.Get<VsimGetCountersFunction>("VsimGetCounters");
  auto start = module.Get<int(VESK_API*)(short, short, int*)>("LkExtendedStartSession");
  auto blockIo = module.Get<short(VESK_API*)(int, unsigned char*, short)>("LkBlockIO");
  auto end = module.Get<short(VESK_API*)(int)>("LkEndSession");
  // VsimClearBus, VsimAddDevice and LkBlockIO are not in kRequired, so this is their only check
  // before they are called.
  ASSERT_TRUE(clear && add && counters && start && blockIo && end);
  ASSERT_EQ(clear(6), VSIM_OK);
  ASSERT_EQ(add(6, 0x0C, 0x010203), 0);
  const int session = start(6, 2, nullptr);
  // The session number carries the second argument in its high digit and the port in its low one:
  // 2 * 16 + 6 = 0x26.
  ASSERT_EQ(session, 0x26);
  unsigned char block[9] = {0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The buffer is exchanged in place: 0x33 goes out as the read ROM command, and the eight 0xFF
  // bytes leave the line to the device, whose ROM number replaces them. Serial 0x010203 goes low
  // byte first, so block[2] is 0x03.
  EXPECT_EQ(blockIo(session, block, 9), 9);
  EXPECT_EQ(block[1], 0x0C);
  EXPECT_EQ(block[2], 0x03);
  VsimCounters n{};
  ASSERT_EQ(counters(6, &n), VSIM_OK);
  // One block call counts once as a call and also as nine single bytes, the command included.
  EXPECT_EQ(n.block_io_calls, 1u);
  EXPECT_EQ(n.touch_bytes, 9u);
  EXPECT_EQ(end(session), 1);
}

}  // namespace
