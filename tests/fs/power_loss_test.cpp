// Power lost at every slot of small operations (the simulator cuts power after N
// slots): afterwards the device reads as the old or the new file system, never a
// cross-link or a lost other file; at most pages stay marked in use that nothing
// reaches. The figures (slots per operation, leaked pages seen) go to the test log.
#include <gtest/gtest.h>

#include <functional>

#include "fs/core/page_cache.h"
#include "fs/fs_fixture.h"

namespace vesk::testing {
namespace {

struct PowerCase {
  const char* what;
  FsFamily family;
  std::function<void(FileSystemTest&)> prepare;  // builds the old state (cache emptied after)
  std::function<short(FileSystemTest&)> operation;
};

class PowerCuts : public FileSystemTest {
 protected:
  std::uint64_t SlotCount() {
    const VsimCounters c = bus.Counters();
    return c.slots_normal + c.slots_overdrive;
  }
  // The port back in the root, as after a fresh start of the tool.
  void BackToTheRoot() { ASSERT_EQ(ChangeDir({}), VESK_OK); }
  // The device back in the old state, the port in its root, nothing cached; then the
  // operation with the power lost after `cut` slots.
  void RunCutAfter(std::uint64_t cut, const Octets& oldImage, const std::function<void()>& operation) {
    SetImage(oldImage);
    BackToTheRoot();
    fs::ResetPageCache();
    VsimFault fault{};
    fault.kind = VSIM_FAULT_POWER_LOSS;
    fault.value = static_cast<int>(cut);
    bus.SetFault(fault);
    operation();
    bus.ClearFaults();
  }
};

class PowerLoss : public PowerCuts, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerLoss, LeavesTheOldOrTheNewStateAtEverySlot) {
  Use(GetParam().family);
  ASSERT_EQ(Format(), VESK_OK);
  GetParam().prepare(*this);
  const Octets oldImage = Image();
  const ImageState oldState = ReadImage(oldImage, GetParam().family.kind);
  ASSERT_TRUE(oldState.valid) << oldState.problem;

  fs::ResetPageCache();
  bus.ResetCounters();
  ASSERT_GE(GetParam().operation(*this), 0);
  const std::uint64_t slots = SlotCount();
  const ImageState newState = State();
  ASSERT_TRUE(newState.valid) << newState.problem;
  ASSERT_FALSE(newState.SameTree(oldState)) << "the operation changes nothing";

  int sawOld = 0;
  int sawNew = 0;
  int maxLeaked = 0;
  for (std::uint64_t cut = 0; cut <= slots; ++cut) {
    RunCutAfter(cut, oldImage, [this] { GetParam().operation(*this); });
    const ImageState after = State();
    ASSERT_TRUE(after.valid) << "power lost after " << cut << " of " << slots << " slots: " << after.problem;
    const bool isOld = after.SameTree(oldState);
    const bool isNew = after.SameTree(newState);
    ASSERT_TRUE(isOld || isNew) << "power lost after " << cut << " slots: neither the old nor the new state";
    sawOld += isOld ? 1 : 0;
    sawNew += isNew ? 1 : 0;
    maxLeaked = std::max(maxLeaked, after.leaked());
    // The library reads the device again without trouble.
    fs::ResetPageCache();
    BackToTheRoot();
    const std::vector<std::string> listing = List();
    ASSERT_FALSE(!listing.empty() && listing[0].rfind("error", 0) == 0) << listing[0] << " after " << cut;
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  RecordProperty("slots", static_cast<int>(slots));
  RecordProperty("maxLeakedPages", maxLeaked);
  std::printf("%s: %llu slots, cut at each; old state %d times, new %d, at most %d leaked pages\n",
              GetParam().what, static_cast<unsigned long long>(slots), sawOld, sawNew, maxLeaked);
}

void TwoFiles(FileSystemTest& t) {
  ASSERT_EQ(t.Put("KEEP", 1, Pattern(40, 1)), 40);
  ASSERT_EQ(t.Put("GONE", 2, Pattern(30, 2)), 30);
  ASSERT_EQ(t.MakeDir("DIR"), VESK_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PowerLoss,
    ::testing::Values(
        PowerCase{"Write", kNvram16, TwoFiles, [](FileSystemTest& t) { return t.Put("NEW", 3, Pattern(60, 3)); }},
        PowerCase{"WriteIntoFullDirectoryPage", kNvram16, TwoFiles, [](FileSystemTest& t) { return t.Put("FOUR", 4, Pattern(5, 4)); }},
        PowerCase{"Delete", kNvram16, TwoFiles, [](FileSystemTest& t) { return t.Remove("GONE", 2); }},
        PowerCase{"DeleteUnlinkingAPage", kNvram16,
                  [](FileSystemTest& t) {
                    TwoFiles(t);
                    ASSERT_EQ(t.Put("LAST", 0, {1}), 1);
                  },
                  [](FileSystemTest& t) { return t.Remove("LAST", 0); }},
        PowerCase{"MakeDirectory", kNvram16, TwoFiles, [](FileSystemTest& t) { return t.MakeDir("NEWD"); }},
        PowerCase{"RemoveDirectory", kNvram16, TwoFiles, [](FileSystemTest& t) { return t.RemoveDir("DIR"); }},
        PowerCase{"Rename", kNvram16, TwoFiles, [](FileSystemTest& t) { return t.Rename("KEEP", 1, "MOVD", 7); }},
        PowerCase{"Attribute", kNvram16, TwoFiles, [](FileSystemTest& t) { return t.SetAttribute("KEEP", 1, 1); }},
        PowerCase{"SmallFormat", kNvram16, TwoFiles, [](FileSystemTest& t) { return t.Format(); }},
        // A bitmap file: the bitmap is its own write, between the data and the entry.
        PowerCase{"WriteWithABitmapFile", kNvram64, TwoFiles,
                  [](FileSystemTest& t) { return t.Put("NEW", 3, Pattern(60, 3)); }},
        PowerCase{"DeleteWithABitmapFile", kNvram64, TwoFiles, [](FileSystemTest& t) { return t.Remove("GONE", 2); }},
        PowerCase{"MakeDirectoryWithABitmapFile", kNvram64, TwoFiles,
                  [](FileSystemTest& t) { return t.MakeDir("NEWD"); }}),
    [](const auto& info) { return std::string(info.param.what); });

// A delete writes the directory page first and the bitmap last; where the bitmap
// lives in a page of its own (a bitmap file), a cut between the two leaves the entry
// gone and every page of the file marked in use: the whole file leaks, and nothing
// else is lost. The sweep cuts at every slot (every fifth on 256 pages) of the writes
// at the end and at a stride through the chain walk before them (which changes
// nothing), and measures the leak.
struct LargeDelete {
  const char* what;
  FsFamily family;
  int bytes;
  int writeStride;  // cut at every slot of the writes (1), or at every n-th
};

class LargeDeleteLeak : public PowerCuts, public ::testing::WithParamInterface<LargeDelete> {};

TEST_P(LargeDeleteLeak, LeaksTheFileOnlyWhenCutBetweenTheDirectoryAndTheBitmap) {
  const LargeDelete& c = GetParam();
  Use(c.family);
  ASSERT_EQ(Format(), VESK_OK);
  ASSERT_EQ(Put("KEEP", 1, Pattern(40, 1)), 40);
  ASSERT_EQ(Put("BIG", 2, Pattern(c.bytes, 2)), c.bytes);
  const int filePages = (c.bytes + 27) / 28;
  const Octets oldImage = Image();
  const ImageState oldState = ReadImage(oldImage, c.family.kind);
  ASSERT_TRUE(oldState.valid) << oldState.problem;

  // The slots of one full packet write, to know how far back the writes begin.
  std::vector<unsigned char> packet(29, 0x11);
  bus.ResetCounters();
  ASSERT_EQ(LkWritePacket(s(), b(), static_cast<short>(c.family.pages - 1), packet.data(), 29), 29);
  const std::uint64_t writeSlots = SlotCount();
  SetImage(oldImage);

  fs::ResetPageCache();
  bus.ResetCounters();
  ASSERT_EQ(Remove("BIG", 2), VESK_OK);
  const std::uint64_t slots = SlotCount();
  const ImageState newState = State();
  ASSERT_TRUE(newState.valid) << newState.problem;
  ASSERT_EQ(newState.leaked(), 0);

  // The directory page and the bitmap file's one or two packets, none longer than a
  // full packet.
  const std::uint64_t bitmapPackets = c.family.pages > 224 ? 2 : 1;
  const std::uint64_t writes = (1 + bitmapPackets) * writeSlots;
  const std::uint64_t stride = 127;
  int cuts = 0;
  int sawOld = 0;
  int sawNew = 0;
  int leakingCuts = 0;
  int maxLeaked = 0;
  const auto writeStride = static_cast<std::uint64_t>(c.writeStride);
  for (std::uint64_t cut = 0; cut <= slots; cut += (cut + writes < slots ? stride : writeStride)) {
    RunCutAfter(cut, oldImage, [this] { Remove("BIG", 2); });
    ++cuts;
    const ImageState after = State();
    ASSERT_TRUE(after.valid) << "cut after " << cut << " of " << slots << " slots: " << after.problem;
    const bool isOld = after.SameTree(oldState);
    ASSERT_TRUE(isOld || after.SameTree(newState)) << "cut after " << cut << " slots: neither state";
    ASSERT_EQ(after.files.at("/KEEP.1"), Pattern(40, 1));
    // Only a cut that already took the entry away can leave pages behind.
    if (isOld) {
      ASSERT_EQ(after.leaked(), 0) << "cut after " << cut;
      ++sawOld;
    } else {
      ++sawNew;
    }
    ASSERT_LE(after.leaked(), filePages) << "cut after " << cut;
    leakingCuts += after.leaked() > 0 ? 1 : 0;
    maxLeaked = std::max(maxLeaked, after.leaked());
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  // The figure the format notes give: a cut in the window leaks the whole file.
  EXPECT_EQ(maxLeaked, filePages);
  RecordProperty("maxLeakedPages", maxLeaked);
  std::printf("%s: a file of %d pages, %llu slots, %d cuts; old state %d, new %d; %d cuts leaked, at most %d pages\n",
              c.what, filePages, static_cast<unsigned long long>(slots), cuts, sawOld, sawNew, leakingCuts, maxLeaked);
}

INSTANTIATE_TEST_SUITE_P(Files, LargeDeleteLeak,
                         // Each cut on 256 pages walks a chain of 224 pages first: every
                         // fifth slot of the writes keeps the sweep within seconds.
                         ::testing::Values(LargeDelete{"Nvram64", kNvram64, 50 * 28, 1},
                                           LargeDelete{"Nvram256", kNvram256, 224 * 28, 5}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vesk::testing
