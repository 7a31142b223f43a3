// A seeded random sequence of file operations on EPROM devices, collected in program
// jobs that are programmed every few operations. After each pass the device itself
// (read without the library) must hold a sound file system equal to a small model
// kept here: files with their contents, add files, directories. EPROM pages are never
// reused once programmed, so the run ends when the device is full.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "fs/core/page_cache.h"
#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

// The operations check a call's result first and change the model only when it succeeded, so after
// a pass it is what the device must hold.
struct EpromModel {
  std::map<std::string, Octets> files;  // "/DIR/NAME.EXT"
  std::set<std::string> directories;
  // Each path here is also a key of files; terminating an add file takes it out of this set but
  // leaves its contents in files.
  std::set<std::string> growing;  // add files not terminated
  // The root is "" rather than "/", so cwd + "/" + leaf works for both: "/A.0" in the root,
  // "/LOG/A.0" in a directory.
  std::string cwd;                // "" or "/DIR"
};

struct EpromRandomCase {
  FsFamily family;
  unsigned seed;
  int steps;
};

// GoogleTest builds a new fixture for each parameter, so every case starts with an empty model and
// no passes.
class EpromRandomOperations : public EpromTest, public ::testing::WithParamInterface<EpromRandomCase> {
 protected:
  // Programs the job and compares the device with the model; false once the device
  // has no room left for the job.
  bool ProgramAndCheck(int step) {
    const short r = Program();
    // A full device is a normal end of the run. The model already holds the job's changes, which
    // were not programmed, so it must not be compared with the device here.
    if (r == VESK_FS_FULL) return false;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void; failures reach the caller through HasFailure() below.
    EXPECT_EQ(r, VESK_OK) << "step " << step;
    const ImageState state = EpromState();
    EXPECT_TRUE(state.valid) << "step " << step << ": " << state.problem;
    EXPECT_EQ(state.files, model.files) << "step " << step;
    EXPECT_EQ(state.directories, model.directories) << "step " << step;
    EXPECT_EQ(state.growing, model.growing) << "step " << step;
    ++passes;
    return r == VESK_OK && !HasFailure();
  }

  EpromModel model;
  int passes = 0;
};

TEST_P(EpromRandomOperations, EveryPassLeavesTheDeviceEqualToTheModel) {
  Use(GetParam().family);
  FormatProgrammed();
  std::mt19937 random(GetParam().seed);
  const std::vector<std::string> names = {"A", "B", "LOG", "DATA"};
  // Returns a copy, so it can be given a temporary vector. The container must not be empty, since
  // the index is taken modulo its size.
  auto pick = [&](const auto& v) { return v[random() % v.size()]; };
  // Counts only the operations that succeeded, not the expected refusals; the end of the test uses
  // it to prove the run was not trivial.
  std::map<std::string, int> done;
  ASSERT_EQ(Job(), VESK_OK);
  int untilPass = 3;

  for (int step = 0; step < GetParam().steps; ++step) {
    const int op = static_cast<int>(random() % 100);
    const std::string name = pick(names);
    if (op < 30) {  // a file
      const int ext = static_cast<int>(random() % 2);
      const std::string path = model.cwd + "/" + name + "." + std::to_string(ext);
      // Lengths run from 0 to 69, so empty files are covered too.
      const Octets data = Pattern(static_cast<int>(random() % 70), static_cast<int>(random() % 50));
      const short r = Put(name, ext, data);
      if (model.files.count(path)) {
        // An existing path must give this result even when the device has no room; VESK_FS_FULL is
        // accepted only for a new path.
        ASSERT_EQ(r, VESK_FS_EXISTS) << "step " << step << " put " << path;
      } else if (r != VESK_FS_FULL) {
        ASSERT_EQ(r, static_cast<short>(data.size())) << "step " << step << " put " << path;
        model.files[path] = data;
        ++done["put"];
      }
    } else if (op < 45) {  // delete a file
      const int ext = static_cast<int>(random() % 2);
      const std::string path = model.cwd + "/" + name + "." + std::to_string(ext);
      const short r = Remove(name, ext);
      ASSERT_EQ(r, model.files.count(path) ? VESK_OK : VESK_FS_NOT_FOUND) << "step " << step << " rm " << path;
      if (model.files.erase(path) != 0) ++done["rm"];
    } else if (op < 65) {  // append to an add file
      const std::string path = model.cwd + "/" + name + ".100";
      const Octets data = Pattern(1 + static_cast<int>(random() % 40), static_cast<int>(random() % 50));
      const short r = AddFileWrite(name, 1, 0, data);
      // A terminated add file refuses appends; otherwise the write creates the file or extends it.
      if (model.files.count(path) && !model.growing.count(path)) {
        ASSERT_EQ(r, VESK_FS_ADD_FILE_CLOSED) << "step " << step;
      } else if (r != VESK_FS_FULL) {
        ASSERT_EQ(r, static_cast<short>(data.size())) << "step " << step << " append " << path;
        // An add file is kept in whole 28-byte pages filled with 0xFF, so an append continues
        // after the last byte that is not 0xFF. For example, 30 bytes are stored as 56; appending
        // 10 strips the fill back to 30, makes 40 and pads to 56 again, provided the old data did
        // not itself end in 0xFF.
        Octets& contents = model.files[path];
        while (!contents.empty() && contents.back() == 0xFF) contents.pop_back();
        contents.insert(contents.end(), data.begin(), data.end());
        contents.resize((contents.size() + 27) / 28 * 28, 0xFF);
        model.growing.insert(path);
        ++done["append"];
      }
    } else if (op < 72) {  // terminate an add file
      const std::string path = model.cwd + "/" + name + ".100";
      const short r = Terminate(name);
      if (!model.files.count(path)) {
        ASSERT_EQ(r, VESK_FS_NOT_FOUND) << "step " << step;
      } else if (!model.growing.count(path)) {
        ASSERT_EQ(r, VESK_FS_ADD_FILE_CLOSED) << "step " << step;
      } else {
        ASSERT_EQ(r, VESK_OK) << "step " << step << " terminate " << path;
        // No other operation deletes or renames a ".100" path, so from here on every append to
        // this one must be refused.
        model.growing.erase(path);
        ++done["terminate"];
      }
    } else if (op < 80) {  // rename a file here, or make it read-only and writable again
      std::vector<std::string> here;
      for (const auto& [p, f] : model.files) {
        const std::size_t slash = p.rfind('/');
        // The shortest path, "/A.0", has four characters, so size() - 4 cannot wrap below zero.
        if (p.substr(0, slash) == model.cwd && p.substr(p.size() - 4) != ".100") here.push_back(p.substr(slash + 1));
      }
      // Leaving with continue skips the countdown at the bottom of the loop, so a step that did
      // nothing does not bring the next pass closer.
      if (here.empty()) continue;
      const std::string leaf = pick(here);
      const std::string name = leaf.substr(0, leaf.find('.'));
      const int ext = std::stoi(leaf.substr(leaf.find('.') + 1));
      const std::string path = model.cwd + "/" + leaf;
      const std::string to = pick(names);
      // The new name may equal the old one; the target then exists in the model, and the rename is
      // expected to be refused like any other clash.
      const std::string target = model.cwd + "/" + to + "." + std::to_string(ext);
      if (random() % 2 == 0) {
        const short r = Rename(name, ext, to, ext);
        if (!model.files.count(path)) {
          ASSERT_EQ(r, VESK_FS_NOT_FOUND) << "step " << step << " mv " << path;
        } else if (model.files.count(target)) {
          ASSERT_EQ(r, VESK_FS_EXISTS) << "step " << step << " mv " << path << " " << target;
        } else {
          ASSERT_EQ(r, VESK_OK) << "step " << step << " mv " << path << " " << target;
          model.files[target] = model.files[path];
          model.files.erase(path);
          ++done["mv"];
        }
      } else if (model.files.count(path)) {
        // The file ends writable and undeleted, so the model does not change.
        ASSERT_EQ(SetAttribute(name, ext, 1), VESK_OK) << "step " << step << " attr " << path;
        ASSERT_EQ(Remove(name, ext), VESK_FS_READ_ONLY) << "step " << step;
        ASSERT_EQ(SetAttribute(name, ext, 0), VESK_OK) << "step " << step << " attr " << path;
        ++done["attr"];
      }
    } else if (op < 85) {  // a directory in the root, or an empty one removed
      // Directories are made and removed only from the root, which keeps the tree one level deep
      // and means the current directory is never the one removed.
      if (!model.cwd.empty()) continue;
      if (random() % 3 == 0 && model.directories.count("/" + name)) {
        const std::string path = "/" + name;
        const std::string prefix = path + "/";
        bool empty = true;
        // rfind with position 0 tests whether the path starts with the prefix. The trailing slash
        // matters: the root file "/A.0" must not count as content of the directory "/A".
        for (const auto& [p, f] : model.files) empty = empty && p.rfind(prefix, 0) != 0;
        const short r = RemoveDir(name);
        ASSERT_EQ(r, empty ? VESK_OK : VESK_FS_NOT_EMPTY) << "step " << step << " rmdir " << path;
        if (empty) {
          model.directories.erase(path);
          ++done["rmdir"];
        }
        continue;
      }
      const std::string path = "/" + name;
      const short r = MakeDir(name);
      if (model.directories.count(path)) {
        ASSERT_EQ(r, VESK_FS_EXISTS) << "step " << step;
      } else if (r != VESK_FS_FULL) {
        ASSERT_EQ(r, VESK_OK) << "step " << step << " mkdir " << path;
        model.directories.insert(path);
        ++done["mkdir"];
      }
    } else if (op < 92) {  // change directory: root, or a directory of the root
      if (random() % 2 == 0 || model.directories.empty()) {
        ASSERT_EQ(ChangeDir({}), VESK_OK);
        model.cwd.clear();
      } else {
        const std::string path = pick(std::vector<std::string>(model.directories.begin(), model.directories.end()));
        // The path is given without its leading slash and is expected to be found from the root,
        // even when another directory is current.
        ASSERT_EQ(ChangeDir({path.substr(1)}), VESK_OK) << "step " << step << " cd " << path;
        model.cwd = path;
      }
    } else {  // read a file back in the job's view
      if (model.files.empty()) continue;
      // The pick covers all directories, and a file outside the current one is skipped. The
      // references point into the map, which this branch does not change.
      const auto& [path, contents] = *std::next(model.files.begin(), static_cast<long>(random() % model.files.size()));
      const std::size_t slash = path.rfind('/');
      if (path.substr(0, slash) != model.cwd) continue;
      const std::string leaf = path.substr(slash + 1);
      Octets back;
      // For an add file the expected size includes the 0xFF fill, as the model stores it.
      ASSERT_EQ(Get(leaf.substr(0, leaf.find('.')), std::stoi(leaf.substr(leaf.find('.') + 1)), &back),
                static_cast<short>(contents.size()))
          << "step " << step << " get " << path;
      ASSERT_EQ(back, contents) << "step " << step << " get " << path;
    }
    if (--untilPass == 0) {
      if (!ProgramAndCheck(step)) break;
      // Writes need an open job, so a new one is opened as soon as the last has been programmed.
      ASSERT_EQ(Job(), VESK_OK);
      // Two to six counted operations share the next job, so changes to the same pages can meet in
      // one pass.
      untilPass = 2 + static_cast<int>(random() % 5);
    }
  }
  // The loop also ends when a check in ProgramAndCheck fails; stopping here keeps the totals below
  // from adding misleading failures.
  ASSERT_FALSE(HasFailure());
  RecordProperty("passes", passes);
  std::printf("%s: %d program passes checked\n", GetParam().family.label, passes);
  EXPECT_GE(passes, 5);
  // A kind that never succeeded reads as 0 and fails. Directory removal is left out, so a run
  // without one still passes.
  for (const char* kind : {"put", "rm", "append", "terminate", "mkdir", "mv", "attr"}) {
    EXPECT_GE(done[kind], 1) << kind;
  }
}

// The step counts are upper limits, since a full device ends a run earlier.
INSTANTIATE_TEST_SUITE_P(Devices, EpromRandomOperations,
                         ::testing::Values(EpromRandomCase{kEprom64, 7, 400}, EpromRandomCase{kEprom64, 8, 400},
                                           EpromRandomCase{kEprom256, 9, 3000}, EpromRandomCase{kEprom256, 10, 3000}),
                         [](const auto& info) {
                           // Test names must be unique within the suite; the seeds differ, so two
                           // cases on one family stay apart.
                           return std::string(info.param.family.label) + "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace vesk::testing
