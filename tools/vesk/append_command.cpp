// vesk append PATH LOCAL (or --text): bytes added at the end of an add file (extension
// 100) on an EPROM device, which the command makes when it does not exist, inside a
// program job programmed at the end. vesk terminate PATH closes an add file for good.
#include <iostream>
#include <memory>
#include <optional>

#include "commands.h"
#include "fs_device.h"
#include "local_files.h"
#include "memory_kinds.h"
#include "output_format.h"
#include "program_job.h"
#include "tool_failure.h"
#include "vesk32.h"

namespace vesk::tool {
namespace {

constexpr int kAddFileExtension = 100;
constexpr short kAppend = 1;

struct AppendOptions {
  DeviceOptions device;
  std::string path;
  std::string local;
  std::optional<std::string> text;
};

FsPath AddFilePath(const std::string& text) {
  const FsPath path = ParseFilePath(text);
  if (*path.leafExtension != kAddFileExtension) {
    throw UsageFailure("\"" + text + "\": an add file has the extension 100 (/DIR/NAME.100)");
  }
  return path;
}

// The memory kind comes from the family of the opened device, so this can only run once FsDevice
// exists. Both commands call it before they enter a directory or start a job.
void RequireEprom(const FsDevice& fs) {
  if (!IsEpromKind(fs.device().family.memoryKind)) throw ToolFailure(fs.Name() + ": add files live on EPROM devices only");
}

void RunAppend(const AppendOptions& options) {
  const FsPath path = AddFilePath(options.path);
  if (options.text && !options.local.empty()) throw UsageFailure("vesk append takes LOCAL or --text, not both");
  // Whether --text was given is what counts, not whether it holds anything: --text "" passes here
  // and leads to an append of 0 bytes, while an empty LOCAL counts as not given.
  if (!options.text && options.local.empty()) throw UsageFailure("vesk append needs PATH and LOCAL (or --text)");
  std::vector<std::uint8_t> data;
  if (options.text) {
    data.assign(options.text->begin(), options.text->end());
  } else {
    data = ReadLocalFileForDevice(options.local, kLargestFileBytes);
  }
  // The reader of LOCAL is given the same limit, so this test is there for --text, as its message
  // says. It also guards the cast to short in the write call below, which needs the limit to fit
  // in a short.
  if (data.size() > kLargestFileBytes) {
    throw ToolFailure("--text: too large for the device (a file on a device holds at most " +
                      std::to_string(kLargestFileBytes) + " bytes)");
  }
  FsDevice fs(options.device);
  RequireEprom(fs);
  fs.Enter(path.directories, path.text);
  // The job starts before the file is opened or created, so that a new file and its first bytes
  // belong to the same job.
  WriteJob job(fs);
  auto entry = FileEntryFor(*path.leafName, kAddFileExtension);
  short h = LkOpenFile(fs.handle(), fs.stateBuffer(), entry.data());
  if (h == VESK_FS_NOT_FOUND) {
    // The open call was given this entry as a writable buffer, so it is built afresh before the
    // create call. Only "not found" leads to a new file; any other failure keeps its code in h and
    // is reported by the check below.
    entry = FileEntryFor(*path.leafName, kAddFileExtension);
    short allowance = 0;
    h = LkCreateFile(fs.handle(), fs.stateBuffer(), &allowance, entry.data());
  }
  fs.Check(h, "opening " + path.text);
  const short r = LkWriteAddFile(fs.handle(), fs.stateBuffer(), h, kAppend, 0, data.data(),
                                 static_cast<short>(data.size()));
  // The file is closed before the result of the write is looked at, because both checks that
  // follow can throw and would leave the handle open.
  LkCloseFile(fs.handle(), fs.stateBuffer(), h);
  if (r == VESK_FS_ADD_FILE_CLOSED) throw ToolFailure(fs.Name() + ": " + path.text + " is terminated and takes no more bytes");
  fs.Check(r, "appending to " + path.text);
  // Nothing is reported as appended until the job has finished, and a false result ends the
  // command without that report. Past the checks, r is the number of bytes added.
  if (!job.Finish(options.device.json)) return;
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"path", path.text}, {"appended", r}}));
    return;
  }
  std::cout << "appended " << r << " bytes to " << path.text << " on " << fs.Name() << '\n';
}

void RunTerminate(const AppendOptions& options) {
  const FsPath path = AddFilePath(options.path);
  FsDevice fs(options.device);
  RequireEprom(fs);
  fs.Enter(path.directories, path.text);
  WriteJob job(fs);
  auto entry = FileEntryFor(*path.leafName, kAddFileExtension);
  const short r = LkTerminateAddFile(fs.handle(), fs.stateBuffer(), entry.data());
  // A missing file is an error here, whereas append would create it.
  if (r == VESK_FS_NOT_FOUND) throw ToolFailure(fs.Name() + ": no file " + path.text);
  fs.Check(r, "terminating " + path.text);
  if (!job.Finish(options.device.json)) return;
  if (options.device.json) {
    WriteJson(std::cout, DeviceDocument(fs.device(), {{"terminated", path.text}}));
    return;
  }
  std::cout << "terminated " << path.text << ": it now reads like any file and takes no more bytes\n";
}

}  // namespace

void AddAppendCommands(CLI::App& app) {
  // The callback holds its own shared pointer, so the options outlive this function and are still
  // there when parsing fills them and the command runs. Each call makes new ones, so the append
  // under job shares nothing with another registration.
  auto append = std::make_shared<AppendOptions>();
  CLI::App* command = app.add_subcommand("append", "Add bytes at the end of an add file (/DIR/NAME.100, EPROM)");
  // Paths start with a slash, and with Windows style options allowed /DIR/NAME.100 could be taken
  // for an option.
  command->allow_windows_style_options(false);
  command->add_option("PATH", append->path, "the add file, as /DIR/NAME.100")->required();
  command->add_option("LOCAL", append->local, "the local file whose bytes are added (- for standard input)");
  command->add_option("--text", append->text, "the bytes to add, instead of LOCAL");
  AddDeviceOptions(*command, append->device);
  command->callback([append] { RunAppend(*append); });

  auto terminate = std::make_shared<AppendOptions>();
  command = app.add_subcommand("terminate", "Close an add file for good: it then reads like any file");
  command->allow_windows_style_options(false);
  command->add_option("PATH", terminate->path, "the add file, as /DIR/NAME.100")->required();
  AddDeviceOptions(*command, terminate->device);
  command->callback([terminate] { RunTerminate(*terminate); });
}

void AddJobCommand(CLI::App& app) {
  CLI::App* job = app.add_subcommand(
      "job", "Show what a writing command would program on an EPROM device (pages, relocations), programming nothing");
  job->require_subcommand(1);
  // This runs before the nested command's own callback, so the preview is already on when that
  // command starts its job. The commands themselves are registered by the same functions as
  // elsewhere and need no preview variant.
  job->preparse_callback([](std::size_t) { SetJobPreview(true); });
  AddFileCommands(*job);
  AddDirectoryCommands(*job);
  AddAppendCommands(*job);
}

}  // namespace vesk::tool
