/*
 * Checks how finish_session ends the process. Since it exits, each call runs in the child of a
 * gtest death test. The parent sees only the exit status and what the child left on disk, such as
 * the log. Settings made before EXPECT_EXIT hold in the child too.
 */
#include <gtest/gtest.h>

#include <string>

#include "main/run_session.h"
#include "support/test_session.h"

namespace trevask {
namespace {

using testing::TestSession;

TEST(FinishSessionDeathTest, EndsWithTheLowEightBitsOfTheCode) {
  struct Case {
    int16_t code;
    // As an int16_t, -1 is 0xFFFF, and its low byte is 255.
    int status;
  } cases[] = {{0, 0}, {5, 5}, {200, 200}, {-1, 255}};
  for (const Case& c : cases) {
    TestSession t;
    EXPECT_EXIT(finish_session(t.run(), c.code), ::testing::ExitedWithCode(c.status), "") << c.code;
  }
}

// A file that fails to close turns any ending into 100, reported and logged.
TEST(FinishSessionDeathTest, AFileThatFailsToCloseGives100) {
  TestSession t;
  t.config().log_file = "C:\\ERR.LOG";
  testing::write_file(t.dir() / "c/OPEN.TXT", "still open");
  DosFile left_open = t.fs().open("C:\\OPEN.TXT", Access::read, Share::deny_write);
  ASSERT_TRUE(left_open.is_open());
  t.file_io().closes_to_fail = 1;  // its close fails

  EXPECT_EXIT(finish_session(t.run(), 7), ::testing::ExitedWithCode(100), "");
  EXPECT_NE(testing::read_file(t.dir() / "c/ERR.LOG")
                .find("\r\n   ERROR: Can't close all open files\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace trevask
