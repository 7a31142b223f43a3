// Directory commands on a device's file system: vesk format, ls, tree, mkdir, rmdir
// and df. Each takes --rom or --family (else the first device with rewritable
// memory) and --json.
#include <iomanip>
#include <iostream>
#include <memory>

#include "commands.h"
#include "device_map.h"
#include "fs_batch.h"
#include "fs_device.h"
#include "fs_file_writing.h"
#include "fs_globs.h"
#include "output_format.h"
#include "program_job.h"
#include "result_codes.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// The path starts as the root, so commands without a PATH argument, and ls without one given, work
// from there.
struct DirectoryOptions {
  DeviceOptions device;
  std::string path = "/";
};

// For a file this opens it to get its length, so the directory that holds the entry must be the
// current one when this is called.
nlohmann::json EntryJson(FsDevice& fs, const ListedEntry& e) {
  nlohmann::json j{{"name", NameText(e.name.data())}, {"start_page", e.startPage}, {"read_only", e.attribute != 0}};
  if (e.IsDirectory()) {
    j["type"] = "directory";
  } else {
    j["type"] = "file";
    j["extension"] = e.extension;
    j["pages"] = e.pageCount;
    j["bytes"] = fs.FileLength(e.name, e.extension);
  }
  return j;
}

void RunFormat(const DirectoryOptions& options) {
  FsDevice fs(options.device);
  WriteJob job(fs);
  fs.Check(LkFormat(fs.handle(), fs.stateBuffer()), "formatting");
  // Success is printed only after the job has finished, and nothing is printed when Finish returns
  // false.
  if (!job.Finish(options.device.json)) return;
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"formatted", true}, {"pages", fs.device().family.pageCount}}));
    return;
  }
  std::cout << "formatted " << fs.Name() << ": " << fs.device().family.pageCount << " pages\n";
}

void RunList(const DirectoryOptions& options) {
  // Parsed before the device is opened, so a malformed path fails without a session.
  const FsPath path = ParseDirectoryPath(options.path);
  std::vector<FsName> directories = path.directories;
  // The last element of the path is a directory here too, so it joins the list to enter. The root
  // has no leaf and leaves the list empty.
  if (path.leafName) directories.push_back(*path.leafName);
  FsDevice fs(options.device);
  fs.Enter(directories, path.text);
  const std::vector<ListedEntry> entries = fs.List();
  if (options.device.json) {
    nlohmann::json list = nlohmann::json::array();
    // Nothing changes directory between Enter and this loop, which EntryJson relies on for the
    // file lengths.
    for (const ListedEntry& e : entries) list.push_back(EntryJson(fs, e));
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"path", JoinPath(directories)}, {"entries", list}}));
    return;
  }
  for (const ListedEntry& e : entries) {
    const std::string attribute = e.attribute != 0 ? "r" : "-";
    if (e.IsDirectory()) {
      // The directory line leaves the pages column blank at the same width, 7, so the attribute
      // lines up with that of the files.
      std::cout << std::left << std::setw(10) << (NameText(e.name.data()) + "/") << std::right << std::setw(8) << "dir"
                << std::setw(7) << "" << "  " << attribute << '\n';
    } else {
      std::cout << std::left << std::setw(10) << EntryText(e.name.data(), e.extension) << std::right << std::setw(8)
                << fs.FileLength(e.name, e.extension) << std::setw(7)
                << (std::to_string(e.pageCount) + (e.pageCount == 1 ? "pg" : "pgs")) << "  " << attribute << '\n';
    }
  }
  std::cout << entries.size() << (entries.size() == 1 ? " entry" : " entries") << " in " << JoinPath(directories)
            << " on " << fs.Name() << '\n';
}

// The vector serves as one stack for the whole walk: each level pushes a name, descends and pops
// it again, so the caller gets it back unchanged. A directory loop on the device ends when Enter
// refuses the eleventh level.
nlohmann::json TreeJson(FsDevice& fs, std::vector<FsName>& directories) {
  fs.Enter(directories, JoinPath(directories));
  nlohmann::json list = nlohmann::json::array();
  for (const ListedEntry& e : fs.List()) {
    nlohmann::json j = EntryJson(fs, e);
    if (e.IsDirectory()) {
      directories.push_back(e.name);
      j["entries"] = TreeJson(fs, directories);
      directories.pop_back();
      // The descent left a deeper directory current. Without going back, the next file of this
      // level would be looked up in the wrong directory.
      fs.Enter(directories, JoinPath(directories));
    }
    list.push_back(j);
  }
  return list;
}

// Recurses over the finished JSON and does not touch the device. Below the last entry the indent
// grows by blanks, below others by a bar, so that a line runs down only where more siblings
// follow.
void PrintTree(const nlohmann::json& entries, const std::string& indent) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const nlohmann::json& e = entries[i];
    const bool last = i + 1 == entries.size();
    std::cout << indent << (last ? "`-- " : "|-- ") << e["name"].get<std::string>();
    if (e["type"] == "directory") {
      std::cout << "/\n";
      PrintTree(e["entries"], indent + (last ? "    " : "|   "));
    } else {
      std::cout << "." << e["extension"].get<int>() << "  (" << e["bytes"].get<int>() << " bytes)\n";
    }
  }
}

void RunTree(const DirectoryOptions& options) {
  FsDevice fs(options.device);
  std::vector<FsName> root;
  // The whole tree is read before the first line is printed, so a failure on the way leaves no
  // partial tree on the output.
  const nlohmann::json tree = TreeJson(fs, root);
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"entries", tree}}));
    return;
  }
  std::cout << "/\n";
  PrintTree(tree, "");
}

struct DirectoriesOptions {
  DeviceOptions device;
  std::vector<std::string> paths;
  bool parents = false;
  bool keepGoing = false;
};

// Serves mkdir and rmdir. Path syntax is checked before the device is opened, and globs and the
// root are refused for all paths before the write job starts, so a bad argument late in the list
// does not leave the earlier ones already made or removed.
void RunDirectories(const DirectoriesOptions& options, short operation) {
  const bool making = operation == VESK_DIRECTORY_MAKE;
  CheckPathSyntax(options.paths, EntryKind::Directory);
  FsDevice fs(options.device);
  // Globs name what exists: directories to remove (a new directory has no name to match).
  if (making) {
    for (const std::string& p : options.paths) {
      if (HasGlob(p)) throw UsageFailure("\"" + p + "\": vesk mkdir takes no globs");
    }
  }
  const std::vector<FsPath> paths = ExpandPaths(fs, options.paths, EntryKind::Directory);
  // Runs over the expanded paths. The root has no leaf name, and the code below uses leafName
  // without testing it again.
  for (const FsPath& path : paths) {
    if (!path.leafName) throw UsageFailure("the root cannot be made or removed");
  }
  WriteJob job(fs);
  PathBatch batch(options.keepGoing);
  for (const FsPath& path : paths) {
    // The callback reports failure by throwing, which ties the failure to this path's text in the
    // batch.
    batch.Run(path.text, [&] {
      std::vector<FsName> directories = path.directories;
      directories.push_back(*path.leafName);
      if (making) {
        MakeDirectory(fs, directories, options.parents);
        return;
      }
      // The library removes by name within the current directory, so the parent is entered first;
      // the previous path may have left another one current.
      fs.Enter(path.directories, path.text);
      // A copy, because the library call takes a pointer to characters that are not const.
      FsName name = *path.leafName;
      const short r = LkDirectoryMR(fs.handle(), fs.stateBuffer(), operation, reinterpret_cast<char*>(name.data()));
      // Not-found gets its own message but keeps the result code with it; other failures get the
      // general wording from Check.
      if (r == VESK_FS_NOT_FOUND) throw MessageWithResult(fs.Name() + ": no directory " + path.text, r);
      fs.Check(r, "removing " + path.text);
    });
  }
  const char* done = making ? "made" : "removed";
  // Finish stands first in the condition so that it runs even when no path succeeded. Swapping the
  // two tests would skip it for an empty batch.
  if (job.Finish(options.device.json) && !batch.done().empty()) {
    if (options.device.json) {
      // The JSON shape follows the request, not the number of matches: "/A" gives a single value,
      // while "/A*" gives an array even if it matches one directory.
      const bool several = options.paths.size() > 1 || HasGlob(options.paths.front());
      nlohmann::json list = batch.done();
      WriteJson(std::cout, DeviceDocument(fs.device(), {{done, several ? list : list.front()}}));
    } else {
      for (const std::string& path : batch.done()) std::cout << done << " " << path << '\n';
    }
  }
  // Comes last, so the paths that did succeed are reported before the failure is thrown.
  batch.ThrowIfFailed();
}

void RunFree(const DirectoryOptions& options) {
  FsDevice fs(options.device);
  // The map is read from the pages rather than through a library call that Check would cover, so a
  // blank device has to be recognised first.
  fs.RequireFormatted();
  const DeviceMap map = ReadDeviceMap(fs);
  const int free = map.Count(PageUse::Free);
  const int total = static_cast<int>(map.pages.size());
  if (options.device.json) {
    // A page counts for 28 bytes of content: 10 free pages give 280 bytes. The JSON carries the
    // lost count even when it is 0, while the text below mentions it only above 0.
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"pages", total}, {"used", map.Used()}, {"free", free},
                          {"free_bytes", free * 28}, {"lost", map.Count(PageUse::Lost)}}));
    return;
  }
  std::cout << fs.Name() << ": " << total << " pages, " << map.Used() << " used, " << free << " free (" << free * 28
            << " bytes)";
  if (map.Count(PageUse::Lost) > 0) std::cout << ", " << map.Count(PageUse::Lost) << " lost";
  std::cout << '\n';
}

CLI::App* AddDirectoryCommand(CLI::App& app, const char* name, const char* help,
                              std::function<void(const DirectoryOptions&)> run, const char* pathHelp = nullptr,
                              bool pathRequired = false) {
  // The parser fills these options after this function has returned, so they are shared with the
  // callback, which keeps them alive.
  auto options = std::make_shared<DirectoryOptions>();
  CLI::App* command = app.add_subcommand(name, help);
  // Paths begin with /: never read them as Windows-style options.
  command->allow_windows_style_options(false);
  // Without a help text the command has no PATH argument, and the path keeps its default.
  if (pathHelp) command->add_option("PATH", options->path, pathHelp)->required(pathRequired);
  AddDeviceOptions(*command, options->device);
  command->callback([options, run] { run(*options); });
  return command;
}

}  // namespace

void AddDirectoryCommands(CLI::App& app) {
  AddDirectoryCommand(app, "format", "Make an empty file system on the device (all files are lost)", RunFormat);
  AddDirectoryCommand(app, "ls", "List a directory: names, extensions, sizes, attributes", RunList,
                      "the directory, as /DIR (default /)");
  AddDirectoryCommand(app, "tree", "Show every directory and file", RunTree);
  for (const bool making : {true, false}) {
    // A new options object in each round, so mkdir and rmdir do not share paths or flags.
    auto options = std::make_shared<DirectoriesOptions>();
    CLI::App* command = app.add_subcommand(making ? "mkdir" : "rmdir", making ? "Make directories" : "Remove empty directories");
    command->allow_windows_style_options(false);
    command->add_option("PATH", options->paths,
                        making ? "the new directories, as /DIR/NAME"
                               : "the directories, as /DIR/NAME (globs * and ? in the last element)")
        ->required();
    // Only mkdir has this flag; for rmdir the field stays false.
    if (making) command->add_flag("-p,--parents", options->parents, "make missing parents too; one that exists is fine");
    command->add_flag("--keep-going", options->keepGoing, "go on after a path that fails (and exit 1 at the end)");
    AddDeviceOptions(*command, options->device);
    const short operation = making ? VESK_DIRECTORY_MAKE : VESK_DIRECTORY_REMOVE;
    // The operation is captured by value, because the loop variable it comes from is gone when the
    // callback runs.
    command->callback([options, operation] { RunDirectories(*options, operation); });
  }
  AddDirectoryCommand(app, "df", "Pages used and free", RunFree);
}

}  // namespace vesk::tool
