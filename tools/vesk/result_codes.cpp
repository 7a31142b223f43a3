/*
 * Turns a library result number into a name, a sentence or a ready ToolFailure. Each path goes
 * through Find, which searches only the table of the caller's group, because the same number may
 * mean something else in the other one. A number missing from the table still gives usable text.
 */
#include "result_codes.h"

#include <span>

#include "vesk32.h"

namespace vesk::tool {
namespace {

struct ResultText {
  int code;
  const char* name;
  const char* meaning;
};

// The library's tables of results (vesk32.h), one per group.
#define VESK_RESULT(name, meaning) ResultText{name, #name, meaning},
// The header's list macro expands VESK_RESULT once per result, so the number and its spelled name
// come from the same token and cannot drift apart.
constexpr ResultText kBusResults[] = {VESK_BUS_RESULTS(VESK_RESULT)};
constexpr ResultText kFileSystemResults[] = {VESK_FS_RESULTS(VESK_RESULT)};
#undef VESK_RESULT

struct ToolHint {
  int code;
  const char* hint;
};

// What a user of the tool can do about a file system failure, after the
// library's sentence.
constexpr ToolHint kFileSystemHints[] = {
    {VESK_FS_DAMAGED, "vesk fsck names what is wrong"},
    {VESK_FS_BAD_NAME, "vesk put --help lists the extension rules"},
    {VESK_FS_READ_ONLY, "vesk attr PATH -r makes it writable"},
    {VESK_FS_NOT_EPROM, "programming pulses could harm it: take it off the bus"},
};

std::span<const ResultText> TableOf(ResultGroup group) {
  if (group == ResultGroup::FileSystem) return kFileSystemResults;
  return kBusResults;
}

// The pointer leads into a constant table of static lifetime, so callers may keep it; null means
// the group does not define the code.
const ResultText* Find(int code, ResultGroup group) {
  for (const ResultText& entry : TableOf(group)) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string ResultName(int code, ResultGroup group) {
  const ResultText* entry = Find(code, group);
  return entry ? entry->name : "result " + std::to_string(code);
}

std::string DescribeResult(int code, ResultGroup group) {
  const ResultText* entry = Find(code, group);
  if (entry == nullptr) return "a result the library does not define";
  std::string meaning = entry->meaning;
  if (group == ResultGroup::FileSystem) {
    // Hints are keyed by file system codes, so a bus result with an equal number must not pick one
    // up.
    for (const ToolHint& hint : kFileSystemHints) {
      if (hint.code == code) meaning += std::string(" (") + hint.hint + ")";
    }
  }
  return meaning;
}

ToolFailure ResultFailure(const std::string& action, int code, ResultGroup group) {
  return ToolFailure(FailureText(action, code, group), LibraryResult{code, ResultName(code, group)});
}

ToolFailure MessageWithResult(const std::string& message, int code, ResultGroup group) {
  return ToolFailure(message, LibraryResult{code, ResultName(code, group)});
}

// An undefined code 7 gives "<action> failed (result 7): a result the library does not define"; a
// defined one has its name before "result".
std::string FailureText(const std::string& action, int code, ResultGroup group) {
  const ResultText* entry = Find(code, group);
  const std::string name = entry ? std::string(entry->name) + ", " : std::string();
  return action + " failed (" + name + "result " + std::to_string(code) + "): " + DescribeResult(code, group);
}

}  // namespace vesk::tool
