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

#include "fs/core/page_cache.h"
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
// towards `complete`, for some k; on a device that programs a few bits a pulse the
// byte after them may be half programmed (on its way from the old value to the new).
bool PrefixOfAppend(const Octets& after, const Octets& before, const Octets& complete, bool halfByte) {
  const std::size_t size = std::max({after.size(), before.size(), complete.size()});
  auto at = [](const Octets& o, std::size_t i) -> int { return i < o.size() ? o[i] : 0xFF; };
  std::size_t i = 0;
  while (i < size && at(after, i) == at(complete, i)) ++i;
  if (halfByte && i < size && (at(after, i) & ~at(before, i)) == 0 && (at(complete, i) & ~at(after, i)) == 0) ++i;
  for (; i < size; ++i) {
    if (at(after, i) != at(before, i)) return false;
  }
  return true;
}

bool PartlyAppended(const ImageState& after, const ImageState& before, const ImageState& complete,
                    const char* file, bool halfByte = false) {
  if (file == nullptr || !after.valid) return false;
  ImageState trimmed = after;
  const auto found = after.files.find(file);
  if (found == after.files.end() || !PrefixOfAppend(found->second, before.files.at(file), complete.files.at(file), halfByte)) {
    return false;
  }
  trimmed.files[file] = complete.files.at(file);
  return trimmed.SameTree(complete);
}

// Builds the old state, collects a job and programs it once, keeping what each cut
// starts from: the device images, the StateBuffer with the open job. With
// `bitsPerPulse` set the device programs at most that many bits a pulse, in every
// pass of the test.
class JobSweep : public EpromTest {
 protected:
  std::uint64_t SlotCount() {
    const VsimCounters c = bus.Counters();
    return c.slots_normal + c.slots_overdrive;
  }
  void RunOnce(const JobCase& job, int bitsPerPulse = 0) {
    job_ = &job;
    bitsPerPulse_ = bitsPerPulse;
    Use(job.family);
    SlowProgramming();
    FormatProgrammed();
    job.prepare(*this);
    oldData = Image();
    oldStatus = Image(VSIM_AREA_STATUS);
    oldState = ReadEprom(oldData, oldStatus, family);
    ASSERT_TRUE(oldState.valid) << oldState.problem;
    ASSERT_EQ(Job(), VESK_OK);
    job.operation(*this);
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
  // Power lost just before pulse `cut` of a pass from the restored state.
  short ProgramCutBeforePulse(std::uint64_t cut) {
    VsimFault fault{};
    fault.kind = VSIM_FAULT_POWER_LOSS_PULSES;
    fault.value = static_cast<int>(cut);
    bus.SetFault(fault);
    const short r = Program();
    bus.ClearFaults();
    SlowProgramming();
    return r;
  }
  void SlowProgramming() {
    if (bitsPerPulse_ == 0) return;
    VsimFault slow{};
    slow.kind = VSIM_FAULT_SLOW_PROGRAM;
    slow.device = device;
    slow.value = bitsPerPulse_;
    bus.SetFault(slow);
  }
  bool OldNewOrPartly(const ImageState& after) const {
    return after.SameTree(oldState) || after.SameTree(newState) ||
           PartlyAppended(after, oldState, newState, job_->appendedFile, bitsPerPulse_ != 0);
  }
  // Pages the device redirects.
  int Redirections() {
    const Octets status = Image(VSIM_AREA_STATUS);
    int count = 0;
    for (int p = 0; p < family.pages; ++p) count += layout().Redirection(status, p) != 0 ? 1 : 0;
    return count;
  }

  const JobCase* job_ = nullptr;
  int bitsPerPulse_ = 0;
  Octets oldData;
  Octets oldStatus;
  ImageState oldState;
  ImageState newState;
  std::vector<unsigned char> buffer;
  std::uint64_t slots = 0;
  std::uint64_t pulses = 0;
};

class JobPowerLoss : public JobSweep, public ::testing::WithParamInterface<JobCase> {};

TEST_P(JobPowerLoss, LeavesTheOldOrTheNewStateAndARerunCompletes) {
  RunOnce(GetParam());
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
    const bool partly = PartlyAppended(after, oldState, newState, job_->appendedFile);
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

// A pass cut off leaves the job open with its relocations planned (the root moved to
// a new page, for one). Formatting in that job, or in a new job, and writing a file
// must give exactly that file: the new root and the file never share a page, whatever
// the failed pass had planned or programmed. On the 4-page devices the pages the cut
// pass programmed can leave no room for the new root: the pass then says so (-10)
// and the device still shows the state the cut left.
TEST_P(JobPowerLoss, FormatAfterACutGivesOnlyTheNewFile) {
  RunOnce(GetParam());
  if (HasFatalFailure()) return;
  const Octets data = Pattern(20, 9);
  int formatted = 0;
  int full = 0;
  // The device changes only at pulses, and the pass plans everything before the
  // first: a cut in the first slot (nothing planned), before each pulse and none at
  // all give every state the job and the device can be left in.
  for (std::uint64_t cut = 0; cut <= pulses + 1; ++cut) {
    for (const bool newJob : {false, true}) {
      Restore();
      VsimFault fault{};
      fault.kind = cut == 0 ? VSIM_FAULT_POWER_LOSS : VSIM_FAULT_POWER_LOSS_PULSES;
      fault.value = cut == 0 ? 1 : static_cast<int>(cut - 1);
      bus.SetFault(fault);
      const short cutResult = Program();
      bus.ClearFaults();
      fs::ResetPageCache();
      const ImageState cutState = EpromState();
      const std::string where = "cut " + std::to_string(cut) + (newJob ? ", new job" : ", same job");
      if (newJob || cutResult == VESK_OK) {
        ASSERT_EQ(Job(), VESK_OK) << where;
      }
      ASSERT_EQ(Format(), VESK_OK) << where;
      ASSERT_EQ(Put("X", 1, data), 20) << where;
      Octets back;
      ASSERT_EQ(Get("X", 1, &back), 20) << where;
      ASSERT_EQ(back, data) << where << ": the file reads back other bytes inside the job";
      const short r = Program();
      const ImageState after = EpromState();
      ASSERT_TRUE(after.valid) << where << ": " << after.problem;
      if (r == VESK_FS_FULL && family.pages == 4) {
        ASSERT_TRUE(after.SameTree(cutState)) << where << ": a pass without room changed the device";
        ++full;
        continue;
      }
      ASSERT_EQ(r, VESK_OK) << where;
      ASSERT_EQ(after.files, (std::map<std::string, Octets>{{"/X.1", data}})) << where;
      ASSERT_TRUE(after.directories.empty()) << where;
      ++formatted;
    }
  }
  EXPECT_GT(formatted, 0);
  std::printf("%s: format after a cut, %d formatted, %d without room\n", GetParam().what, formatted, full);
}

class JobPowerLossAtPulses : public JobPowerLoss {};

// The same cuts placed by program pulses (the simulator's "power lost before pulse
// N"): every state the device passes through during the pass, on a larger job.
TEST_P(JobPowerLossAtPulses, LeavesTheOldOrTheNewStateAtEveryPulse) {
  RunOnce(GetParam());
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
                          now != nullptr && PrefixOfAppend(content, *old, *now, false);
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

class JobPowerLossAcrossDirectories : public JobSweep, public ::testing::WithParamInterface<JobCase> {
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
  RunOnce(GetParam());
  if (HasFatalFailure()) return;
  const int directories = DirectoriesChanged();
  int sawOld = 0;
  int sawNew = 0;
  int sawBetween = 0;
  int maxLeaked = 0;
  for (std::uint64_t cut = 0; cut < pulses; ++cut) {
    Restore();
    EXPECT_LT(ProgramCutBeforePulse(cut), 0) << "cut before pulse " << cut;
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
    JobCase{"RootRelocatedOnKind4", kDualSwitch4, [](EpromTest&) {},
            [](EpromTest& t) { ASSERT_EQ(t.Put("NEW", 2, Pattern(20, 4)), 20); }},
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.what; }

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

// Slow programming (a pulse clears at most 1, 2 or 3 bits) leaves bytes half
// programmed wherever power is lost. Cut before every pulse of the pass, the device
// must read as the state before or after the job, and a new job (what a later run of
// the tool makes: nothing of the cut pass's StateBuffer) must find that file system
// readable through the library, add a file to it and program it.
std::string Describe(const ImageState& state) {
  std::string text;
  for (const auto& [path, contents] : state.files) text += path + "(" + std::to_string(contents.size()) + ") ";
  for (const auto& path : state.directories) text += path + "/ ";
  for (const auto& path : state.growing) text += path + "+ ";
  return text;
}

struct SlowCase {
  JobCase job;
  int bitsPerPulse;
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.job.what << " at " << c.bitsPerPulse << " bits a pulse"; }

class SlowJobPowerLoss : public JobSweep, public ::testing::WithParamInterface<SlowCase> {
 protected:
  // True when a raw add-file page in use links to a page that is not.
  bool UnfinishedLink() {
    const Octets data = Image();
    const Octets status = Image(VSIM_AREA_STATUS);
    for (int p = 0; p < family.pages; ++p) {
      const int link = data[static_cast<std::size_t>(p * 32 + 29)];
      if (!layout().InUse(status, p) || data[static_cast<std::size_t>(p * 32)] != 0xFF) continue;
      if (link != 0 && link != 0xFF && link < family.pages && !layout().InUse(status, link)) return true;
    }
    return false;
  }
  // Reads every file of `state` through the library in a new job; the first
  // difference, or "".
  std::string ReadThroughLibrary(const ImageState& state) {
    for (const auto& [path, contents] : state.files) {
      const std::size_t slash = path.rfind('/');
      std::vector<std::string> dirs;
      if (slash != 0) dirs.push_back(path.substr(1, slash - 1));
      if (ChangeDir(dirs) != VESK_OK) return "cd to " + path;
      const std::string leaf = path.substr(slash + 1);
      Octets back;
      const short r = Get(leaf.substr(0, leaf.find('.')), std::stoi(leaf.substr(leaf.find('.') + 1)), &back);
      if (r < 0 || back != contents) return "get " + path + " gave " + std::to_string(r);
    }
    return ChangeDir({}) == VESK_OK ? "" : "cd /";
  }
};

TEST_P(SlowJobPowerLoss, EveryCutLeavesAFileSystemThatANewJobCanUse) {
  RunOnce(GetParam().job, GetParam().bitsPerPulse);
  if (HasFatalFailure()) return;
  const int relocationsOfThePass = Redirections();
  const Octets added = Pattern(10, 11);
  int sawOld = 0;
  int sawNew = 0;
  int sawPartly = 0;
  int full = 0;
  int refused = 0;
  int maxLeaked = 0;
  int maxRedirections = 0;
  // Cut before pulse `pulses`: the pass ends before the cut would strike.
  for (std::uint64_t cut = 0; cut <= pulses; ++cut) {
    Restore();
    const short cutResult = ProgramCutBeforePulse(cut);
    const ImageState after = EpromState();
    const std::string where = "cut before pulse " + std::to_string(cut) + " of " + std::to_string(pulses);
    ASSERT_TRUE(after.valid) << where << ": " << after.problem;
    ASSERT_TRUE(OldNewOrPartly(after)) << where << ": neither the old nor the new state";
    sawOld += after.SameTree(oldState) ? 1 : 0;
    sawNew += after.SameTree(newState) ? 1 : 0;
    sawPartly += !after.SameTree(oldState) && !after.SameTree(newState) ? 1 : 0;
    maxLeaked = std::max(maxLeaked, after.leaked());

    // The same StateBuffer runs the job again and completes it.
    ASSERT_EQ(cutResult == VESK_OK, cut == pulses) << where;
    if (cutResult != VESK_OK) {
      const Octets cutData = Image();
      const Octets cutStatus = Image(VSIM_AREA_STATUS);
      fs::ResetPageCache();
      ASSERT_EQ(Program(), VESK_OK) << where << ", then a re-run";
      ASSERT_TRUE(EpromState().SameTree(newState)) << where << ", then a re-run";
      SetImage(cutData);
      SetImage(cutStatus, VSIM_AREA_STATUS);
    }

    // A new job on the device as the cut left it.
    fs::ResetPageCache();
    ASSERT_EQ(Job(), VESK_OK) << where;
    ASSERT_EQ(ReadThroughLibrary(after), "") << where;
    const short put = Put("Z", 3, added);
    if (put == VESK_FS_FULL) {
      ++full;
      continue;
    }
    // A new page in a directory whose add file ends in a link cut off on its way
    // (naming a free page) is refused: the allocation will not take a page that a
    // chain of the directory names.
    if (put == VESK_FS_DAMAGED && UnfinishedLink()) {
      ++refused;
      continue;
    }
    ASSERT_EQ(put, 10) << where;
    const short r = Program();
    const ImageState next = EpromState();
    ASSERT_TRUE(next.valid) << where << ", then a new job: " << next.problem;
    if (r == VESK_FS_FULL) {
      ASSERT_TRUE(next.SameTree(after)) << where << ": a pass without room changed the file system";
      ++full;
      continue;
    }
    ASSERT_EQ(r, VESK_OK) << where << ", then a new job";
    ImageState expected = after;
    expected.files["/Z.3"] = added;
    expected.attributes["/Z.3"] = 0;
    ASSERT_TRUE(next.SameTree(expected)) << where << ", then a new job: not the cut state with the new file: "
                                         << Describe(next) << " for " << Describe(expected);
    maxLeaked = std::max(maxLeaked, next.leaked());
    maxRedirections = std::max(maxRedirections, Redirections());
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  std::printf("%s at %d bits a pulse: %llu cuts (before each pulse of a pass of %llu, and none; %d pages redirected "
              "after the pass); old %d, new %d, part of the append %d; each re-run completed; new job without room "
              "%d, refused beside an unfinished link %d; at most %d leaked pages, %d pages redirected\n",
              GetParam().job.what, GetParam().bitsPerPulse, static_cast<unsigned long long>(pulses + 1),
              static_cast<unsigned long long>(pulses), relocationsOfThePass, sawOld, sawNew, sawPartly, full,
              refused, maxLeaked, maxRedirections);
}

std::string SlowCaseName(const ::testing::TestParamInfo<SlowCase>& info) {
  return std::string(info.param.job.what) + "At" + std::to_string(info.param.bitsPerPulse) + "Bits";
}

// An append that links a new page on a 256-page device, where every value of a link
// byte names a page of the device.
void AddFileOf30Bytes(EpromTest& t) {
  ASSERT_EQ(t.Job(), VESK_OK);
  ASSERT_EQ(t.AddFileWrite("LOG", 1, 0, Pattern(20, 3)), 20);
  ASSERT_EQ(t.Program(), VESK_OK);
}

const JobCase kSlowOnly[] = {
    JobCase{"AddFileLinkedOn256Pages", kEprom256, AddFileOf30Bytes,
            [](EpromTest& t) { ASSERT_EQ(t.AddFileWrite("LOG", 1, 0, Pattern(30, 6)), 30); }, "/LOG.100"},
    JobCase{"DirectoryPageRelocatedOn64Pages", kEprom64, DirectoryWithAFile,
            [](EpromTest& t) {
              ASSERT_EQ(t.ChangeDir({"DIR"}), VESK_OK);
              ASSERT_EQ(t.Put("MORE", 3, Pattern(12, 5)), 12);
            }},
};

std::vector<SlowCase> SlowCorpus() {
  std::vector<SlowCase> cases;
  for (const int bits : {1, 2, 3}) {
    for (const JobCase& job : kCorpus) cases.push_back(SlowCase{job, bits});
    for (const JobCase& job : kSlowOnly) cases.push_back(SlowCase{job, bits});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Jobs, SlowJobPowerLoss, ::testing::ValuesIn(SlowCorpus()), SlowCaseName);

}  // namespace
}  // namespace vesk::testing
