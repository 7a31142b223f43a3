// The order in which a redirection byte's bits are programmed: every value on the way
// names a blank page, or there is no path at all (and the caller knows it is taking a
// risk).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "job/redirection_path.h"

namespace vesk::testing {
namespace {

struct PathCase {
  const char* what;
  std::uint8_t from;
  std::uint8_t to;
  std::set<unsigned> blank;
  std::vector<std::uint8_t> path;
};

TEST(RedirectionPath, EveryValueOnTheWayNamesABlankPage) {
  const PathCase cases[] = {
      {"one bit goes at once", 0, 8, {}, {8}},
      {"two bits over the blank one", 0, 3, {2}, {2, 3}},
      {"two bits, neither page blank", 0, 3, {}, {}},
      {"three bits over a blank chain", 0, 13, {8, 12}, {8, 12, 13}},
      {"three bits, the chain broken", 0, 13, {8}, {}},
      {"from bits already programmed", 4, 7, {6}, {6, 7}},
      {"a target without the programmed bits", 4, 3, {0, 1, 2, 3}, {}},
      {"nothing to program", 5, 5, {}, {}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto blank = [&c](unsigned page) { return c.blank.count(page) != 0; };
    EXPECT_EQ(job::SafeRedirectionPath(c.from, c.to, blank), c.path);
  }
}

}  // namespace
}  // namespace vesk::testing
