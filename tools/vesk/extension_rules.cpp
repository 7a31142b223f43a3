/*
 * Decides from one table which file extensions a device may hold, and words the refusals and the
 * help from the same rows. ExtensionRefusal judges the number alone; ExtensionRefusalOn runs it
 * first and then applies the row's test to the memory kind. An empty string means that the
 * extension is accepted.
 */
#include "extension_rules.h"

#include <array>

#include "memory_kinds.h"

namespace vesk::tool {
namespace {

struct ExtensionRule {
  int first;
  int last;
  const char* role;         // what a file of these extensions is
  const char* allowedOn;    // the devices that take it, in words
  bool (*onKind)(int kind);  // the same as a test of the memory kind; null: no device
};

bool AnyFileSystem(int) { return true; }
bool EpromOnly(int kind) { return IsEpromKind(kind); }
bool KindSixOnly(int kind) { return kind == 6; }
bool KindTenOnly(int kind) { return kind == 10; }

// The rows cover 0 to 127 without gaps or overlaps, so exactly one fits each number in that range.
// A new row must keep this, since RuleOf returns the first match.
constexpr std::array kRules{
    ExtensionRule{0, 99, "ordinary files", "every device with a file system", AnyFileSystem},
    ExtensionRule{100, 100, "add files (append-only)", "EPROM devices only (memory kinds 2, 3 and 4)", EpromOnly},
    ExtensionRule{101, 101, "a one-page special file", "devices of memory kind 6 only", KindSixOnly},
    ExtensionRule{102, 102, "a one-page special file", "devices of memory kind 10 only", KindTenOnly},
    ExtensionRule{103, 126, "not used", "no device", nullptr},
    ExtensionRule{127, 127, "marks a directory", "directories, named without an extension", nullptr},
};

const ExtensionRule* RuleOf(int extension) {
  for (const ExtensionRule& rule : kRules) {
    if (extension >= rule.first && extension <= rule.last) return &rule;
  }
  return nullptr;
}

std::string RangeText(const ExtensionRule& rule) {
  return rule.first == rule.last ? std::to_string(rule.first)
                                 : std::to_string(rule.first) + " to " + std::to_string(rule.last);
}

}  // namespace

std::string ExtensionRefusal(int extension) {
  const ExtensionRule* rule = RuleOf(extension);
  if (rule == nullptr) return "the extension is a number 0 to 102";
  // Has to come before the onKind test: the row for 127 has no test either and would otherwise be
  // reported as not used.
  if (extension == 127) return "extension 127 marks a directory; a directory is named without an extension";
  if (rule->onKind == nullptr) {
    return "extensions " + RangeText(*rule) + " are not used (files take 0 to 99, and 100 to 102 on some devices)";
  }
  return {};
}

std::string ExtensionRefusalOn(int extension, int memoryKind) {
  std::string refusal = ExtensionRefusal(extension);
  if (!refusal.empty()) return refusal;
  const ExtensionRule* rule = RuleOf(extension);
  // Neither pointer can be null here, because ExtensionRefusal has already refused numbers without
  // a row and rows without a test. For extension 101 on kind 10, KindSixOnly is false and the
  // refusal below is returned.
  if (rule->onKind(memoryKind)) return {};
  return "extension " + std::to_string(extension) + " is " + rule->role + ", which " + rule->allowedOn +
         " hold; this device's memory is of kind " + std::to_string(memoryKind);
}

std::string ExtensionRulesText() {
  std::string text = "Extensions:\n";
  for (const ExtensionRule& rule : kRules) {
    std::string range = RangeText(rule);
    // Pads the range to a column of 12. The longest, 103 to 126, takes 10 characters; one of more
    // than 12 would be cut.
    range.resize(12, ' ');
    text += "  " + range + rule.role + " (" + rule.allowedOn + ")\n";
  }
  return text;
}

}  // namespace vesk::tool
