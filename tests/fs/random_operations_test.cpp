// A long, seeded random sequence of file operations on devices of 16, 64 and 256
// pages, checked after every step against a small model of the file system kept here
// (names, contents, attributes, directories) and against the device image itself:
// every packet's CRC good, every page in use reached exactly once, every reached page
// in use, nothing leaked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

#include "fs/fs_fixture.h"

namespace vesk::testing {
namespace {

// The attribute is 0 or 1 here, and at 1 the model expects a delete to be refused as read-only.
struct ModelFile {
  Octets contents;
  int attribute = 0;
};

// Holds what the device should contain. A step changes it only after the library's return code has
// been checked, so a refused call leaves it as it was.
struct Model {
  std::map<std::string, ModelFile> files;   // full path "/D1/NAME.EXT"
  std::map<std::string, int> directories;   // full path -> attribute
  std::vector<std::string> cwd;             // directory names from the root

  // The root gives an empty string, not "/", so callers can add "/" and a name at any depth:
  // "/A.0" in the root, "/D1/A.0" one level down.
  std::string Dir() const {
    std::string path;
    for (const auto& d : cwd) path += "/" + d;
    return path;
  }
  std::string FilePath(const std::string& name, int ext) const { return Dir() + "/" + name + "." + std::to_string(ext); }
  std::string DirPath(const std::string& name) const { return Dir() + "/" + name; }
  // The slash at the end of the prefix keeps the directory from matching its own entry. Anything
  // deeper counts as well, so a directory that holds just an empty subdirectory is not empty.
  bool DirectoryEmpty(const std::string& path) const {
    const std::string prefix = path + "/";
    for (const auto& [p, f] : files) if (p.rfind(prefix, 0) == 0) return false;
    for (const auto& [p, a] : directories) if (p.rfind(prefix, 0) == 0) return false;
    return true;
  }
  // The working directory goes too, since after a format the following steps are expected to act
  // on the root.
  void Clear() {
    files.clear();
    directories.clear();
    cwd.clear();
  }
};

struct RandomCase {
  FsFamily family;
  unsigned seed;
  int steps;
};

class RandomOperations : public FileSystemTest, public ::testing::WithParamInterface<RandomCase> {
 protected:
  // Reads the whole state back from the device image and compares it as complete maps, so an extra
  // entry fails just as a missing or altered one does. An ASSERT here leaves only this helper, so
  // the caller has to test for a fatal failure itself.
  void CheckAgainstModel(int step, const std::string& what) {
    const ImageState state = State();
    ASSERT_TRUE(state.valid) << "step " << step << " (" << what << "): " << state.problem;
    ASSERT_EQ(state.leaked(), 0) << "step " << step << " (" << what << ")";
    std::map<std::string, Octets> files;
    std::map<std::string, int> attributes;
    for (const auto& [p, f] : model.files) {
      files[p] = f.contents;
      // Files and directories share one attribute map. Their keys cannot collide, because a file
      // path ends in a dot and its extension and the directory names used here have no dot.
      attributes[p] = f.attribute;
    }
    std::set<std::string> directories;
    for (const auto& [p, a] : model.directories) {
      directories.insert(p);
      attributes[p] = a;
    }
    ASSERT_EQ(state.files, files) << "step " << step << " (" << what << ")";
    ASSERT_EQ(state.directories, directories) << "step " << step << " (" << what << ")";
    ASSERT_EQ(state.attributes, attributes) << "step " << step << " (" << what << ")";
  }

  // Counts from the current image, so it has to be called before an operation to learn what room
  // that operation had.
  int FreePages() { return family.pages - static_cast<int>(State().inUse.size()); }

  Model model;
};

TEST_P(RandomOperations, KeepTheDeviceConsistentWithTheModel) {
  Use(GetParam().family);
  ASSERT_EQ(Format(), VESK_OK);
  // The standard fixes the output of mt19937, and the draws below are reduced with a plain modulo,
  // so a seed gives the same draws everywhere. Adding, removing or reordering a draw changes every
  // step after it.
  std::mt19937 random(GetParam().seed);
  // "log" is in lower case on purpose: the library is called with it as it stands, while the model
  // expects the name in upper case.
  const std::vector<std::string> names = {"A", "B", "log", "X1", "DATA", "Z"};
  const std::vector<std::string> dirNames = {"D1", "SUB", "TMP"};
  auto pick = [&](const auto& v) { return v[random() % v.size()]; };
  // A third of the device at most, capped at 600 bytes: 16 pages give 149, 64 give 597 and 256
  // reach the cap. Several files can then fit before the device is full.
  const int maxLength = std::min(GetParam().family.pages * 28 / 3, 600);
  std::map<std::string, int> done;

  for (int step = 0; step < GetParam().steps; ++step) {
    const int op = static_cast<int>(random() % 100);
    std::string what;
    if (op < 30) {  // create and write
      const std::string name = pick(names);
      const int ext = static_cast<int>(random() % 3);
      const int length = static_cast<int>(random() % static_cast<unsigned>(maxLength + 1));
      const Octets data = Pattern(length, static_cast<int>(random() % 200));
      std::string upper = name;
      std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
      const std::string path = model.FilePath(upper, ext);
      const int free = FreePages();
      const short r = Put(name, ext, data);
      what = "put " + path + " " + std::to_string(length) + " -> " + std::to_string(r);
      // An existing name must be refused whatever the length, and the closing check proves that
      // the old contents survived.
      if (model.files.count(path)) {
        ASSERT_EQ(r, VESK_FS_EXISTS) << what;
      } else if (r == VESK_FS_FULL) {
        // A file takes at least one page, even when empty: 0 and 28 bytes need 1, 29 bytes need 2.
        // The extra page in the check allows for the directory growing, so a 60-byte file (3
        // pages) may be refused with 3 pages free but not with 4.
        const int needed = std::max(1, (length + 27) / 28);
        ASSERT_GT(needed + 1, free) << what << ": refused with room left";
      } else {
        ASSERT_EQ(r, length) << what;
        model.files[path] = {data, 0};
        ++done["put"];
      }
    } else if (op < 45) {  // read
      // Nothing to read: the step is spent without a check, as the device has not changed.
      if (model.files.empty()) continue;
      const std::string dir = model.Dir();
      std::vector<std::string> here;
      for (const auto& [p, f] : model.files) {
        // Keeps only files directly in the working directory. In "/D1", the path "/D1/SUB/A.0" has
        // another slash after the prefix and is left out.
        if (p.rfind(dir + "/", 0) == 0 && p.find('/', dir.size() + 1) == std::string::npos) here.push_back(p);
      }
      if (here.empty()) continue;
      const std::string path = pick(here);
      // The leaf is split at its dot, so "DATA.2" becomes name "DATA" and extension 2.
      const std::string leaf = path.substr(dir.size() + 1);
      const std::string name = leaf.substr(0, leaf.find('.'));
      const int ext = std::stoi(leaf.substr(leaf.find('.') + 1));
      Octets back;
      what = "get " + path;
      ASSERT_EQ(Get(name, ext, &back), static_cast<short>(model.files[path].contents.size())) << what;
      ASSERT_EQ(back, model.files[path].contents) << what;
    } else if (op < 58) {  // delete
      const std::string name = pick(names);
      const int ext = static_cast<int>(random() % 3);
      std::string upper = name;
      std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
      const std::string path = model.FilePath(upper, ext);
      const short r = Remove(name, ext);
      what = "rm " + path + " -> " + std::to_string(r);
      if (!model.files.count(path)) {
        // A missing file is tested first, which also keeps the operator[] lookups below from
        // adding an entry to the model.
        ASSERT_EQ(r, VESK_FS_NOT_FOUND) << what;
      } else if (model.files[path].attribute == 1) {
        ASSERT_EQ(r, VESK_FS_READ_ONLY) << what;
      } else {
        ASSERT_EQ(r, VESK_OK) << what;
        model.files.erase(path);
        ++done["rm"];
      }
    } else if (op < 66) {  // mkdir
      const std::string name = pick(dirNames);
      const std::string path = model.DirPath(name);
      const int free = FreePages();
      const short r = MakeDir(name);
      what = "mkdir " + path + " -> " + std::to_string(r);
      if (model.directories.count(path)) {
        // At depth 10 the model can hold no child directory, so this case and the depth limit
        // never compete.
        ASSERT_EQ(r, VESK_FS_EXISTS) << what;
      } else if (model.cwd.size() == 10) {
        ASSERT_EQ(r, VESK_FS_TOO_DEEP) << what;
      } else if (r == VESK_FS_FULL) {
        // With three or more pages free, a new directory must not be refused for want of room.
        ASSERT_LE(free, 2) << what;
      } else {
        ASSERT_EQ(r, VESK_OK) << what;
        model.directories[path] = 0;
        ++done["mkdir"];
      }
    } else if (op < 72) {  // rmdir
      // The target is always a child of the working directory, so no directory on the current path
      // can be removed.
      const std::string name = pick(dirNames);
      const std::string path = model.DirPath(name);
      const short r = RemoveDir(name);
      what = "rmdir " + path + " -> " + std::to_string(r);
      if (!model.directories.count(path)) {
        ASSERT_EQ(r, VESK_FS_NOT_FOUND) << what;
      } else if (!model.DirectoryEmpty(path)) {
        ASSERT_EQ(r, VESK_FS_NOT_EMPTY) << what;
      } else {
        ASSERT_EQ(r, VESK_OK) << what;
        model.directories.erase(path);
        ++done["rmdir"];
      }
    } else if (op < 80) {  // rename
      const std::string from = pick(names);
      const int fromExt = static_cast<int>(random() % 3);
      const std::string to = pick(names);
      const int toExt = static_cast<int>(random() % 3);
      std::string upperFrom = from, upperTo = to;
      std::transform(upperFrom.begin(), upperFrom.end(), upperFrom.begin(), ::toupper);
      std::transform(upperTo.begin(), upperTo.end(), upperTo.begin(), ::toupper);
      const std::string source = model.FilePath(upperFrom, fromExt);
      const std::string target = model.FilePath(upperTo, toExt);
      const short r = Rename(from, fromExt, to, toExt);
      what = "mv " + source + " " + target + " -> " + std::to_string(r);
      // The order matters when both conditions hold: a missing source wins over an existing
      // target. Renaming an existing file to its own name ends in the second case and must report
      // that it exists.
      if (!model.files.count(source)) {
        ASSERT_EQ(r, VESK_FS_NOT_FOUND) << what;
      } else if (model.files.count(target)) {
        ASSERT_EQ(r, VESK_FS_EXISTS) << what;
      } else {
        ASSERT_EQ(r, VESK_OK) << what;
        // Copies the attribute along with the contents, so a read-only file can be renamed and
        // stays read-only.
        model.files[target] = model.files[source];
        model.files.erase(source);
        ++done["mv"];
      }
    } else if (op < 86) {  // attribute
      const bool onDirectory = random() % 4 == 0;
      const int value = static_cast<int>(random() % 2);
      if (onDirectory) {
        const std::string name = pick(dirNames);
        const std::string path = model.DirPath(name);
        // Extension 127 addresses a directory. Its flag is passed as 0 or 2, while the image state
        // reports it as 0 or 1, which is what the model stores.
        const short r = SetAttribute(name, 127, value * 2);
        what = "attr dir " + path + " -> " + std::to_string(r);
        if (!model.directories.count(path)) {
          ASSERT_EQ(r, VESK_FS_NOT_FOUND) << what;
        } else {
          ASSERT_EQ(r, VESK_OK) << what;
          model.directories[path] = value;
        }
      } else {
        const std::string name = pick(names);
        const int ext = static_cast<int>(random() % 3);
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        const std::string path = model.FilePath(upper, ext);
        const short r = SetAttribute(name, ext, value);
        what = "attr " + path + " -> " + std::to_string(r);
        if (!model.files.count(path)) {
          ASSERT_EQ(r, VESK_FS_NOT_FOUND) << what;
        } else {
          ASSERT_EQ(r, VESK_OK) << what;
          model.files[path].attribute = value;
        }
      }
    } else if (op < 98) {  // change directory: into a child, or up
      // The draw comes first and is used up even in the root, where the step then always tries a
      // child.
      if (random() % 3 == 0 && !model.cwd.empty()) {
        what = "cd ..";
        ASSERT_EQ(ChangeDir({".."}, true), VESK_OK) << what;
        model.cwd.pop_back();
      } else {
        const std::string name = pick(dirNames);
        const std::string path = model.DirPath(name);
        const short r = ChangeDir({name}, true);
        what = "cd " + path + " -> " + std::to_string(r);
        if (model.directories.count(path)) {
          ASSERT_EQ(r, VESK_OK) << what;
          model.cwd.push_back(name);
          ++done["cd"];
        } else {
          // The model's path stays put, so if the library had moved in spite of the error, later
          // steps would disagree with the model.
          ASSERT_EQ(r, VESK_FS_PATH_NOT_FOUND) << what;
        }
      }
    } else {
      what = "format";
      ASSERT_EQ(Format(), VESK_OK);
      model.Clear();
    }
    CheckAgainstModel(step, what);
    // Stops at the first mismatch, as later steps would only repeat it with a model that no longer
    // fits.
    if (HasFatalFailure()) return;
  }
  // The sequence must have exercised the operations, not only their refusals.
  for (const char* kind : {"put", "rm", "mkdir", "rmdir", "mv", "cd"}) {
    // A kind that never succeeded has no entry, and operator[] then yields 0, which fails as it
    // should.
    EXPECT_GE(done[kind], 2) << kind;
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, RandomOperations,
                         ::testing::Values(RandomCase{kNvram16, 11, 1500}, RandomCase{kNvram16, 12, 1500},
                                           RandomCase{kNvram64, 21, 1500}, RandomCase{kNvram256, 31, 1500},
                                           RandomCase{kErased, 41, 1000}, RandomCase{kEeprom, 51, 1000}),
                         [](const auto& info) {
                           // The seed is part of the name because gtest needs unique names and one
                           // family appears twice.
                           return std::string(info.param.family.label) + "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace vesk::testing
