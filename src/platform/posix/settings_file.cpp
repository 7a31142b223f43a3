/*
 * Turns the settings file into either the library's key or a reason why it cannot be had. Both
 * routes use the same size limit, parser and key path, so they accept the same files.
 */
#include "platform/posix/settings_file.h"

#include "platform/common/file_access.h"

namespace vesk::platform::settings_file {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  files::ReadOutcome outcome = files::ReadRegularFile(path, registry_file::kMaximumFileSize);
  if (outcome.status != files::ReadStatus::Read) return std::nullopt;
  return std::move(outcome.bytes);
}

std::optional<registry_file::KeyValues> ReadKey(const std::string& path) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return registry_file::ParseKey(*bytes, kKeyPath);
}

Verdict Examine(const std::string& path) {
  // An empty path means no location was found, which counts as no file, not as a refusal.
  if (path.empty()) return {Verdict::State::Missing, {}};
  const files::ReadOutcome outcome = files::ReadRegularFile(path, registry_file::kMaximumFileSize);
  if (outcome.status == files::ReadStatus::Missing) return {Verdict::State::Missing, {}};
  if (outcome.status != files::ReadStatus::Read) return {Verdict::State::Refused, path + ": the file " + outcome.problem};
  registry_file::ParseError error;
  if (registry_file::ParseKey(outcome.bytes, kKeyPath, &error)) return {Verdict::State::Usable, {}};
  const std::string where = error.line == 0 ? path : path + ":" + std::to_string(error.line);
  return {Verdict::State::Refused, where + ": " + error.message};
}

}  // namespace vesk::platform::settings_file
