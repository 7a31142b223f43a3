#include "platform/common/temporary_files.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace vesk::platform::files::detail {
namespace {

// The decimal number at the start of `text`, up to the next dot; nothing when there
// is none or it does not fit 32 bits.
std::optional<std::uint64_t> NumberBeforeDot(const std::string& text, std::size_t& position) {
  const std::size_t start = position;
  std::uint64_t value = 0;
  while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position]))) {
    value = value * 10 + static_cast<std::uint64_t>(text[position] - '0');
    if (value > UINT32_MAX) return std::nullopt;
    ++position;
  }
  if (position == start || position >= text.size() || text[position] != '.') return std::nullopt;
  ++position;
  return value;
}

}  // namespace

std::string TemporaryName(const std::string& targetName, std::uint32_t processId, unsigned salt, unsigned counter) {
  return "." + targetName + "." + std::to_string(processId) + "." + std::to_string(salt) + "." +
         std::to_string(counter) + ".tmp";
}

std::optional<std::uint32_t> TemporaryWriter(const std::string& fileName, const std::string& targetName) {
  const std::string prefix = "." + targetName + ".";
  if (targetName.empty() || fileName.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::size_t position = prefix.size();
  const auto processId = NumberBeforeDot(fileName, position);
  if (!processId || !NumberBeforeDot(fileName, position) || !NumberBeforeDot(fileName, position)) return std::nullopt;
  if (fileName.compare(position, std::string::npos, "tmp") != 0) return std::nullopt;
  return static_cast<std::uint32_t>(*processId);
}

int RemoveTemporariesOfEndedWriters(const std::string& folder, const std::string& targetName) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(fs::path(folder.empty() ? "." : folder), error);
  if (error) return 0;  // a folder that cannot be listed: the next replacement says why
  const std::uint32_t self = ThisProcessId();
  int removed = 0;
  for (const fs::directory_entry& entry : entries) {
    const auto writer = TemporaryWriter(entry.path().filename().string(), targetName);
    if (!writer || *writer == self || ProcessRunning(*writer)) continue;
    // Only a file (or a link planted under such a name, removed as a link): a
    // folder of that name is no temporary file of ours.
    if (fs::is_directory(entry.symlink_status(error))) continue;
    if (fs::remove(entry.path(), error)) ++removed;
  }
  return removed;
}

}  // namespace vesk::platform::files::detail
