// Names in the mounted folder and the entries they stand for: every name the
// device can hold maps to exactly one entry, every other name is refused with the
// errno a program can report, and what the folder shows maps back to the entry.
#include <gtest/gtest.h>

#include <cerrno>

#include "mount/mount_names.h"

namespace vesk::tool::mount {
namespace {

struct NameCase {
  const char* element;
  int error;
  const char* stored;  // the four stored characters, when accepted
  int extension;       // -1: a directory
};

class MapNameCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(MapNameCases, MapsOrRefuses) {
  const NameCase c = GetParam();
  const NameMapping m = MapName(c.element);
  ASSERT_EQ(m.error, c.error) << c.element;
  if (c.error != 0) return;
  EXPECT_EQ(std::string(m.entry.name.begin(), m.entry.name.end()), c.stored);
  EXPECT_EQ(m.entry.extension.value_or(-1), c.extension);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, MapNameCases,
    ::testing::Values(NameCase{"NOTE.1", 0, "NOTE", 1}, NameCase{"note.1", 0, "NOTE", 1},
                      NameCase{"A.0", 0, "A   ", 0}, NameCase{"LOGS", 0, "LOGS", -1},
                      NameCase{"a b.99", 0, "A B ", 99}, NameCase{"~0{}.100", 0, "~0{}", 100},
                      NameCase{"SP.102", 0, "SP  ", 102},
                      // Refused, never shortened or renamed.
                      NameCase{"NOTES.1", ENAMETOOLONG, "", 0}, NameCase{"README", ENAMETOOLONG, "", 0},
                      NameCase{"A*.1", EINVAL, "", 0}, NameCase{"A\xC3\xA9.1", EINVAL, "", 0},
                      NameCase{".1", EINVAL, "", 0}, NameCase{"A.", EINVAL, "", 0},
                      NameCase{"A.01", EINVAL, "", 0}, NameCase{"A.103", EINVAL, "", 0},
                      NameCase{"A.127", EINVAL, "", 0}, NameCase{"A.1000", EINVAL, "", 0},
                      NameCase{"A.x", EINVAL, "", 0}, NameCase{"A.1.2", EINVAL, "", 0},
                      NameCase{"A.-1", EINVAL, "", 0}));

TEST(MapPath, WalksDirectoriesAndStopsAtTheFirstBadElement) {
  const MountPath ok = MapPath("/logs/2024/NOTE.1");
  ASSERT_EQ(ok.error, 0);
  ASSERT_EQ(ok.directories.size(), 2u);
  EXPECT_EQ(CanonicalPath(ok), "/LOGS/2024/NOTE.1");
  EXPECT_FALSE(MapPath("/").leaf.has_value());
  EXPECT_EQ(MapPath("/LONGNAME/A.1").error, ENAMETOOLONG);
  EXPECT_EQ(MapPath("/A.1/B.1").error, ENOTDIR);  // a file holds no entries
}

struct ShownCase {
  const char* stored;
  int extension;
  const char* shown;  // null: the folder cannot show it
};

class ShownNameCases : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownNameCases, ShowsTheStoredNameOrNothing) {
  const ShownCase c = GetParam();
  FsName name{};
  std::copy(c.stored, c.stored + 4, name.begin());
  const std::optional<std::string> shown = ShownName(name, c.extension);
  if (!c.shown) {
    EXPECT_FALSE(shown.has_value()) << *shown;
    return;
  }
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(*shown, c.shown);
  // What the folder shows leads back to the same entry.
  const NameMapping back = MapName(*shown);
  ASSERT_EQ(back.error, 0);
  EXPECT_EQ(back.entry.name, name);
  EXPECT_EQ(back.entry.ExtensionOrDirectory(), c.extension);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ShownNameCases,
    ::testing::Values(ShownCase{"NOTE", 1, "NOTE.1"}, ShownCase{"A   ", 0, "A.0"}, ShownCase{"LOGS", 127, "LOGS"},
                      ShownCase{"A B ", 42, "A B.42"}, ShownCase{"LOG ", 100, "LOG.100"},
                      // Damaged entries: a byte outside the alphabet, no name, a file
                      // extension no file has.
                      ShownCase{"A\x01  ", 1, nullptr}, ShownCase{"A/B ", 1, nullptr},
                      ShownCase{"    ", 1, nullptr}, ShownCase{"NOTE", 110, nullptr}));

}  // namespace
}  // namespace vesk::tool::mount
