// Power lost at every slot of a program pass (the simulator cuts power after N
// slots), over jobs that relocate the root, a directory page and an add-file page:
// afterwards the device reads as the state before the job or after it, with at most
// pages marked in use that nothing reaches, and running the job again from the same
// StateBuffer completes it. The figures go to the test log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <set>

#include "fs/page_cache.h"
#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

struct JobCase {
  const char* what;
  FsFamily family;
  std::function<void(EpromTest&)> prepare;    // programmed before the job
  std::function<void(EpromTest&)> operation;  // the file calls of the job
  // An add file named here may also show a prefix of the bytes the job appends to it:
  // appended bytes on a page in use are programmed one by one, in file order.
  const char* appendedFile = nullptr;
  // Files the job moves to another directory (a copy there and the delete here):
  // old path, new path.
  std::vector<std::pair<std::string, std::string>> moves = {};
};

// True when `after` is `before` with the first k of the bytes that `after` gains
// towards `complete`, for some k.
bool PrefixOfAppend(const Octets& after, const Octets& before, const Octets& complete) {
  const std::size_t size = std::max({after.size(), before.size(), complete.size()});
  auto at = [](const Octets& o, std::size_t i) -> int { return i < o.size() ? o[i] : 0xFF; };
  std::size_t i = 0;
  while (i < size && at(after, i) == at(complete, i)) ++i;
  for (; i < size; ++i) {
    if (at(after, i) != at(before, i)) return false;
  }
  return true;
}

bool PartlyAppended(const ImageState& after, const ImageState& before, const ImageState& complete,
                    const char* file) {
  if (file == nullptr || !after.valid) return false;
  ImageState trimmed = after;
  const auto found = after.files.find(file);
  if (found == after.files.end() || !PrefixOfAppend(found->second, before.files.at(file), complete.files.at(file))) {
    return false;
  }
  trimmed.files[file] = complete.files.at(file);
  return trimmed.SameTree(complete);
}

class JobPowerLoss : public EpromTest, public ::testing::WithParamInterface<JobCase> {
 protected:
  std::uint64_t SlotCount() {
    const VsimCounters c = bus.Counters();
    return c.slots_normal + c.slots_overdrive;
  }
  // Builds the old state, collects the case's job and programs it once, keeping what
  // each cut starts from: the device images, the StateBuffer with the open job.
  void RunOnce() {
    Use(GetParam().family);
    FormatProgrammed();
    GetParam().prepare(*this);
    oldData = Image();
    oldStatus = Image(VSIM_AREA_STATUS);
    oldState = ReadEprom(oldData, oldStatus, family);
    ASSERT_TRUE(oldState.valid) << oldState.problem;
    ASSERT_EQ(Job(), VESK_OK);
    GetParam().operation(*this);
    buffer.assign(b(), b() + VESK_STATE_BUFFER_SIZE_WITH_JOBS);
    fs::ResetPageCache();
    bus.ResetCounters();
    ASSERT_EQ(Program(), VESK_OK);
    slots = SlotCount();
    pulses = Pulses();
    newState = EpromState();
    ASSERT_TRUE(newState.valid) << newState.problem;
    ASSERT_FALSE(newState.SameTree(oldState)) << "the job changes nothing";
  }
  void Restore() {
    SetImage(oldData);
    SetImage(oldStatus, VSIM_AREA_STATUS);
    std::copy(buffer.begin(), buffer.end(), b());
    fs::ResetPageCache();
  }
  bool OldNewOrPartly(const ImageState& after) const {
    return after.SameTree(oldState) || after.SameTree(newState) ||
           PartlyAppended(after, oldState, newState, GetParam().appendedFile);
  }

  Octets oldData;
  Octets oldStatus;
  ImageState oldState;
  ImageState newState;
  std::vector<unsigned char> buffer;
  std::uint64_t slots = 0;
  std::uint64_t pulses = 0;
};

TEST_P(JobPowerLoss, LeavesTheOldOrTheNewStateAndARerunCompletes) {
  RunOnce();
  if (HasFatalFailure()) return;
  int sawOld = 0;
  int sawNew = 0;
  int sawPartly = 0;
  int maxLeaked = 0;
  for (std::uint64_t cut = 0; cut < slots; ++cut) {
    Restore();
    VsimFault fault{};
    fault.kind = VSIM_FAULT_POWER_LOSS;
    fault.value = static_cast<int>(cut);
    bus.SetFault(fault);
    const short cutResult = Program();
    bus.ClearFaults();
    const ImageState after = EpromState();
    ASSERT_TRUE(after.valid) << "power lost after " << cut << " of " << slots << " slots: " << after.problem;
    const bool isOld = after.SameTree(oldState);
    const bool isNew = after.SameTree(newState);
    const bool partly = PartlyAppended(after, oldState, newState, GetParam().appendedFile);
    ASSERT_TRUE(isOld || isNew || partly) << "power lost after " << cut << " slots: neither the old nor the new state";
    sawPartly += partly && !isOld && !isNew ? 1 : 0;
    sawOld += isOld ? 1 : 0;
    sawNew += isNew ? 1 : 0;
    maxLeaked = std::max(maxLeaked, after.leaked());
    // The job is still open after a cut; a second pass from the same buffer finishes it.
    if (cutResult != VESK_OK) {
      ASSERT_TRUE(JobOpen()) << "cut " << cut;
      fs::ResetPageCache();
      ASSERT_EQ(Program(), VESK_OK) << "re-run after a cut at slot " << cut;
    }
    const ImageState finished = EpromState();
    ASSERT_TRUE(finished.SameTree(newState)) << "re-run after a cut at slot " << cut << ": " << finished.problem;
    maxLeaked = std::max(maxLeaked, finished.leaked());
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  RecordProperty("slots", static_cast<int>(slots));
  RecordProperty("maxLeakedPages", maxLeaked);
  std::printf("%s: pass of %llu slots and %llu pulses, cut at each slot; old state %d times, new %d, "
              "part of the append %d, at most %d leaked pages\n",
              GetParam().what, static_cast<unsigned long long>(slots), static_cast<unsigned long long>(pulses),
              sawOld, sawNew, sawPartly, maxLeaked);
}

class JobPowerLossAtPulses : public JobPowerLoss {};

// The same cuts placed by program pulses (the simulator's "power lost before pulse
// N"): every state the device passes through during the pass, on a larger job.
TEST_P(JobPowerLossAtPulses, LeavesTheOldOrTheNewStateAtEveryPulse) {
  RunOnce();
  if (HasFatalFailure()) return;
  for (std::uint64_t cut = 0; cut < pulses; ++cut) {
    Restore();
    VsimFault fault{};
    fault.kind = VSIM_FAULT_POWER_LOSS_PULSES;
    fault.value = static_cast<int>(cut);
    bus.SetFault(fault);
    bus.ResetCounters();
    EXPECT_LT(Program(), 0) << "cut before pulse " << cut;
    EXPECT_LE(bus.Counters().bytes_programmed, cut);
    bus.ClearFaults();
    const ImageState after = EpromState();
    ASSERT_TRUE(after.valid) << "cut before pulse " << cut << ": " << after.problem;
    ASSERT_TRUE(OldNewOrPartly(after)) << "cut before pulse " << cut;
    fs::ResetPageCache();
    ASSERT_EQ(Program(), VESK_OK) << "re-run after a cut before pulse " << cut;
    ASSERT_TRUE(EpromState().SameTree(newState)) << "re-run after a cut before pulse " << cut;
  }
}

// What a job over several directories may leave after a cut: every file present holds
// its old or its new content (an add file the job appends to, any prefix of the
// append between the two); a file the job moves is in its old place, its new place or
// both; a file that exists before and after the job is there; nothing else is.
// Empty when `after` is such a state, else what breaks it.
std::string GuaranteeBroken(const ImageState& after, const ImageState& before, const ImageState& complete,
                            const JobCase& job) {
  auto contentOf = [](const ImageState& state, const std::string& path) -> const Octets* {
    const auto found = state.files.find(path);
    return found == state.files.end() ? nullptr : &found->second;
  };
  for (const auto& [path, content] : after.files) {
    const Octets* old = contentOf(before, path);
    const Octets* now = contentOf(complete, path);
    if (old == nullptr && now == nullptr) return path + " belongs to neither state";
    const bool appended = job.appendedFile != nullptr && path == job.appendedFile && old != nullptr &&
                          now != nullptr && PrefixOfAppend(content, *old, *now);
    if (!appended && (old == nullptr || content != *old) && (now == nullptr || content != *now)) {
      return path + " holds neither its old nor its new content";
    }
  }
  for (const auto& [path, content] : before.files) {
    if (complete.files.count(path) != 0 && after.files.count(path) == 0) return path + " is lost";
  }
  for (const auto& [from, to] : job.moves) {
    if (after.files.count(from) == 0 && after.files.count(to) == 0) return "moved " + from + " is in neither place";
  }
  for (const std::string& directory : after.directories) {
    if (before.directories.count(directory) == 0 && complete.directories.count(directory) == 0) {
      return directory + " belongs to neither state";
    }
  }
  for (const std::string& directory : before.directories) {
    if (complete.directories.count(directory) != 0 && after.directories.count(directory) == 0) {
      return directory + " is lost";
    }
  }
  return {};
}

class JobPowerLossAcrossDirectories : public JobPowerLoss {
 protected:
  // The directories whose listing the job changes.
  int DirectoriesChanged() const {
    std::set<std::string> changed;
    auto directoryOf = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
    for (const auto& [path, content] : oldState.files) {
      const auto found = newState.files.find(path);
      if (found == newState.files.end() || found->second != content) changed.insert(directoryOf(path));
    }
    for (const auto& [path, content] : newState.files) {
      if (oldState.files.count(path) == 0) changed.insert(directoryOf(path));
    }
    return static_cast<int>(changed.size());
  }
};

// A cut before every pulse of jobs over one, two and three directories. One directory:
// the old or the new state. Several: what GuaranteeBroken allows, which asks the pass
// to commit the directories that gain entries before those that lose them.
TEST_P(JobPowerLossAcrossDirectories, LeavesOnlyStatesTheCommitOrderAllows) {
  RunOnce();
  if (HasFatalFailure()) return;
  const int directories = DirectoriesChanged();
  int sawOld = 0;
  int sawNew = 0;
  int sawBetween = 0;
  int maxLeaked = 0;
  for (std::uint64_t cut = 0; cut < pulses; ++cut) {
    Restore();
    VsimFault fault{};
    fault.kind = VSIM_FAULT_POWER_LOSS_PULSES;
    fault.value = static_cast<int>(cut);
    bus.SetFault(fault);
    EXPECT_LT(Program(), 0) << "cut before pulse " << cut;
    bus.ClearFaults();
    const ImageState after = EpromState();
    ASSERT_TRUE(after.valid) << "cut before pulse " << cut << ": " << after.problem;
    if (directories == 1) {
      ASSERT_TRUE(OldNewOrPartly(after)) << "cut before pulse " << cut << ": a one-directory job half done";
    }
    const std::string broken = GuaranteeBroken(after, oldState, newState, GetParam());
    ASSERT_EQ(broken, "") << "cut before pulse " << cut << " of " << pulses;
    const bool isOld = after.SameTree(oldState);
    const bool isNew = after.SameTree(newState);
    sawOld += isOld ? 1 : 0;
    sawNew += isNew ? 1 : 0;
    sawBetween += !isOld && !isNew ? 1 : 0;
    maxLeaked = std::max(maxLeaked, after.leaked());
    fs::ResetPageCache();
    ASSERT_EQ(Program(), VESK_OK) << "re-run after a cut before pulse " << cut;
    const ImageState finished = EpromState();
    ASSERT_TRUE(finished.SameTree(newState)) << "re-run after a cut before pulse " << cut;
    maxLeaked = std::max(maxLeaked, finished.leaked());
  }
  EXPECT_GT(sawOld, 0);
  std::printf("%s: %d directories, %llu pulses cut; old state %d times, new %d, between %d, "
              "at most %d leaked pages\n",
              GetParam().what, directories, static_cast<unsigned long long>(pulses), sawOld, sawNew, sawBetween,
              maxLeaked);
}

void OneFile(EpromTest& t) {
  ASSERT_EQ(t.Job(), VESK_OK);
  ASSERT_EQ(t.Put("KEEP", 1, Pattern(40, 1)), 40);
  ASSERT_EQ(t.Program(), VESK_OK);
}

void DirectoryWithAFile(EpromTest& t) {
  ASSERT_EQ(t.Job(), VESK_OK);
  ASSERT_EQ(t.MakeDir("DIR"), VESK_OK);
  ASSERT_EQ(t.ChangeDir({"DIR"}), VESK_OK);
  ASSERT_EQ(t.Put("IN", 1, Pattern(10, 2)), 10);
  ASSERT_EQ(t.Program(), VESK_OK);
}

// A programmed add file whose first page is protected: its termination must move it.
void ProtectedAddFile(EpromTest& t) {
  ASSERT_EQ(t.Job(), VESK_OK);
  ASSERT_EQ(t.AddFileWrite("LOG", 1, 0, Pattern(30, 3)), 30);
  ASSERT_EQ(t.Program(), VESK_OK);
  t.ClearStatusBits(t.layout().ProtectionAddress(1), t.layout().ProtectionBit(1));
}

const JobCase kCorpus[] = {
    JobCase{"RootRelocated", kEprom16, OneFile, [](EpromTest& t) { ASSERT_EQ(t.Put("NEW", 2, Pattern(30, 4)), 30); }},
    JobCase{"DirectoryPageRelocated", kEprom16, DirectoryWithAFile,
            [](EpromTest& t) {
                  ASSERT_EQ(t.ChangeDir({"DIR"}), VESK_OK);
                  ASSERT_EQ(t.Put("MORE", 3, Pattern(12, 5)), 12);
                }},
    JobCase{"AddFileAppended", kEprom16, ProtectedAddFile,
            [](EpromTest& t) { ASSERT_EQ(t.AddFileWrite("LOG", 1, 0, Pattern(30, 6)), 30); }, "/LOG.100"},
    JobCase{"AddFilePageRelocated", kEprom16, ProtectedAddFile,
            [](EpromTest& t) { ASSERT_EQ(t.Terminate("LOG"), VESK_OK); }},
    JobCase{"FormatOverFiles", kEprom64, OneFile, [](EpromTest& t) { ASSERT_EQ(t.Format(), VESK_OK); }},
    JobCase{"RootRelocatedOnKind2", kEprom4, [](EpromTest&) {},
            [](EpromTest& t) { ASSERT_EQ(t.Put("NEW", 2, Pattern(20, 4)), 20); }},
};

std::string CaseName(const ::testing::TestParamInfo<JobCase>& info) { return info.param.what; }

INSTANTIATE_TEST_SUITE_P(Jobs, JobPowerLoss, ::testing::ValuesIn(kCorpus), CaseName);

// Cut at every pulse, the corpus and a job of 600 bytes on a 256-page device (some
// 43000 slots, too many to cut at each).
INSTANTIATE_TEST_SUITE_P(Jobs, JobPowerLossAtPulses,
                         ::testing::Values(kCorpus[0], kCorpus[1], kCorpus[2], kCorpus[3], kCorpus[4], kCorpus[5],
                                           JobCase{"LargeFileOn256Pages", kEprom256, OneFile,
                                                   [](EpromTest& t) {
                                                     ASSERT_EQ(t.Put("BIG", 9, Pattern(600, 7)), 600);
                                                   }}),
                         CaseName);


// Three directories: the root, LOW and HIGH (made in that order, so LOW has the
// lower page), with files in each and a growing add file in the root.
void ThreeDirectories(EpromTest& t) {
  ASSERT_EQ(t.Job(), VESK_OK);
  ASSERT_EQ(t.MakeDir("LOW"), VESK_OK);
  ASSERT_EQ(t.MakeDir("HIGH"), VESK_OK);
  ASSERT_EQ(t.Put("KEEP", 1, Pattern(20, 1)), 20);
  ASSERT_EQ(t.Put("GONE", 1, Pattern(10, 2)), 10);
  ASSERT_EQ(t.AddFileWrite("LOG", 1, 0, Pattern(5, 3)), 5);
  ASSERT_EQ(t.ChangeDir({"LOW"}), VESK_OK);
  ASSERT_EQ(t.Put("STAY", 1, Pattern(12, 4)), 12);
  ASSERT_EQ(t.ChangeDir({"HIGH"}), VESK_OK);
  ASSERT_EQ(t.Put("MOVE", 1, Pattern(33, 5)), 33);
  ASSERT_EQ(t.Program(), VESK_OK);
  ASSERT_EQ(t.ChangeDir({}), VESK_OK);
}

// Moves a file the way `vesk mv` does: a copy in the new directory, then the delete.
void Move(EpromTest& t, const std::vector<std::string>& from, const std::vector<std::string>& to,
          const std::string& name) {
  Octets content;
  ASSERT_EQ(t.ChangeDir(from), VESK_OK);
  ASSERT_GE(t.Get(name, 1, &content), 0);
  ASSERT_EQ(t.ChangeDir(to), VESK_OK);
  ASSERT_EQ(t.Put(name, 1, content), static_cast<short>(content.size()));
  ASSERT_EQ(t.ChangeDir(from), VESK_OK);
  ASSERT_EQ(t.Remove(name, 1), VESK_OK);
}

JobCase Across(const char* what, FsFamily family, std::function<void(EpromTest&)> operation,
               std::vector<std::pair<std::string, std::string>> moves = {}, const char* appendedFile = nullptr) {
  return JobCase{what, family, ThreeDirectories, std::move(operation), appendedFile, std::move(moves)};
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobPowerLossAcrossDirectories,
    ::testing::Values(
        Across("DeleteInTheRoot", kEprom64, [](EpromTest& t) { ASSERT_EQ(t.Remove("GONE", 1), VESK_OK); }),
        Across("PutInASubDirectory", kEprom64,
               [](EpromTest& t) {
                 ASSERT_EQ(t.ChangeDir({"LOW"}), VESK_OK);
                 ASSERT_EQ(t.Put("NEW", 1, Pattern(30, 6)), 30);
               }),
        Across("MoveToALowerPage", kEprom64, [](EpromTest& t) { Move(t, {"HIGH"}, {"LOW"}, "MOVE"); },
               {{"/HIGH/MOVE.1", "/LOW/MOVE.1"}}),
        Across("MoveToAHigherPage", kEprom64, [](EpromTest& t) { Move(t, {"LOW"}, {"HIGH"}, "STAY"); },
               {{"/LOW/STAY.1", "/HIGH/STAY.1"}}),
        Across("MoveOutOfTheRoot", kEprom64, [](EpromTest& t) { Move(t, {}, {"HIGH"}, "KEEP"); },
               {{"/KEEP.1", "/HIGH/KEEP.1"}}),
        Across("MoveIntoTheRoot", kEprom64, [](EpromTest& t) { Move(t, {"HIGH"}, {}, "MOVE"); },
               {{"/HIGH/MOVE.1", "/MOVE.1"}}),
        Across("TwoPutsAndADelete", kEprom64,
               [](EpromTest& t) {
                 ASSERT_EQ(t.Put("NEW", 2, Pattern(9, 7)), 9);
                 ASSERT_EQ(t.Remove("GONE", 1), VESK_OK);
                 ASSERT_EQ(t.ChangeDir({"LOW"}), VESK_OK);
                 ASSERT_EQ(t.Put("NEW", 3, Pattern(40, 8)), 40);
               }),
        Across("MoveDeleteAndAppendOverThree", kEprom64,
               [](EpromTest& t) {
                 Move(t, {"HIGH"}, {"LOW"}, "MOVE");
                 ASSERT_EQ(t.ChangeDir({}), VESK_OK);
                 ASSERT_EQ(t.Remove("GONE", 1), VESK_OK);
                 ASSERT_EQ(t.AddFileWrite("LOG", 1, 0, Pattern(6, 9)), 6);
               },
               {{"/HIGH/MOVE.1", "/LOW/MOVE.1"}}, "/LOG.100"),
        Across("MoveToALowerPageOn256Pages", kEprom256, [](EpromTest& t) { Move(t, {"HIGH"}, {"LOW"}, "MOVE"); },
               {{"/HIGH/MOVE.1", "/LOW/MOVE.1"}})),
    CaseName);

}  // namespace
}  // namespace vesk::testing
