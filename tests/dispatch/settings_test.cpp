// Decimal conversion of settings texts.
#include "dispatch/settings.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Leading blanks and one sign are accepted, reading stops at the first non-digit, and a text
// without digits gives 0. Numbers beyond 32 bits stop at the nearest limit. The lowest value is
// written as -2147483647 - 1 because 2147483648 does not fit an int.
TEST(ParseDecimal, ReadsLikeTheSettingsAreWritten) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"4", 4},          {"  12", 12},       {"-3", -3},       {"+7x", 7},         {"abc", 0},
      {"", 0},           {"9 9", 9},         {"\t5", 5},       {"-", 0},           {"0012", 12},
      {"2147483647", 2147483647},            {"99999999999999999999", 2147483647},
      {"-2147483648", -2147483647 - 1},      {"-99999999999999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vesk
