// The end of a listing on EPROM devices carries the bitmap as every listed entry
// does, from status memory or, while a program job is open, from the job: an empty
// root tells its free space on every EPROM kind.
#include <gtest/gtest.h>

#include "job/eprom_fixture.h"

namespace vesk::testing {
namespace {

constexpr std::uint8_t kJunk = 0xEE;

struct EmptyRootCase {
  FsFamily family;
  bool jobOpen;
};

class EpromEmptyRoot : public EpromTest, public ::testing::WithParamInterface<EmptyRootCase> {};

TEST_P(EpromEmptyRoot, ListsNothingAndCarriesTheBitmap) {
  Use(GetParam().family);
  FormatProgrammed();
  if (GetParam().jobOpen) ASSERT_EQ(Job(), VESK_OK);

  Octets entry(VESK_FILE_ENTRY_SIZE, kJunk);
  EXPECT_EQ(LkFirstFile(s(), b(), entry.data()), VESK_NONE);

  Octets onlyTheRoot(32, 0);
  onlyTheRoot[0] = 0x01;
  EXPECT_EQ(Octets(entry.begin() + 8, entry.end()), onlyTheRoot);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EpromEmptyRoot,
                         ::testing::Values(EmptyRootCase{kEprom4, false}, EmptyRootCase{kDualSwitch4, false},
                                           EmptyRootCase{kEprom16, false}, EmptyRootCase{kEprom16, true}),
                         [](const auto& info) {
                           return std::string(info.param.family.label) + (info.param.jobOpen ? "InAJob" : "");
                         });

}  // namespace
}  // namespace vesk::testing
