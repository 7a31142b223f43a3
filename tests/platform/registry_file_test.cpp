// The settings file parser: encodings, value types, lookups, and the files that
// must not open at all.
#include "platform/posix/registry_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace vesk::platform::registry_file {
namespace {

// Feeds whole settings files, built in memory, to ParseKey and checks the values it returns or the
// refusal it reports. Tables of valid, malformed and line-numbered cases cover the grammar;
// further tests cut, mutate and enlarge files to check what holds for input nobody wrote down by
// hand. The cases share the key path, a version 5.00 header and a section line, so a case usually
// differs from a valid file in one point. No file on disk is involved, and expected strings are
// given as UTF-8 whatever the encoding of the input.
constexpr std::string_view kKey = "Software\\Corvane\\Vantor Drivers";
const std::string kHeader5 = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kSection = "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\r\n";

// Writes each code unit low byte first after the mark FF FE, so U+00E9 becomes E9 00. Units are
// copied without a check, which lets the malformed cases build text with an unpaired surrogate or,
// by adding or dropping a byte, of odd length.
std::string Utf16LeWithBom(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// The parser's string data includes its terminating zero, so the expected bytes must too:
// Text("4") is 34 00 in hex.
std::vector<std::uint8_t> Text(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// One value that a case must yield. For strings, data is UTF-8 with the final zero; for other
// types it is the raw bytes, a dword being four of them, low byte first.
struct Expected {
  const char* name;
  bool isString;
  std::vector<std::uint8_t> data;
};

// valueCount is compared with the number of values the key holds. Without it, a value taken by
// mistake from another section, or one that survived its deletion, would go unnoticed, because the
// listed values are only looked up by name.
struct ValidCase {
  const char* what;
  std::string file;
  std::vector<Expected> values;
  std::size_t valueCount;
};

// Some literals are split, as in "\x9F" "e", because a hex escape takes in every hex digit that
// follows: unsplit, the letter e would become part of the escape. Keep the split when editing
// these texts.
std::vector<ValidCase> ValidCases() {
  return {
      {"UTF-8 without a byte-order mark", kHeader5 + kSection + "\"DebugLevel\"=\"4\"\r\n",
       {{"DebugLevel", true, Text("4")}}, 1},
      {"UTF-8 with a byte-order mark and plain line feeds",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
       "\"TYPE0\"=\"libvsim32.so\"\n\"Stra\xC3\x9F" "e\"=\"\xE2\x82\xAC\"\n",
       {{"TYPE0", true, Text("libvsim32.so")}, {"Stra\xC3\x9F" "e", true, Text("\xE2\x82\xAC")}}, 2},
      {"UTF-16LE with a byte-order mark, as the registry editor writes it",
       Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n\r\n"
                      u"[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\r\n"
                      u"\"DebugFile\"=\"c:\\\\logs\\\\Gr\u00FC\u00DFe \U0001F600.txt\"\r\n"
                      u"\"Number\"=dword:0000000c\r\n"),
       {{"DebugFile", true, Text("c:\\logs\\Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80.txt")},
        {"Number", false, {0x0C, 0, 0, 0}}},
       2},
      {"REGEDIT4 with 8-bit text",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\r\n\"Name\"=\"caf\xE9 \x80\"\r\n",
       {{"Name", true, Text("caf\xC3\xA9 \xE2\x82\xAC")}}, 1},
      {"escapes in names and strings",
       kHeader5 + kSection + "\"Path\"=\"c:\\\\drivers\\\\x.dll\"\r\n\"Say \\\"hi\\\"\"=\"a \\\"b\\\" c\"\r\n",
       {{"Path", true, Text("c:\\drivers\\x.dll")}, {"Say \"hi\"", true, Text("a \"b\" c")}}, 2},
      {"dword values as four little-endian bytes",
       kHeader5 + kSection + "\"A\"=dword:FFFFFFFE\r\n\"B\"=DWORD:12345678\r\n\"C\"=dword:7\r\n",
       {{"A", false, {0xFE, 0xFF, 0xFF, 0xFF}}, {"B", false, {0x78, 0x56, 0x34, 0x12}}, {"C", false, {7, 0, 0, 0}}},
       3},
      {"hex values, over continued lines, of any type",
       kHeader5 + kSection + "\"Blob\"=hex:01,02,\\\r\n  ff, 0A\r\n\"Empty\"=hex:\r\n\"Multi\"=hex(7):41,00,00,00\r\n"
                             "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n",
       {{"Blob", false, {1, 2, 0xFF, 0x0A}},
        {"Empty", false, {}},
        {"Multi", false, {0x41, 0, 0, 0}},
        {"Qword", false, {1, 0, 0, 0, 0, 0, 0, 0}}},
       4},
      {"string data given as hex: UTF-16LE in version 5.00 files",
       kHeader5 + kSection + "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n\"Sz\"=hex(1):e9,00,00,00\r\n",
       {{"Expand", true, Text("%A%")}, {"Sz", true, Text("\xC3\xA9")}}, 2},
      {"string data given as hex: 8-bit text in REGEDIT4 files",
       "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n\"Expand\"=hex(2):25,41,25,e9,00\n",
       {{"Expand", true, Text("%A%\xC3\xA9")}}, 1},
      {"the default value, comments, blanks and spaces around '='",
       kHeader5 + "; settings of the drivers\r\n" + kSection + "\r\n  ; indented comment\r\n@=\"default\"\r\n"
                  "\"Spaced\" = \"yes\"  \r\n",
       {{"", true, Text("default")}, {"Spaced", true, Text("yes")}}, 2},
      {"names without regard to case, section in other case and the HKCU form",
       kHeader5 + "[hkey_current_user\\SOFTWARE\\corvane\\vantor drivers]\r\n\"DebugLevel\"=\"1\"\r\n"
                  "[HKCU\\Software\\Corvane\\Vantor Drivers]\r\n\"DEBUGLEVEL\"=\"2\"\r\n",
       {{"debuglevel", true, Text("2")}}, 1},
      {"other keys, subkeys and other hives are not ours",
       kHeader5 + "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"A\"=\"other\"\r\n" + kSection + "\"B\"=\"ours\"\r\n" +
           "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers\\Sub]\r\n\"C\"=\"sub\"\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Corvane\\Vantor Drivers]\r\n\"D\"=\"machine\"\r\n",
       {{"B", true, Text("ours")}}, 1},
      {"deletions and later values replace earlier ones",
       kHeader5 + kSection + "\"A\"=\"1\"\r\n\"B\"=\"2\"\r\n\"A\"=-\r\n\"B\"=\"3\"\r\n",
       {{"B", true, Text("3")}}, 1},
      {"a key deleted and made again holds only the later values",
       kHeader5 + kSection + "\"A\"=\"1\"\r\n[-HKEY_CURRENT_USER\\Software\\Corvane]\r\n\"Z\"=\"ignored\"\r\n" + kSection +
           "\"B\"=\"2\"\r\n",
       {{"B", true, Text("2")}}, 1},
      {"an empty section is a key without values", kHeader5 + kSection, {}, 0},
      {"a last line without a line end", kHeader5 + kSection + "\"A\"=\"x\"", {{"A", true, Text("x")}}, 1},
  };
}

TEST(RegistryFileParser, ReadsTheValuesOfTheKey) {
  for (const ValidCase& c : ValidCases()) {
    // Names the case in each failure below, including those of the ASSERT lines, which end the
    // whole test and leave the later cases unrun.
    SCOPED_TRACE(c.what);
    const std::optional<KeyValues> key = ParseKey(c.file, kKey);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->All().size(), c.valueCount);
    for (const Expected& expected : c.values) {
      // The pointer refers into key, which lives until the end of this round of the loop. Find
      // ignores case, so the table may spell a name differently from the file, as "debuglevel"
      // does.
      const Value* value = key->Find(expected.name);
      ASSERT_NE(value, nullptr) << expected.name;
      EXPECT_EQ(value->isString, expected.isString) << expected.name;
      EXPECT_EQ(value->data, expected.data) << expected.name;
    }
  }
}

TEST(RegistryFileParser, LooksUpOnlyNamesThatExist) {
  const auto key = ParseKey(kHeader5 + kSection + "\"DebugLevel\"=\"4\"\r\n", kKey);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->Find("DebugFile"), nullptr);
  // One letter short of an existing name: a lookup has to compare the full length, not just a
  // common beginning.
  EXPECT_EQ(key->Find("DebugLeve"), nullptr);
  EXPECT_EQ(key->Find(""), nullptr);  // no default value was written
}

TEST(RegistryFileParser, KeyDeletedAtTheEndCannotBeOpened) {
  // Here the section was opened and filled before the deletion, so the parser must forget a key it
  // has already found, not merely skip a section.
  const std::string file = kHeader5 + kSection + "\"A\"=\"1\"\r\n[-HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\r\n";
  EXPECT_FALSE(ParseKey(file, kKey).has_value());
  // Deleting a sibling whose name merely begins like an ancestor leaves the key.
  EXPECT_TRUE(ParseKey(kHeader5 + kSection + "[-HKEY_CURRENT_USER\\Software\\Corv]\r\n", kKey).has_value());
}

// A file that must be refused as a whole: even when valid values come before the fault, ParseKey
// returns nothing rather than the values read so far.
struct MalformedCase {
  const char* what;
  std::string file;
};

std::vector<MalformedCase> MalformedCases() {
  const std::string valid = kHeader5 + kSection;
  std::string oddUtf16 = Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\r\n");
  // The text before this byte is a complete, valid file in UTF-16, so the odd byte count is the
  // only fault.
  oddUtf16.push_back('\n');
  return {
      {"an empty file", ""},
      {"a header alone", "Windows Registry Editor Version 5.00\r\n"},
      {"no section of the key", kHeader5 + "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"A\"=\"1\"\r\n"},
      {"a wrong header", "Windows Registry Editor Version 4.00\r\n" + kSection},
      {"no header", kSection + "\"A\"=\"1\"\r\n"},
      {"a value before any section", kHeader5 + "\"A\"=\"1\"\r\n" + kSection},
      {"a junk line", valid + "hello\r\n"},
      {"an unterminated string", valid + "\"A\"=\"abc\r\n"},
      {"an unterminated name", valid + "\"A=\"abc\"\r\n"},
      {"a string ending in a lone backslash", valid + "\"A\"=\"abc\\\"\r\n"},
      {"an unknown escape", valid + "\"A\"=\"a\\nb\"\r\n"},
      {"junk after a string", valid + "\"A\"=\"a\" b\r\n"},
      {"a missing '='", valid + "\"A\" \"a\"\r\n"},
      {"a value of no known form", valid + "\"A\"=4\r\n"},
      {"a dword without digits", valid + "\"A\"=dword:\r\n"},
      {"a dword with bad digits", valid + "\"A\"=dword:0000000g\r\n"},
      {"a dword of nine digits", valid + "\"A\"=dword:000000001\r\n"},
      {"a hex byte of three digits", valid + "\"A\"=hex:123\r\n"},
      {"a bad hex digit", valid + "\"A\"=hex:1g\r\n"},
      {"an empty hex byte", valid + "\"A\"=hex:01,,02\r\n"},
      {"a hex list ending in a comma", valid + "\"A\"=hex:01,\r\n"},
      {"a hex list continued past the end", valid + "\"A\"=hex:01,\\\r\n"},
      {"a hex type without its parenthesis", valid + "\"A\"=hex(2:00\r\n"},
      {"a hex type that is no number", valid + "\"A\"=hex(z):00\r\n"},
      {"a hex value without a colon", valid + "\"A\"=hex 01\r\n"},
      {"UTF-16 string data of odd length", valid + "\"A\"=hex(2):41,00,00\r\n"},
      {"an unclosed section", kHeader5 + "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers\r\n"},
      {"an empty section name", valid + "[]\r\n"},
      {"an empty deletion", valid + "[-]\r\n"},
      {"UTF-16 of odd length", oddUtf16},
      {"UTF-16 with an unpaired surrogate", Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n"
                                                           u"[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\r\n"
                                                           u"\"A\"=\"\xD800\"\r\n")},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0W", 4)},
      {"a byte-order mark before invalid UTF-8", "\xEF\xBB\xBF" + valid + "\"A\"=\"\xC3\"\r\n"},
      {"a zero byte in 8-bit text", valid + std::string("\"A\"=\"a\0b\"\r\n", 12)},
      {"a file above the size limit", valid + "\"A\"=\"1\"\r\n;" + std::string(kMaximumFileSize, 'x') + "\r\n"},
  };
}

TEST(RegistryFileParser, MalformedFilesGiveNoKey) {
  for (const MalformedCase& c : MalformedCases()) {
    // EXPECT rather than ASSERT, so that one file wrongly accepted does not hide the cases after
    // it.
    EXPECT_FALSE(ParseKey(c.file, kKey).has_value()) << c.what;
  }
}

TEST(RegistryFileParser, SizeLimitIsInclusive) {
  std::string file = kHeader5 + kSection + "\"A\"=\"1\"\r\n;";
  // Fills the rest of a comment line, so the text stays valid at any length. The file then has
  // exactly kMaximumFileSize bytes and must open; the single byte added below takes it over the
  // limit.
  file += std::string(kMaximumFileSize - file.size(), 'x');
  ASSERT_EQ(file.size(), kMaximumFileSize);
  EXPECT_TRUE(ParseKey(file, kKey).has_value());
  file.push_back('x');
  EXPECT_FALSE(ParseKey(file, kKey).has_value());
}

// A file cut short anywhere either gives no key or gives values exactly as written:
// never the front part of a string.
TEST(RegistryFileParser, TruncatedFileNeverGivesPartOfAValue) {
  // Strings only: a dword may have fewer than eight digits, so a shortened one would parse as
  // another number, whereas a string without its closing quote is refused.
  const std::string file = kHeader5 + kSection + "\"DebugLevel\"=\"4\"\r\n\"DebugFile\"=\"c:\\\\x\\\\log.txt\"\r\n"
                                                 "\"TYPE3\"=\"libdriver.so\"\r\n";
  const std::optional<KeyValues> whole = ParseKey(file, kKey);
  ASSERT_TRUE(whole.has_value());
  // Tries every proper prefix, from the empty file to the one lacking just the last line feed. A
  // cut right after the quote that closes "4" still gives a key, since the last line needs no line
  // end; a cut inside the log path gives none.
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    const std::optional<KeyValues> part = ParseKey(std::string_view(file).substr(0, cut), kKey);
    if (!part) continue;
    for (const Value& value : part->All()) {
      // A prefix may hold fewer values than the whole file, but each one it does hold must exist
      // there with identical data.
      const Value* full = whole->Find(value.name);
      ASSERT_NE(full, nullptr) << "cut at " << cut;
      EXPECT_EQ(value.data, full->data) << "cut at " << cut;
    }
  }
}

// Walks the text one character at a time: the lead byte tells how many continuation bytes follow,
// and each of those must have the form 10xxxxxx. For E2 82 AC the lead gives 2, both followers
// match, and i moves on by 3. Empty text passes.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // 9 marks a byte that cannot start a character, such as a continuation byte on its own; real
    // counts go from 0 to 3.
    const std::size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 9;
    // The last byte needed is at i + extra. With C3 as the final byte of a text of length n, i is
    // n - 1 and i + 1 equals n, so the character is cut off and the loop below must not read it.
    if (extra == 9 || i + extra >= text.size())
      return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Random and mutated files: the parser must neither crash nor hand out text that
// is not UTF-8 (run under the sanitizers this also checks every access).
TEST(RegistryFileParser, RandomInputNeverBreaksIt) {
  // A fixed seed gives the same sequence in each run, so a failing input can be reproduced.
  std::mt19937 random(20070827);
  // One seed for each way of decoding: UTF-8, UTF-16LE and 8-bit REGEDIT4 text. Starting from
  // valid files lets the edits reach deep into the parser instead of failing at the header.
  const std::string seeds[] = {
      kHeader5 + kSection + "\"A\"=\"x\\\\y\"\r\n\"B\"=dword:0000000c\r\n\"C\"=hex(2):41,00,\\\r\n 00,00\r\n@=\"d\"\r\n",
      Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n[HKCU\\Software\\Corvane\\Vantor Drivers]\r\n\"\u00E9\"=\"\u00E9\"\r\n"),
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n\"A\"=\"\xE9\"\n\"B\"=hex:01\n",
  };
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string input = seeds[round % 3];
    // Every fifth round uses 0 to 299 random bytes in place of a seed. Every tenth puts a valid
    // header and section in front, as pure noise would hardly get past the first line.
    if (round % 5 == 0) {
      input.assign(random() % 300, '\0');
      for (char& c : input) c = static_cast<char>(random());
      if (round % 10 == 0) input = kHeader5 + kSection + input;
    } else {
      const int edits = 1 + static_cast<int>(random() % 4);
      // An erase can empty the input, and the modulo below would then divide by zero; hence the
      // test for empty before each edit.
      for (int e = 0; e < edits && !input.empty(); ++e) {
        const std::size_t at = random() % input.size();
        switch (random() % 3) {
          case 0: input[at] = static_cast<char>(random()); break;
          // erase stops at the end of the string by itself, so a count reaching beyond it is
          // harmless; at is always below the size.
          case 1: input.erase(at, 1 + random() % 8); break;
          // Inserts one character that means something to the grammar. The literal has 11 written
          // characters plus its terminating zero, so the indexes 0 to 11 are all valid and a zero
          // byte comes up for both 10 and 11.
          default: input.insert(at, 1, "\"\\,:=[]\r\n\xFF\0"[random() % 12]); break;
        }
      }
    }
    const std::optional<KeyValues> key = ParseKey(input, kKey);
    if (!key) continue;
    ++opened;
    for (const Value& value : key->All()) {
      EXPECT_TRUE(IsUtf8(value.name));
      if (value.isString) {
        // The view includes the terminating zero, which is itself a valid one-byte character.
        EXPECT_TRUE(IsUtf8(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size())));
      }
    }
  }
  // Some mutations leave a valid file: the loop did reach the value checks.
  EXPECT_GT(opened, 0);
}


namespace where_it_fails {

// what labels the case in failures, while sentence is matched as a substring, so a message may be
// reworded around it.
struct PlacedFault {
  const char* what;
  std::string file;
  std::size_t line;       // 0: not tied to one line
  const char* sentence;   // a part of the message
};

std::vector<PlacedFault> PlacedFaults() {
  const std::string header = "Windows Registry Editor Version 5.00\n\n";
  const std::string section = "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n";
  std::string truncatedUtf16 = Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                              u"[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\r\n"
                                              u"\"TYPE0\"=\"libvsim32.so\"\r\n");
  truncatedUtf16.pop_back();  // half of the last code unit is missing
  return {
      {"an unquoted value", header + section + "\"DebugLevel\"=\"1\"\n\"DefaultPortNum\"=0\n", 5, "needs its quotes"},
      {"a bad header", "Windows Registry Editor Version 4.00\n\n" + section, 1, "the first line must be"},
      {"an empty file", "", 1, "the first line must be"},
      {"truncated UTF-16", truncatedUtf16, 4, "UTF-16"},
      {"an unterminated string", header + section + "\"A\"=\"open\n", 4, "complete quoted text"},
      {"a value outside any section", header + "\"A\"=\"1\"\n" + section, 3, "before the first section"},
      {"bad hex bytes", header + section + "\n\n\"A\"=hex:01,zz\n", 6, "two hex digits"},
      {"a zero character", header + section + std::string("\"A\"=\"1\"\n\"B\"=\"\0\"\n", 16), 5, "zero character"},
      {"a hex list running off the end", header + section + "\"A\"=hex:01,\\\n", 4, "past the end"},
      {"no section of the key", header + "[HKEY_CURRENT_USER\\Software\\Other]\n", 0, "no section"},
  };
}

// A refusal says on which line the file goes wrong and why, so that the user can
// mend it: the vesk tool prints it as FILE:LINE.
TEST(RegistryFileParser, RefusalNamesTheLineAndTheFault) {
  for (const PlacedFault& c : PlacedFaults()) {
    // Made anew for each case, so a line or message left from the previous refusal cannot satisfy
    // the checks.
    ParseError error;
    EXPECT_FALSE(ParseKey(c.file, kKey, &error).has_value()) << c.what;
    EXPECT_EQ(error.line, c.line) << c.what << ": " << error.message;
    EXPECT_NE(error.message.find(c.sentence), std::string::npos) << c.what << ": " << error.message;
  }
}

// Every value is looked up by name: a file of many values must parse in time that
// grows with its size, not with the square of its values (80,000 values once took
// seconds). The bound is far above the linear cost, even under the sanitizers.
TEST(RegistryFileParser, ParsesAFileOfTheLargestSizeInLinearTime) {
  std::string file = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n";
  // Numbered names are all different, so count is also the number of values expected. A line such
  // as "V7"="1" takes 9 bytes with its line feed, and stopping 64 bytes short of the limit leaves
  // room for the last line added.
  std::size_t count = 0;
  while (file.size() < kMaximumFileSize - 64) file += "\"V" + std::to_string(count++) + "\"=\"1\"\n";
  // Timing starts once the text is built, so only the parse is measured, on a clock that is never
  // set back.
  const auto started = std::chrono::steady_clock::now();
  const std::optional<KeyValues> values = ParseKey(file, kKey);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->All().size(), count);
  ASSERT_NE(values->Find("v" + std::to_string(count - 1)), nullptr) << "names compare without regard to case";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 3000) << count << " values";
}

// Set, remove and set again keep the order of first appearance and find the
// latest data.
TEST(RegistryFileParser, RemovedValuesLeaveNoTrace) {
  // Trace: "a"=- removes A, so the later "A"="4" counts as new and goes behind C. B was never
  // removed; "b"="5" replaces its data in place and also its spelling. The result is b, C, A.
  const std::string file = "REGEDIT4\n\n[HKCU\\Software\\Corvane\\Vantor Drivers]\n\"A\"=\"1\"\n\"B\"=\"2\"\n"
                           "\"a\"=-\n\"C\"=\"3\"\n\"A\"=\"4\"\n\"b\"=\"5\"\n";
  const std::optional<KeyValues> values = ParseKey(file, kKey);
  ASSERT_TRUE(values.has_value());
  std::vector<std::string> names;
  for (const Value& value : values->All()) names.push_back(value.name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "C", "A"}));
  EXPECT_EQ(values->Find("B")->data, Text("5"));
  EXPECT_EQ(values->Find("a")->data, Text("4"));
}

}  // namespace where_it_fails

}  // namespace
}  // namespace vesk::platform::registry_file
