// File commands on a device's file system: vesk cat, put, get, rm, mv and attr. Each
// takes --rom or --family (else the first device with rewritable memory), --json,
// and paths written as /DIR/NAME.EXT; cat, get, rm and attr take several paths and
// globs (fs_globs.h), stopping at the first failure unless --keep-going
// (fs_batch.h). put -r and get -r copy whole trees (fs_tree_copy.h).
#include <iostream>
#include <memory>
#include <optional>

#include "commands.h"
#include "extension_rules.h"
#include "fs_batch.h"
#include "fs_device.h"
#include "fs_file_writing.h"
#include "fs_globs.h"
#include "fs_tree_copy.h"
#include "local_files.h"
#include "output_format.h"
#include "program_job.h"
#include "result_codes.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

// One set of options serves every command here. AddFileCommands gives each command an instance of
// its own and binds only the fields that command offers, so the rest keep their defaults.
struct FileOptions {
  DeviceOptions device;
  std::vector<std::string> paths;   // the positionals as given
  std::optional<std::string> text;  // vesk put --text: the content instead of a local file
  bool keepGoing = false;
  bool force = false;      // put: replace an existing file
  bool recursive = false;  // put -r, get -r: whole trees
  // Set by the flag -r of attr. Its opposite, +r, has no field: it arrives as the last element of
  // `paths`, and RunAttribute takes it off there.
  bool clearReadOnly = false;
};

std::string Plural(std::size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// The JSON value of the paths a command did: one path as a string (as a command of
// one path has always written it), several as an array.
nlohmann::json PathsJson(const std::vector<std::string>& paths, bool several) {
  // `several` comes from the arguments and not from the result, so a glob that led to a single
  // path still gives an array.
  if (!several && paths.size() == 1) return paths.front();
  return paths;
}

bool NamesSeveral(const std::vector<std::string>& arguments) {
  return arguments.size() > 1 || (arguments.size() == 1 && HasGlob(arguments.front()));
}

// Checks the syntax before the FsDevice is constructed, so a mistyped path fails without a device.
// Plain output leaves as each file is read, while JSON is gathered in `files` and written as one
// document after the loop.
void RunCat(const FileOptions& options) {
  CheckPathSyntax(options.paths, EntryKind::File);
  FsDevice fs(options.device);
  const std::vector<FsPath> paths = ExpandPaths(fs, options.paths, EntryKind::File);
  PathBatch batch(options.keepGoing);
  nlohmann::json files = nlohmann::json::array();
  for (const FsPath& path : paths) {
    batch.Run(path.text, [&] {
      // ReadFile takes only a leaf name and looks in the current directory, and the paths may lie
      // in different directories, so each one enters its own first.
      fs.Enter(path.directories, path.text);
      const std::vector<std::uint8_t> data = fs.ReadFile(*path.leafName, *path.leafExtension, path.text);
      if (options.device.json) {
        files.push_back({{"path", path.text}, {"length", data.size()}, {"data", HexText(data)},
                         {"text", PrintableText(data)}});
      } else {
        // Nothing is put between files: two files come out with their bytes back to back.
        std::cout.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
      }
    });
  }
  // When no file could be read no document is written at all, and ThrowIfFailed alone reports the
  // outcome.
  if (options.device.json && !files.empty()) {
    if (!NamesSeveral(options.paths)) {
      WriteJson(std::cout, DeviceDocument(fs.device(), files.front()));
    } else {
      WriteJson(std::cout, DeviceDocument(fs.device(), {{"files", files}}));
    }
  }
  // Comes last so that the files that were read are still shown before the failures end the
  // command.
  batch.ThrowIfFailed();
}

void RunGet(const FileOptions& options) {
  if (options.paths.size() < 2) throw UsageFailure("vesk get needs PATH... and LOCAL");
  const std::string local = options.paths.back();
  const std::vector<std::string> sources(options.paths.begin(), options.paths.end() - 1);
  const bool toStandardOutput = IsStandardStream(local);
  // Both would write to standard output, and the document would be mixed with the content of the
  // files.
  if (toStandardOutput && options.device.json) throw UsageFailure("--json and - (standard output) cannot be used together");
  // Leaves before the syntax check below, which demands file paths, whereas the sources of a tree
  // are directories.
  if (options.recursive) return GetTree(options.device, sources, local, options.keepGoing);
  CheckPathSyntax(sources, EntryKind::File);
  FsDevice fs(options.device);
  const std::vector<FsPath> paths = ExpandPaths(fs, sources, EntryKind::File);
  // Counts the files after expansion, not the arguments: a glob that matches one file may go to a
  // plain local name, one that matches two needs a folder. The test stands before the first read,
  // so nothing is written locally when it fails.
  if (paths.size() > 1 && !toStandardOutput && !IsLocalFolder(local)) {
    throw ToolFailure("cannot write " + local + ": several files go into a folder, and " + local + " is none");
  }
  PathBatch batch(options.keepGoing);
  nlohmann::json copied = nlohmann::json::array();
  for (const FsPath& path : paths) {
    batch.Run(path.text, [&] {
      fs.Enter(path.directories, path.text);
      const std::vector<std::uint8_t> data = fs.ReadFile(*path.leafName, *path.leafExtension, path.text);
      // The name of the file on the device goes along with LOCAL, and both kinds of output report
      // the name that comes back rather than LOCAL as typed.
      const std::string written = WriteLocalFile(local, data, EntryText(path.leafName->data(), *path.leafExtension));
      // Leaves only the lambda, so the loop goes on. The "copied" line would otherwise land in the
      // middle of the file content.
      if (toStandardOutput) return;
      if (options.device.json) {
        copied.push_back({{"path", path.text}, {"local", written}, {"length", data.size()}});
      } else {
        std::cout << "copied " << Plural(data.size(), "byte") << " from " << path.text << " to " << written << '\n';
      }
    });
  }
  if (options.device.json && !copied.empty()) {
    if (!NamesSeveral(sources)) {
      WriteJson(std::cout, DeviceDocument(fs.device(), copied.front()));
    } else {
      WriteJson(std::cout, DeviceDocument(fs.device(), {{"copied", copied}}));
    }
  }
  batch.ThrowIfFailed();
}

// Settles everything that needs no device first: the count of arguments, the path's syntax and the
// local content. A missing local file therefore fails before the device is opened and before the
// job begins.
void RunPut(const FileOptions& options) {
  // With --text the one positional argument is the path on the device.
  if (options.text && options.paths.size() != 1) throw UsageFailure("vesk put takes LOCAL or --text, not both");
  if (!options.text && options.paths.size() != 2) throw UsageFailure("vesk put needs LOCAL and PATH");
  if (options.recursive) {
    // This must come before the next line: with --text exactly one positional has passed the
    // checks above, so there would be no paths[1] to read.
    if (options.text) throw UsageFailure("vesk put -r copies a local folder: --text does not go with it");
    return PutTree(options.device, options.paths[0], options.paths[1], options.force);
  }
  // The device path is the last positional in both forms: the only one with --text, the second
  // after LOCAL without it.
  const FsPath path = ParseFilePath(options.paths.back());
  const std::vector<std::uint8_t> data =
      options.text ? std::vector<std::uint8_t>(options.text->begin(), options.text->end())
                   : ReadLocalFileForDevice(options.paths.front(), kLargestFileBytes);
  FsDevice fs(options.device);
  // WriteNewFile makes this check too, but on EPROM ReplaceFile deletes the old file before it
  // gets there. Here an unsuitable extension is refused before anything changes.
  fs.CheckNewFileExtension(*path.leafExtension, path.text);
  fs.Enter(path.directories, path.text);
  WriteJob job(fs);
  if (options.force) {
    ReplaceFile(fs, path, data);
  } else {
    WriteNewFile(fs, path, data);
  }
  // A false result ends the command without a report of its own; the other writing commands treat
  // Finish the same way.
  if (!job.Finish(options.device.json)) return;
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"path", path.text}, {"length", data.size()}}));
    return;
  }
  std::cout << "wrote " << Plural(data.size(), "byte") << " to " << path.text << " on " << fs.Name() << '\n';
}

// Expands all arguments before the first delete, so a glob that matches nothing stops the command
// while every file is still there. One job covers the deletes of all paths.
void RunRemove(const FileOptions& options) {
  CheckPathSyntax(options.paths, EntryKind::File);
  FsDevice fs(options.device);
  const std::vector<FsPath> paths = ExpandPaths(fs, options.paths, EntryKind::File);
  WriteJob job(fs);
  PathBatch batch(options.keepGoing);
  for (const FsPath& path : paths) {
    batch.Run(path.text, [&] {
      fs.Enter(path.directories, path.text);
      // Built anew for each path, because the library writes into the entry it is given.
      auto entry = FileEntryFor(*path.leafName, *path.leafExtension);
      const short r = LkDeleteFile(fs.handle(), fs.stateBuffer(), entry.data());
      // Handled apart from Check so that the message names the missing file; other failures take
      // the general text.
      if (r == VESK_FS_NOT_FOUND) throw MessageWithResult(fs.Name() + ": no file " + path.text, r);
      fs.Check(r, "removing " + path.text);
    });
  }
  // Has to run before ThrowIfFailed: with --keep-going some deletes may have succeeded while
  // others failed, and an exception first would skip the end of the job and the report. No path is
  // called removed until the job has finished.
  const bool reported = job.Finish(options.device.json);
  if (reported && !batch.done().empty()) {
    if (options.device.json) {
      WriteJson(std::cout, DeviceDocument(fs.device(), {{"removed", PathsJson(batch.done(), NamesSeveral(options.paths))}}));
    } else {
      for (const std::string& done : batch.done()) std::cout << "removed " << done << '\n';
    }
  }
  batch.ThrowIfFailed();
}

// The target of mv: NEW as a file path, or a directory (an existing one, named
// without an extension) that receives the file under its own name.
FsPath MoveTarget(FsDevice& fs, const FsPath& from, const std::string& text) {
  const FsPath to = ParseFsPath(text);
  // The extension alone decides: /A/B.TXT is a new file path, /A/B a directory.
  if (to.leafExtension) return to;
  std::vector<FsName> directories = to.directories;
  // The parser hands the last element over as a leaf, so /A/B arrives as directory A and leaf B
  // and must be joined to A, B before Enter. The root has neither and leaves the list empty.
  if (to.leafName) directories.push_back(*to.leafName);
  fs.Enter(directories, to.text);
  return ParseFilePath((directories.empty() ? std::string() : JoinPath(directories)) + "/" +
                       EntryText(from.leafName->data(), *from.leafExtension));
}

void RunMove(const FileOptions& options) {
  if (options.paths.size() != 2) throw UsageFailure("vesk mv needs OLD and NEW");
  const FsPath from = ParseFilePath(options.paths[0]);
  // The result is dropped on purpose: the call only rejects a malformed NEW before the device is
  // opened. MoveTarget parses it again.
  ParseFsPath(options.paths[1]);
  FsDevice fs(options.device);
  const FsPath to = MoveTarget(fs, from, options.paths[1]);
  // MoveTarget may have left the device in the target directory, and the calls below look up the
  // source by its leaf name in the current one.
  fs.Enter(from.directories, from.text);
  WriteJob job(fs);
  // With the same directories the entry is renamed in place and no data moves. Otherwise the
  // content has to be read, written again and the original deleted.
  const bool across = from.directories != to.directories;
  if (!across) {
    auto entry = FileEntryFor(*from.leafName, *from.leafExtension);
    // The library renames through the handle of an open file, so the file is opened by its old
    // name first.
    const short h = LkOpenFile(fs.handle(), fs.stateBuffer(), entry.data());
    if (h == VESK_FS_NOT_FOUND) throw MessageWithResult(fs.Name() + ": no file " + from.text, h);
    fs.Check(h, "opening " + from.text);
    auto target = FileEntryFor(*to.leafName, *to.leafExtension);
    const short r = LkReNameFile(fs.handle(), fs.stateBuffer(), h, target.data());
    // Closed before the result is judged, since both checks below can throw and would leave the
    // handle open.
    LkCloseFile(fs.handle(), fs.stateBuffer(), h);
    if (r == VESK_FS_EXISTS) throw MessageWithResult(fs.Name() + ": " + to.text + " exists already", r);
    fs.Check(r, "renaming " + from.text);
  } else {
    // Across directories: the copy first, then the original goes. On EPROM both are
    // in the one job; on a rewritable device an interruption between the two leaves
    // both (never neither).
    const std::optional<ListedEntry> source = FindEntry(fs, *from.leafName, *from.leafExtension);
    if (!source) throw MessageWithResult(fs.Name() + ": no file " + from.text, VESK_FS_NOT_FOUND);
    // Refused before the copy is written, so that no second file appears for an original that is
    // meant to stay.
    if (source->attribute != 0) {
      throw MessageWithResult(fs.Name() + ": " + from.text + " is read-only (vesk attr " + from.text +
                                  " -r makes it writable)",
                              VESK_FS_READ_ONLY);
    }
    const std::vector<std::uint8_t> data = fs.ReadFile(*from.leafName, *from.leafExtension, from.text);
    // WriteNewFile creates the file in the current directory, hence the switch to the target once
    // the source has been read.
    fs.Enter(to.directories, to.text);
    WriteNewFile(fs, to, data);
    // Back to the source directory before the delete. Without this a move that keeps the name
    // would delete the copy just written.
    fs.Enter(from.directories, from.text);
    auto entry = FileEntryFor(*from.leafName, *from.leafExtension);
    const short r = LkDeleteFile(fs.handle(), fs.stateBuffer(), entry.data());
    if (r < 0) {
      throw ToolFailure(FailureText("removing " + from.text + " after copying it to " + to.text, r,
                                    ResultGroup::FileSystem) +
                        " (both are on the device now)");
    }
  }
  if (!job.Finish(options.device.json)) return;
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"from", from.text}, {"to", to.text}}));
    return;
  }
  std::cout << (across ? "moved " : "renamed ") << from.text << " to " << to.text << '\n';
}

// Works out the change from the flag and the last positional, applies it if there is one, then
// reads each entry back. What is shown is therefore the state found on the device, not the one
// asked for.
void RunAttribute(const FileOptions& options) {
  std::vector<std::string> arguments = options.paths;
  int change = -1;  // -1 show; 0 clear; 1 set
  if (options.clearReadOnly) change = 0;
  if (!arguments.empty() && arguments.back() == "+r") {
    if (change == 0) throw UsageFailure("the change is +r or -r, not both");
    change = 1;
    arguments.pop_back();
  }
  // Reached by "vesk attr +r" alone: the parser's demand for a positional was met by the +r that
  // has just been removed.
  if (arguments.empty()) throw UsageFailure("vesk attr needs PATH");
  for (const std::string& argument : arguments) {
    // Catches words such as +x that are neither a path nor the change, and answers with the choice
    // of +r and -r instead of a complaint about path syntax.
    if (!argument.empty() && argument[0] != '/' && !HasGlob(argument)) {
      throw UsageFailure("the change is +r or -r, not \"" + argument + "\"");
    }
  }
  CheckPathSyntax(arguments, EntryKind::Any);
  FsDevice fs(options.device);
  const std::vector<FsPath> paths = ExpandPaths(fs, arguments, EntryKind::Any);
  // All paths are tested before a job starts, and the loop below relies on it when it dereferences
  // leafName.
  for (const FsPath& path : paths) {
    if (!path.leafName) throw UsageFailure("the root has no attribute");
  }
  std::optional<WriteJob> job;
  // Showing the attribute writes nothing and so starts no job.
  if (change >= 0) job.emplace(fs);
  PathBatch batch(options.keepGoing);
  nlohmann::json shown = nlohmann::json::array();
  std::vector<std::string> lines;
  for (const FsPath& path : paths) {
    batch.Run(path.text, [&] {
      // A path without an extension stands for a directory, whose entry carries the extension 127;
      // MakeDirectory looks for the same value.
      const bool directory = !path.leafExtension;
      const int extension = directory ? 127 : *path.leafExtension;
      fs.Enter(path.directories, path.text);
      if (change >= 0) {
        auto entry = FileEntryFor(*path.leafName, extension);
        // Clearing is 0 for both kinds. Setting depends on the kind: +r on /A/B.TXT gives 1, on
        // the directory /A/B it gives 2.
        const short value = static_cast<short>(change == 0 ? 0 : directory ? 2 : 1);
        const short r = LkAttribute(fs.handle(), fs.stateBuffer(), value, entry.data());
        if (r == VESK_FS_NOT_FOUND) throw MessageWithResult(fs.Name() + ": no entry " + path.text, r);
        fs.Check(r, "setting the attribute of " + path.text);
      }
      // Read back before the session ends (inside a job the listing sees the job's pages).
      const std::optional<ListedEntry> entry = FindEntry(fs, *path.leafName, extension);
      if (!entry) throw MessageWithResult(fs.Name() + ": no entry " + path.text, VESK_FS_NOT_FOUND);
      // Any value but 0 counts as read-only, which covers the 1 of files and the 2 of directories.
      const bool readOnly = entry->attribute != 0;
      shown.push_back({{"path", path.text}, {"read_only", readOnly}});
      lines.push_back(path.text + ": " + (readOnly ? "read-only (+r)" : "writable (-r)"));
    });
  }
  // Without a job the test is skipped and the output follows at once. With one, the lines gathered
  // in the loop are held back until the job has finished.
  if (job && !job->Finish(options.device.json)) return;
  if (options.device.json && !shown.empty()) {
    if (!NamesSeveral(arguments)) {
      WriteJson(std::cout, DeviceDocument(fs.device(), shown.front()));
    } else {
      WriteJson(std::cout, DeviceDocument(fs.device(), {{"entries", shown}}));
    }
  } else if (!options.device.json) {
    for (const std::string& line : lines) std::cout << line << '\n';
  }
  batch.ThrowIfFailed();
}

// The parser keeps references into `options` and fills them after this function has returned, so
// the callback holds a shared_ptr by value to keep the object alive until the command runs.
CLI::App* AddFileCommand(CLI::App& app, const char* name, const char* help, void (*run)(const FileOptions&),
                         const std::shared_ptr<FileOptions>& options) {
  CLI::App* command = app.add_subcommand(name, help);
  // Paths begin with /: never read them as Windows-style options.
  command->allow_windows_style_options(false);
  AddDeviceOptions(*command, options->device);
  command->callback([options, run] { run(*options); });
  return command;
}

// Only for the commands that work through a PathBatch; put and mv do not offer the flag.
void AddKeepGoing(CLI::App& command, FileOptions& options) {
  command.add_flag("--keep-going", options.keepGoing, "go on after a path that fails (and exit 1 at the end)");
}

}  // namespace

// Each block creates the options of one command, binds them and moves on; `command` is merely
// reused. The local shared_ptrs end here, but the callbacks hold their own.
void AddFileCommands(CLI::App& app) {
  auto cat = std::make_shared<FileOptions>();
  CLI::App* command = AddFileCommand(app, "cat", "Print files of the device's file system", RunCat, cat);
  command->add_option("PATH", cat->paths, "the files, as /DIR/NAME.EXT (globs * and ? in the last element)")->required();
  AddKeepGoing(*command, *cat);

  auto put = std::make_shared<FileOptions>();
  command = AddFileCommand(app, "put", "Copy a local file (or --text, or a folder with -r) onto the device", RunPut, put);
  // One positional takes both LOCAL and PATH, because --text leaves only PATH. The parser lets one
  // or two through, and RunPut demands the exact number for the form used.
  command->add_option("LOCAL", put->paths,
                      "the local file (- for standard input) or folder (-r), then PATH: the new file as "
                      "/DIR/NAME.EXT, or the directory that receives the folder's content (-r)")
      ->required()
      ->expected(1, 2);
  command->add_option("--text", put->text, "the content of the new file, instead of LOCAL");
  command->add_flag("--force", put->force, "replace a file that exists (see below)");
  command->add_flag("-r,--recursive", put->recursive, "copy the local folder LOCAL and all below it into PATH");
  command->footer(ExtensionRulesText() + PutFooterText());

  auto get = std::make_shared<FileOptions>();
  command = AddFileCommand(app, "get", "Copy files of the device (or a directory with -r) to local files", RunGet, get);
  // The minimum of two stands for one source and LOCAL, and -1 sets no upper limit. RunGet
  // separates the two kinds.
  command->add_option("PATH", get->paths,
                      "the files, as /DIR/NAME.EXT (globs in the last element), then LOCAL: the local file or "
                      "folder to write (- for standard output; a folder for several files or -r)")
      ->required()
      ->expected(2, -1);
  command->add_flag("-r,--recursive", get->recursive, "copy the directory PATH and all below it into the folder LOCAL");
  AddKeepGoing(*command, *get);
  command->footer(GetFooterText());

  auto rm = std::make_shared<FileOptions>();
  command = AddFileCommand(app, "rm", "Remove files", RunRemove, rm);
  command->add_option("PATH", rm->paths, "the files, as /DIR/NAME.EXT (globs * and ? in the last element)")->required();
  AddKeepGoing(*command, *rm);

  auto mv = std::make_shared<FileOptions>();
  command = AddFileCommand(app, "mv", "Rename a file, or move it to another directory", RunMove, mv);
  command->add_option("OLD", mv->paths, "the file, as /DIR/NAME.EXT, then NEW: its new path, or a directory")
      ->required()
      ->expected(2);
  command->footer(
      "Across directories mv copies the file and then removes the original: on EPROM both in one program job, on "
      "a rewritable device one after the other (an interruption between the two leaves both).");

  // "-r" looks like an option to the parser: it is one, beside the positional "+r".
  auto attr = std::make_shared<FileOptions>();
  command = AddFileCommand(
      app, "attr", "Show or change the read-only attribute (+r, -r) of files or directories", RunAttribute, attr);
  command->add_option("PATH", attr->paths, "the files or directories (globs in the last element), then +r to make "
                                           "them read-only")
      ->required();
  command->add_flag("-r", attr->clearReadOnly, "make them writable again");
  AddKeepGoing(*command, *attr);
}

}  // namespace vesk::tool
