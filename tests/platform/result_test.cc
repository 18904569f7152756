#include "platform/result.h"

#include <gtest/gtest.h>

#include <string>

namespace updater::platform {
namespace {

struct TooLong {
  size_t limit = 0;
};

TEST(Result, HoldsEitherItsValueOrItsFailure) {
  Result<std::string> value = std::string("text");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "text");
  EXPECT_EQ(value->size(), 4u);

  Result<std::string> failed = SystemError{"CreateFileW", "C:\\a", 5, "Access is denied."};
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Describe(), "CreateFileW(C:\\a): Access is denied. (5)");

  // A room's own failure type.
  Result<std::string, TooLong> refused = TooLong{255};
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().limit, 255u);
}

// Reading the side a Result does not hold is the program's fault: the
// process stops there in every build instead of reading garbage.
TEST(ResultDeathTest, AskingForTheSideItDoesNotHoldAborts) {
#if defined(_WIN32)
  GTEST_SKIP() << "death tests start the test program again, which Wine does slowly";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Result<int> failed = SystemError{"open", "", 2, "No such file"};
  EXPECT_DEATH((void)failed.value(), "value\\(\\) of a Result that holds a failure");
  const Result<int, TooLong> held = 1;
  EXPECT_DEATH((void)held.error(), "error\\(\\) of a Result that holds a value");
  EXPECT_DEATH((void)Status::Ok().error(), "error\\(\\) of a Status that holds no failure");
#endif
}

}  // namespace
}  // namespace updater::platform
