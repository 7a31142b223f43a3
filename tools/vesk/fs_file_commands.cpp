// File commands on a device's file system: vesk cat, put, get, rm, mv and attr. Each
// takes --rom or --family (else the first device with rewritable memory), --json,
// and paths written as /DIR/NAME.EXT.
#include <iostream>
#include <memory>
#include <optional>

#include "commands.h"
#include "extension_rules.h"
#include "fs_device.h"
#include "local_files.h"
#include "output_format.h"
#include "program_job.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

struct PathOptions {
  DeviceOptions device;
  std::string path;
  std::string second;  // LOCAL, NEW or the attribute change
  std::optional<std::string> text;  // vesk put --text: the content instead of a local file
};

std::string Plural(std::size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

void RunCat(const PathOptions& options) {
  const FsPath path = ParseFilePath(options.path);
  FsDevice fs(options.device);
  fs.Enter(path.directories, path.text);
  const std::vector<std::uint8_t> data = fs.ReadFile(*path.leafName, *path.leafExtension, path.text);
  if (options.device.json) {
    WriteJson(std::cout, {{"rom", RomText(fs.device().rom)}, {"path", path.text}, {"length", data.size()},
                          {"data", HexText(data)}, {"text", PrintableText(data)}});
    return;
  }
  std::cout.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void RunGet(const PathOptions& options) {
  const FsPath path = ParseFilePath(options.path);
  const bool toStandardOutput = IsStandardStream(options.second);
  if (toStandardOutput && options.device.json) throw UsageFailure("--json and - (standard output) cannot be used together");
  FsDevice fs(options.device);
  fs.Enter(path.directories, path.text);
  const std::vector<std::uint8_t> data = fs.ReadFile(*path.leafName, *path.leafExtension, path.text);
  const std::string written = WriteLocalFile(options.second, data, EntryText(path.leafName->data(), *path.leafExtension));
  if (toStandardOutput) return;
  if (options.device.json) {
    WriteJson(std::cout, {{"rom", RomText(fs.device().rom)}, {"path", path.text}, {"local", written},
                          {"length", data.size()}});
    return;
  }
  std::cout << "copied " << Plural(data.size(), "byte") << " from " << path.text << " to " << written << '\n';
}

void RunPut(const PathOptions& options) {
  // With --text the one positional argument is the path on the device.
  const FsPath path = ParseFilePath(options.text ? options.path : options.second);
  if (options.text && !options.second.empty()) throw UsageFailure("vesk put takes LOCAL or --text, not both");
  if (!options.text && options.second.empty()) throw UsageFailure("vesk put needs LOCAL and PATH");
  std::vector<std::uint8_t> data =
      options.text ? std::vector<std::uint8_t>(options.text->begin(), options.text->end())
                   : ReadLocalFileForDevice(options.path, kLargestFileBytes);
  FsDevice fs(options.device);
  fs.CheckNewFileExtension(*path.leafExtension, path.text);
  fs.Enter(path.directories, path.text);
  WriteJob job(fs);
  auto entry = FileEntryFor(*path.leafName, *path.leafExtension);
  short allowance = 0;
  const short h = LkCreateFile(fs.handle(), fs.stateBuffer(), &allowance, entry.data());
  if (h == VESK_FS_EXISTS) throw ToolFailure(fs.Name() + ": " + path.text + " exists already (vesk rm removes it)");
  fs.Check(h, "creating " + path.text);
  if (data.size() > static_cast<std::size_t>(allowance)) {
    LkCloseFile(fs.handle(), fs.stateBuffer(), h);
    throw ToolFailure(fs.Name() + ": " + Plural(data.size(), "byte") + " do not fit; " + std::to_string(allowance) +
                      " bytes are free for " + path.text);
  }
  const short written =
      LkWriteFile(fs.handle(), fs.stateBuffer(), h, data.data(), static_cast<short>(data.size()));
  if (written < 0) LkCloseFile(fs.handle(), fs.stateBuffer(), h);
  fs.Check(written, "writing " + path.text);
  if (!job.Finish(options.device.json)) return;
  if (options.device.json) {
    WriteJson(std::cout, {{"rom", RomText(fs.device().rom)}, {"path", path.text}, {"length", written}});
    return;
  }
  std::cout << "wrote " << Plural(static_cast<std::size_t>(written), "byte") << " to " << path.text << " on "
            << fs.Name() << '\n';
}

void RunRemove(const PathOptions& options) {
  const FsPath path = ParseFilePath(options.path);
  FsDevice fs(options.device);
  fs.Enter(path.directories, path.text);
  WriteJob job(fs);
  auto entry = FileEntryFor(*path.leafName, *path.leafExtension);
  const short r = LkDeleteFile(fs.handle(), fs.stateBuffer(), entry.data());
  if (r == VESK_FS_NOT_FOUND) throw ToolFailure(fs.Name() + ": no file " + path.text);
  fs.Check(r, "removing " + path.text);
  if (!job.Finish(options.device.json)) return;
  if (options.device.json) {
    WriteJson(std::cout, {{"rom", RomText(fs.device().rom)}, {"removed", path.text}});
    return;
  }
  std::cout << "removed " << path.text << '\n';
}

void RunMove(const PathOptions& options) {
  const FsPath from = ParseFilePath(options.path);
  const FsPath to = ParseFilePath(options.second);
  if (from.directories != to.directories) {
    throw UsageFailure("vesk mv renames a file in its directory: " + from.text + " and " + to.text +
                       " are in different directories");
  }
  FsDevice fs(options.device);
  fs.Enter(from.directories, from.text);
  WriteJob job(fs);
  auto entry = FileEntryFor(*from.leafName, *from.leafExtension);
  const short h = LkOpenFile(fs.handle(), fs.stateBuffer(), entry.data());
  if (h == VESK_FS_NOT_FOUND) throw ToolFailure(fs.Name() + ": no file " + from.text);
  fs.Check(h, "opening " + from.text);
  auto target = FileEntryFor(*to.leafName, *to.leafExtension);
  const short r = LkReNameFile(fs.handle(), fs.stateBuffer(), h, target.data());
  LkCloseFile(fs.handle(), fs.stateBuffer(), h);
  if (r == VESK_FS_EXISTS) throw ToolFailure(fs.Name() + ": " + to.text + " exists already");
  fs.Check(r, "renaming " + from.text);
  if (!job.Finish(options.device.json)) return;
  if (options.device.json) {
    WriteJson(std::cout, {{"rom", RomText(fs.device().rom)}, {"from", from.text}, {"to", to.text}});
    return;
  }
  std::cout << "renamed " << from.text << " to " << to.text << '\n';
}

void RunAttribute(const PathOptions& options) {
  const FsPath path = ParseFsPath(options.path);
  if (!path.leafName) throw UsageFailure("the root has no attribute");
  const bool directory = !path.leafExtension;
  int value = -1;
  if (options.second == "+r") value = directory ? 2 : 1;
  if (options.second == "-r") value = 0;
  if (!options.second.empty() && value < 0) throw UsageFailure("the change is +r or -r, not \"" + options.second + "\"");
  FsDevice fs(options.device);
  fs.Enter(path.directories, path.text);
  const int extension = directory ? 127 : *path.leafExtension;
  std::optional<WriteJob> job;
  if (value >= 0) {
    job.emplace(fs);
    auto entry = FileEntryFor(*path.leafName, extension);
    const short r = LkAttribute(fs.handle(), fs.stateBuffer(), static_cast<short>(value), entry.data());
    if (r == VESK_FS_NOT_FOUND) throw ToolFailure(fs.Name() + ": no entry " + path.text);
    fs.Check(r, "setting the attribute of " + path.text);
  }
  // Read back before the session ends (inside a job the listing sees the job's pages).
  int attribute = -1;
  for (const ListedEntry& e : fs.List()) {
    if (e.name == *path.leafName && e.extension == extension) attribute = e.attribute;
  }
  if (attribute < 0) throw ToolFailure(fs.Name() + ": no entry " + path.text);
  if (job && !job->Finish(options.device.json)) return;
  const bool readOnly = attribute != 0;
  if (options.device.json) {
    WriteJson(std::cout, {{"rom", RomText(fs.device().rom)}, {"path", path.text}, {"read_only", readOnly}});
    return;
  }
  std::cout << path.text << ": " << (readOnly ? "read-only (+r)" : "writable (-r)") << '\n';
}

struct PathCommand {
  CLI::App* command;
  std::shared_ptr<PathOptions> options;
};

PathCommand AddPathCommand(CLI::App& app, const char* name, const char* help, void (*run)(const PathOptions&),
                           const char* first, const char* firstHelp, const char* second = nullptr,
                           const char* secondHelp = nullptr, bool secondRequired = true) {
  auto options = std::make_shared<PathOptions>();
  CLI::App* command = app.add_subcommand(name, help);
  // Paths begin with /: never read them as Windows-style options.
  command->allow_windows_style_options(false);
  command->add_option(first, options->path, firstHelp)->required();
  if (second) command->add_option(second, options->second, secondHelp)->required(secondRequired);
  AddDeviceOptions(*command, options->device);
  command->callback([options, run] { run(*options); });
  return {command, options};
}

}  // namespace

void AddFileCommands(CLI::App& app) {
  AddPathCommand(app, "cat", "Print a file of the device's file system", RunCat, "PATH", "the file, as /DIR/NAME.EXT");
  const PathCommand put = AddPathCommand(app, "put", "Copy a local file (or --text) onto the device", RunPut, "LOCAL",
                                        "the local file (- for standard input)", "PATH", "the new file, as /DIR/NAME.EXT", false);
  put.command->add_option("--text", put.options->text, "the content of the new file, instead of LOCAL");
  put.command->footer(ExtensionRulesText());
  AddPathCommand(app, "get", "Copy a file of the device to a local file", RunGet, "PATH", "the file, as /DIR/NAME.EXT",
                 "LOCAL", "the local file or folder to write (- for standard output)");
  AddPathCommand(app, "rm", "Remove a file", RunRemove, "PATH", "the file, as /DIR/NAME.EXT");
  AddPathCommand(app, "mv", "Rename a file in its directory", RunMove, "OLD", "the file, as /DIR/NAME.EXT", "NEW",
                 "its new name, as /DIR/NAME.EXT");
  // "-r" looks like an option to the parser: it is one, beside the positional "+r".
  auto attr = std::make_shared<PathOptions>();
  CLI::App* command =
      app.add_subcommand("attr", "Show or change the read-only attribute (+r, -r) of a file or directory");
  // Paths begin with /: never read them as Windows-style options.
  command->allow_windows_style_options(false);
  command->add_option("PATH", attr->path, "the file or directory")->required();
  CLI::Option* set = command->add_option("CHANGE", attr->second, "+r: make it read-only");
  auto clearing = std::make_shared<bool>(false);
  CLI::Option* clear = command->add_flag("-r", *clearing, "make it writable again");
  set->excludes(clear);
  AddDeviceOptions(*command, attr->device);
  command->callback([attr, clearing] {
    if (*clearing) attr->second = "-r";
    RunAttribute(*attr);
  });
}

}  // namespace vesk::tool
