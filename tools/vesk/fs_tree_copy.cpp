/*
 * Copies whole trees in both directions. PutTree first lets TreePlanner walk the local folder into
 * a TreePlan, file contents included, and stops with the collected refusals if there are any; then
 * it makes the directories and writes the files from that plan. GetTree has no plan: TreeReader
 * walks the device and writes local files as it goes. Both run their steps through a PathBatch,
 * which tracks the outcome by path, and call ThrowIfFailed last, after the summary. The device
 * works in one current directory, so both enter a directory before they handle its files.
 */
#include "fs_tree_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <system_error>

#include "extension_rules.h"
#include "fs_batch.h"
#include "fs_device.h"
#include "fs_file_writing.h"
#include "fs_paths.h"
#include "local_files.h"
#include "output_format.h"
#include "program_job.h"
#include "tool_failure.h"

namespace vesk::tool {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDeepestDirectory = 10;

struct PlannedFile {
  fs::path local;
  FsPath device;
  std::vector<std::uint8_t> data;
};

// What PutTree will do, complete before the first write. A single entry in refusals stops the
// whole copy.
struct TreePlan {
  std::vector<std::vector<FsName>> directories;  // in the order they are made
  std::vector<PlannedFile> files;
  std::vector<std::string> refusals;
};

// The device path of a local name below `parent`, or nothing (with the reason).
std::optional<FsPath> MapName(const std::string& parent, const std::string& name, bool folder, int memoryKind,
                              std::string& reason) {
  const std::size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  if (stem.empty() || stem.size() > 4) {
    reason = "a device name has 1 to 4 characters before the extension";
    return std::nullopt;
  }
  if (folder && dot != std::string::npos) {
    reason = "a directory is named without an extension";
    return std::nullopt;
  }
  if (!folder && dot == std::string::npos) {
    reason = "a file needs an extension (NAME.EXT, as NOTE.0)";
    return std::nullopt;
  }
  // A ToolFailure from the parser becomes the reason here instead of ending the walk, so the user
  // sees the unfit names together.
  try {
    FsPath path = folder ? ParseDirectoryPath(parent + "/" + name) : ParseFilePath(parent + "/" + name);
    if (!folder) {
      reason = ExtensionRefusalOn(*path.leafExtension, memoryKind);
      if (!reason.empty()) return std::nullopt;
    }
    return path;
  } catch (const ToolFailure& failure) {
    reason = failure.what();
    return std::nullopt;
  }
}

// Walks a local tree depth first and fills the plan, which it holds by reference and which must
// outlive it. A problem with one name becomes a refusal, and the walk goes on with its siblings.
class TreePlanner {
 public:
  TreePlanner(int memoryKind, TreePlan& plan) : memoryKind_(memoryKind), plan_(plan) {}

  void Folder(const fs::path& local, const FsPath& device, std::size_t depth) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(local, error);
    // Recursion through links ends here: a canonical path enters visited_ once, so a link to a
    // parent folder is stopped when it arrives there again.
    if (!visited_.insert(canonical.string()).second) {
      plan_.refusals.push_back(local.string() + ": a symbolic link leads back into the tree (a loop)");
      return;
    }
    std::vector<FsName> directories = device.directories;
    if (device.leafName) directories.push_back(*device.leafName);
    // directories counts from the device's root and depth from the local folder: below the target
    // /A/B, a folder 8 levels down still fits, one 9 levels down does not.
    if (depth > kDeepestDirectory || directories.size() > kDeepestDirectory) {
      plan_.refusals.push_back(local.string() + ": deeper than the 10 levels of directories a device holds");
      return;
    }
    // JoinPath gives "/" for the root, and MapName adds a slash of its own; "//NAME" would be
    // refused for its empty element.
    const std::string parent = directories.empty() ? "" : JoinPath(directories);
    std::map<std::string, std::string> taken;  // device name -> local name
    std::vector<fs::directory_entry> entries;
    // The error-code forms keep a listing error from throwing; a listing that breaks off is
    // refused as a whole, not planned in part.
    for (fs::directory_iterator it(local, error), end; !error && it != end; it.increment(error)) entries.push_back(*it);
    if (error) {
      plan_.refusals.push_back(local.string() + ": " + error.message());
      return;
    }
    // The order of directory_iterator is unspecified, so sorting makes the plan repeatable, and
    // with it the choice of which of two clashing names is refused.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
      const std::string name = entry.path().filename().string();
      // status() follows a link to its target, so a link to a file or folder counts as that, and a
      // broken one gets a status for which exists() is false.
      const fs::file_status status = fs::status(entry.path(), error);
      const bool folder = fs::is_directory(status);
      if (!folder && !fs::is_regular_file(status)) {
        plan_.refusals.push_back(entry.path().string() + (fs::exists(status) ? ": neither a regular file nor a folder"
                                                                            : ": a symbolic link to nothing"));
        continue;
      }
      std::string reason;
      const std::optional<FsPath> mapped = MapName(parent, name, folder, memoryKind_, reason);
      if (!mapped) {
        plan_.refusals.push_back(entry.path().string() + ": does not map to a device name: " + reason);
        continue;
      }
      // "NOTE.0" and "note.0" both map to /NOTE.0: the one sorted first keeps the name, the other
      // is refused with a message that names the first.
      const auto [at, fresh] = taken.emplace(mapped->text, name);
      if (!fresh) {
        plan_.refusals.push_back(entry.path().string() + ": maps to " + mapped->text + " as " + at->second +
                                 " does");
        continue;
      }
      if (folder) {
        std::vector<FsName> child = directories;
        child.push_back(*mapped->leafName);
        // A directory is planned before its content is visited, so parents are made before their
        // children.
        plan_.directories.push_back(child);
        Folder(entry.path(), *mapped, depth + 1);
      } else {
        // Reading here, not while copying, turns an unreadable file into a refusal before the
        // device is written. The cost is that the content of the whole tree is held in memory.
        try {
          plan_.files.push_back({entry.path(), *mapped, ReadLocalFileForDevice(entry.path().string(), kLargestFileBytes)});
        } catch (const ToolFailure& failure) {
          plan_.refusals.push_back(failure.what());
        }
      }
    }
  }

 private:
  int memoryKind_;
  TreePlan& plan_;
  std::set<std::string> visited_;
};

std::string Joined(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : separator) + items[i];
  return text;
}

}  // namespace

void PutTree(const DeviceOptions& device, const std::string& localFolder, const std::string& devicePath, bool force) {
  const FsPath target = ParseDirectoryPath(devicePath);
  std::error_code error;
  if (!fs::is_directory(localFolder, error)) {
    throw ToolFailure("cannot read " + localFolder + ": " +
                      (fs::exists(localFolder, error) ? std::string("put -r copies a folder, and it is none")
                                                      : std::string(std::strerror(ENOENT))));
  }
  // The device is opened before the planning because the extension rules depend on its memory
  // kind.
  FsDevice fsd(device);
  TreePlan plan;
  TreePlanner(fsd.device().family.memoryKind, plan).Folder(localFolder, target, 0);
  if (!plan.refusals.empty()) {
    throw ToolFailure("put -r copies nothing: " + std::to_string(plan.refusals.size()) + " local " +
                      (plan.refusals.size() == 1 ? "name does" : "names do") + " not fit the device:\n  " +
                      Joined(plan.refusals, "\n  "));
  }
  std::vector<FsName> root = target.directories;
  if (target.leafName) root.push_back(*target.leafName);
  // The job begins after the refusals are ruled out, so a refused tree does not start one.
  WriteJob job(fsd);
  PathBatch batch(false);
  if (!root.empty()) batch.Run(JoinPath(root), [&] { MakeDirectory(fsd, root, true); });
  for (const std::vector<FsName>& directory : plan.directories) {
    batch.Run(JoinPath(directory), [&] { MakeDirectory(fsd, directory, true); });
  }
  std::size_t bytes = 0;
  std::size_t files = 0;
  for (const PlannedFile& file : plan.files) {
    const bool copied = batch.Run(file.device.text, [&] {
      // Files come in the order of the walk, which can leave a directory and return to it: /A.0,
      // /B/C.1, /D.0. So each one enters its own directory again.
      fsd.Enter(file.device.directories, file.device.text);
      if (force) {
        ReplaceFile(fsd, file.device, file.data);
      } else {
        WriteNewFile(fsd, file.device, file.data);
      }
    });
    // Directories pass through the batch as well, so files are counted here and not taken from its
    // list of done paths.
    if (copied) {
      bytes += file.data.size();
      ++files;
    }
  }
  const bool reported = job.Finish(device.json);
  // A summary of nothing done would only stand beside the failure that says why.
  if (reported && (files > 0 || batch.failed().empty())) {
    if (device.json) {
      WriteJson(std::cout, DeviceDocument(fsd.device(), {{"local", localFolder}, {"path", JoinPath(root)},
                            {"copied", batch.done()}, {"not_copied", batch.skipped()}, {"bytes", bytes}}));
    } else {
      std::cout << "copied " << files << (files == 1 ? " file" : " files") << " (" << bytes << " bytes) from "
                << localFolder << " to " << JoinPath(root) << " on " << fsd.Name() << '\n';
    }
  }
  batch.ThrowIfFailed();
}

namespace {

// Walks a device directory depth first and copies as it goes. files and bytes grow after a file
// has been written, so a failed one adds nothing; GetTree reads them afterwards.
class TreeReader {
 public:
  TreeReader(FsDevice& device, PathBatch& batch) : device_(device), batch_(batch) {}

  // directories is one vector shared by the whole recursion: each level appends a name before it
  // descends and removes it on return, so it again names the directory being listed.
  void Directory(std::vector<FsName>& directories, const fs::path& local) {
    const std::string text = JoinPath(directories);
    // Without its local folder a directory is left out with all below it.
    if (!batch_.Run(text, [&] { MakeLocalFolder(local); })) return;
    device_.Enter(directories, text);
    for (const ListedEntry& entry : device_.List()) {
      if (entry.IsDirectory()) {
        directories.push_back(entry.name);
        Directory(directories, local / NameText(entry.name.data()));
        directories.pop_back();
        // The call above can leave the device in a deeper directory, and ReadFile is given no
        // directory, so the files that follow need this one entered again.
        device_.Enter(directories, text);
        continue;
      }
      const std::string name = EntryText(entry.name.data(), entry.extension);
      const std::string path = (directories.empty() ? std::string() : text) + "/" + name;
      batch_.Run(path, [&] {
        const std::vector<std::uint8_t> data = device_.ReadFile(entry.name, entry.extension, path);
        WriteLocalFile((local / name).string(), data, name);
        bytes += data.size();
        ++files;
      });
    }
  }

  std::size_t files = 0;
  std::size_t bytes = 0;

 private:
  static void MakeLocalFolder(const fs::path& local) {
    std::error_code error;
    if (fs::is_directory(local, error)) return;
    if (fs::exists(local, error)) throw ToolFailure("cannot write " + local.string() + ": it is a file, not a folder");
    fs::create_directories(local, error);
    if (error) throw ToolFailure("cannot make the folder " + local.string() + ": " + error.message());
  }

  FsDevice& device_;
  PathBatch& batch_;
};

}  // namespace

void GetTree(const DeviceOptions& device, const std::vector<std::string>& devicePaths, const std::string& localFolder,
             bool keepGoing) {
  if (devicePaths.size() != 1) throw UsageFailure("vesk get -r copies one directory: PATH LOCAL");
  const FsPath source = ParseDirectoryPath(devicePaths.front());
  FsDevice fsd(device);
  std::vector<FsName> directories = source.directories;
  if (source.leafName) directories.push_back(*source.leafName);
  // A source that cannot be entered fails here, before Directory makes the local folder, so a
  // mistyped path leaves no empty folder behind.
  fsd.Enter(directories, source.text);
  PathBatch batch(keepGoing);
  TreeReader reader(fsd, batch);
  reader.Directory(directories, localFolder);
  // An empty directory without a failure is still reported, as "copied 0 files (0 bytes)".
  if (reader.files == 0 && !batch.failed().empty()) {
    // nothing to report beside the failure
  } else if (device.json) {
    WriteJson(std::cout, DeviceDocument(fsd.device(), {{"path", JoinPath(directories)}, {"local", localFolder},
                          {"files", reader.files}, {"bytes", reader.bytes}, {"failed", batch.failed()}}));
  } else {
    std::cout << "copied " << reader.files << (reader.files == 1 ? " file" : " files") << " (" << reader.bytes
              << " bytes) from " << JoinPath(directories) << " to " << localFolder << '\n';
  }
  batch.ThrowIfFailed();
}

std::string PutFooterText() {
  return "\nput --force replaces a file that exists: on EPROM the delete and the write in one program job; on a "
         "rewritable device the new content is written first as ~Vnn.EXT beside the old file, which is then removed "
         "and the copy renamed (a failed write keeps the old file).\n"
         "put -r LOCAL /DIR copies the folder's content into /DIR (made when missing). A local file NAME.EXT maps to "
         "the device file NAME.EXT and a folder NAME to the directory NAME: NAME has 1 to 4 characters of A-Z, 0-9, "
         "space and !#$%&'-@^_`{}~, EXT an extension the device takes. A tree with a name that does not map is "
         "refused whole, before anything is written.";
}

std::string GetFooterText() {
  return "A folder as LOCAL receives each file under its own name. get -r /DIR LOCAL copies the directory's content "
         "into the folder LOCAL (made when missing): files as NAME.EXT, directories as folders NAME.";
}

}  // namespace vesk::tool
