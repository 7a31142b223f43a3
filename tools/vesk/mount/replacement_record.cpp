/*
 * Makes and recognises the names a replacement uses, and turns its record into bytes and back.
 * EncodeRecord() and ParseRecord() share one layout through Put() and Take(). Parsing is strict
 * because the recovery renames and deletes the files that a record names.
 */
#include "mount/replacement_record.h"

#include <algorithm>
#include <cstring>

namespace vesk::tool::mount {
namespace {

constexpr char kTemporaryMark = '~';
constexpr char kTemporaryDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kTemporaryDigitCount = 36;
constexpr char kRecordMagic[] = "RPL1";
// The array also holds a terminating zero, which this length leaves out of the record.
constexpr std::size_t kMagicLength = 4;
constexpr std::size_t kNameBytes = 5;  // four of the name, one of the extension
// 4 + 3 * 5 = 19 bytes, which fits one page of 28.
constexpr std::size_t kRecordLength = kMagicLength + 3 * kNameBytes;
constexpr int kRecordExtension = 0;
constexpr int kHighestFileExtension = 102;

// strchr also finds the terminating zero of the digits, so a zero byte has to be ruled out first.
bool IsTemporaryDigit(std::uint8_t c) { return c != 0 && std::strchr(kTemporaryDigits, c) != nullptr; }

void Put(std::vector<std::uint8_t>& out, const EntryName& name) {
  out.insert(out.end(), name.name.begin(), name.name.end());
  out.push_back(static_cast<std::uint8_t>(name.ExtensionOrDirectory()));
}

// Reads five bytes from `at` without a bounds check: the caller must have checked the size.
std::optional<EntryName> Take(const std::vector<std::uint8_t>& in, std::size_t at) {
  EntryName name;
  std::copy(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + 4),
            name.name.begin());
  const int extension = in[at + 4];
  if (extension > kHighestFileExtension) return std::nullopt;
  if (!ShownName(name.name, extension)) return std::nullopt;
  name.extension = extension;
  return name;
}

}  // namespace

EntryName RecordName() {
  EntryName name;
  // The second "~" is not a temporary digit, so IsTemporaryName() is false for this name.
  name.name = {'~', '~', '~', '~'};
  name.extension = kRecordExtension;
  return name;
}

bool IsRecordName(const FsName& name, int extension) {
  const EntryName record = RecordName();
  return name == record.name && extension == kRecordExtension;
}

int TemporaryNameCount() { return kTemporaryDigitCount * kTemporaryDigitCount * kTemporaryDigitCount; }

EntryName TemporaryName(const EntryName& target, int n) {
  EntryName temporary = target;
  // Writes n in base 36, highest digit first, and keeps the target's extension. For n = 46 the
  // digits are 46 / 1296 = 0, 46 / 36 % 36 = 1 and 46 % 36 = 10, which gives "~01A". n must be
  // from 0 to 46655, or the first index runs past the digits.
  temporary.name = {static_cast<std::uint8_t>(kTemporaryMark),
                    static_cast<std::uint8_t>(kTemporaryDigits[n / (kTemporaryDigitCount * kTemporaryDigitCount)]),
                    static_cast<std::uint8_t>(kTemporaryDigits[n / kTemporaryDigitCount % kTemporaryDigitCount]),
                    static_cast<std::uint8_t>(kTemporaryDigits[n % kTemporaryDigitCount])};
  return temporary;
}

bool IsTemporaryName(const FsName& name) {
  return name[0] == kTemporaryMark && IsTemporaryDigit(name[1]) && IsTemporaryDigit(name[2]) &&
         IsTemporaryDigit(name[3]);
}

std::vector<std::uint8_t> EncodeRecord(const ReplacementRecord& record) {
  std::vector<std::uint8_t> out(kRecordMagic, kRecordMagic + kMagicLength);
  Put(out, record.target);
  Put(out, record.fresh);
  Put(out, record.kept);
  return out;
}

std::optional<ReplacementRecord> ParseRecord(const std::vector<std::uint8_t>& content) {
  // The size is tested first, which keeps the comparison and the three Take() calls inside the
  // content.
  if (content.size() != kRecordLength || !std::equal(kRecordMagic, kRecordMagic + kMagicLength, content.begin())) {
    return std::nullopt;
  }
  const std::optional<EntryName> target = Take(content, kMagicLength);
  const std::optional<EntryName> fresh = Take(content, kMagicLength + kNameBytes);
  const std::optional<EntryName> kept = Take(content, kMagicLength + 2 * kNameBytes);
  if (!target || !fresh || !kept) return std::nullopt;
  // The mount names its temporary files one way only, and never the file itself.
  if (!IsTemporaryName(fresh->name) || !IsTemporaryName(kept->name) || fresh->name == kept->name) return std::nullopt;
  if (fresh->extension != target->extension || kept->extension != target->extension) return std::nullopt;
  // With this the target, the two temporary files and the record are four different names, so no
  // step of the recovery can hit the wrong one.
  if (IsTemporaryName(target->name) || IsRecordName(target->name, *target->extension)) return std::nullopt;
  return ReplacementRecord{*target, *fresh, *kept};
}

}  // namespace vesk::tool::mount
