// The pieces every port driver is built from. A driver entry that lets an
// exception out takes the calling program down, and a session table that hands
// out the wrong port lets one program's session drive another's bus: both are
// checked here once, for every driver.
#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "common/entry_barrier.h"
#include "common/session_codec.h"
#include "common/session_table.h"

namespace {

// The fault policy handed to Guarded: kNoun begins each reason text, and Note receives the
// finished text. The members are static and therefore shared by the tests, so each test resets
// what it checks.
struct TestFaults {
  static constexpr const char* kNoun = "the test driver";
  static inline std::string noted;
  static inline int notes = 0;
  static void Note(const std::string& reason) noexcept {
    noted = reason;
    ++notes;
  }
};

// One kind of exception and the full reason text that Guarded must make of it.
struct BarrierCase {
  const char* name;
  void (*thrower)();
  const char* reason;
};

class Barrier : public testing::TestWithParam<BarrierCase> {};

TEST_P(Barrier, AnExceptionBecomesTheFailureResultWithItsReason) {
  TestFaults::noted.clear();
  TestFaults::notes = 0;
  // -7 is the failure result and 1 the normal one, so the two cannot be confused. The single note
  // checked below shows that one exception is reported once.
  const short result = vdrv::Guarded<TestFaults, short>(-7, [&]() -> short {
    GetParam().thrower();
    return 1;
  });
  EXPECT_EQ(result, -7);
  EXPECT_EQ(TestFaults::notes, 1);
  EXPECT_EQ(TestFaults::noted, GetParam().reason);
}

// std::bad_alloc is itself a std::exception but has a text of its own, so a barrier has to tell it
// apart before it handles the general kind. The int 42 has no what() and stands for everything
// outside that family.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, Barrier,
    testing::Values(BarrierCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "the test driver ran out of memory"},
                    BarrierCase{"StandardException", [] { throw std::runtime_error("bad port table"); },
                                "the test driver failed: bad port table"},
                    BarrierCase{"AnythingElse", [] { throw 42; }, "the test driver failed with an unknown error"}),
    [](const testing::TestParamInfo<BarrierCase>& info) { return std::string(info.param.name); });

TEST(Barrier, ANormalResultPassesThroughWithoutAReason) {
  TestFaults::notes = 0;
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((vdrv::Guarded<TestFaults, int>(-1, [] { return 0x35; })), 0x35);
  EXPECT_EQ(TestFaults::notes, 0);
}

// The library reads a handle with PortTypeOf/PortNumberOf; what a driver encodes
// must read back as the same port and type for every pair.
TEST(SessionCodec, EveryPortAndTypeReadsBack) {
  for (int number = 0; number < vdrv::kPortCount; ++number) {
    for (int type = 0; type < vdrv::kPortTypeCount; ++type) {
      // Port 5 with type 3 gives 0x35, which must read back as number 5 and type 3. Swapped fields
      // would still pass for pairs such as 3 and 3, so the loops try every pair.
      const int session = vdrv::SessionHandle(number, type);
      ASSERT_TRUE(vdrv::HasSessionShape(session)) << session;
      EXPECT_EQ(vesk::PortNumberOf(session), number);
      EXPECT_EQ(vesk::PortTypeOf(session), type);
    }
  }
  EXPECT_FALSE(vdrv::ValidPortAndType(16, 0));
  EXPECT_FALSE(vdrv::ValidPortAndType(0, 16));
  EXPECT_FALSE(vdrv::ValidPortAndType(-1, 0));
}

// A minimal port for SessionTable, with the mutex that Find holds and the types open on the port.
// The id is the test's own, to tell which port came back.
struct TestPort {
  std::mutex mutex;
  vdrv::SessionTypes sessions;
  int id = 0;
};

TEST(SessionTable, HandsOutTheLockedPortOfOpenSessionsOnly) {
  vdrv::SessionTable<TestPort> table;
  for (int n = 0; n < vdrv::kPortCount; ++n) table.At(n)->id = n;
  table.At(5)->sessions.Open(3);

  {
    // The result owns the lock on the port, and the enclosing braces end its life before the mutex
    // is tried again.
    auto found = table.Find(vdrv::SessionHandle(5, 3));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 5);
    EXPECT_EQ(found.number(), 5);
    EXPECT_EQ(found.type(), 3);
    EXPECT_FALSE(table.At(5)->mutex.try_lock()) << "the port must stay locked while it is held";
  }
  ASSERT_TRUE(table.At(5)->mutex.try_lock()) << "the lock must end with the holder";
  // Undoes the try_lock above; left locked, the mutex could block the later Find calls for port 5.
  table.At(5)->mutex.unlock();

  // Only 0x35 is open. The rows try 0x45, 0x36, 0x135 and -1; the third would match if the bits
  // above the two fields were simply masked away.
  const struct {
    const char* what;
    int session;
  } refused[] = {
      {"another type on the same port", vdrv::SessionHandle(5, 4)},
      {"the same type on another port", vdrv::SessionHandle(6, 3)},
      {"bits beyond the two fields", 0x100 | vdrv::SessionHandle(5, 3)},
      {"a negative handle", -1},
  };
  for (const auto& c : refused) EXPECT_FALSE(table.Find(c.session)) << c.what;

  table.At(5)->sessions.Close(3);
  EXPECT_FALSE(table.Find(vdrv::SessionHandle(5, 3))) << "an ended session";
  // Type 3 was the only one open on port 5, so closing it leaves the port without sessions.
  EXPECT_FALSE(table.At(5)->sessions.Any());
  EXPECT_EQ(table.At(16), nullptr);
  EXPECT_EQ(table.At(-1), nullptr);
}

}  // namespace
