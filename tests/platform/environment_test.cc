#include "core/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "host/environment_posix.h"

namespace trevask {
namespace {

TEST(EnvironmentTest, SetEmptyAndUnsetAreThreeAnswers) {
  const Environment environment({{"DSZLOG", "/tmp/dsz.log"}, {"COMSPEC", ""}});
  ASSERT_NE(environment.get("DSZLOG"), nullptr);
  EXPECT_EQ(*environment.get("DSZLOG"), "/tmp/dsz.log");
  ASSERT_NE(environment.get("COMSPEC"), nullptr);
  EXPECT_EQ(*environment.get("COMSPEC"), "");
  EXPECT_EQ(environment.get("PATH"), nullptr);
  EXPECT_EQ(Environment().get("DSZLOG"), nullptr);
}

// Every variable is read once, when the program starts: a change made to
// the process later is not seen, and a variable the program does not read
// is not taken.
TEST(EnvironmentTest, TheProcessSnapshotHoldsWhatTheProgramReadsAsItWas) {
  ASSERT_EQ(setenv("TREVASK_COM8", "fd:9", 1), 0);
  ASSERT_EQ(setenv("TREVASK_DRIVE_Q", "", 1), 0);
  ASSERT_EQ(setenv("TREVASK_UNREAD", "x", 1), 0);
  unsetenv("DSZLOG");
  const Environment snapshot = read_process_environment();
  setenv("TREVASK_COM8", "stdio", 1);
  setenv("DSZLOG", "/tmp/late.log", 1);
  unsetenv("TREVASK_COM8");
  unsetenv("TREVASK_DRIVE_Q");
  unsetenv("TREVASK_UNREAD");
  unsetenv("DSZLOG");

  ASSERT_NE(snapshot.get("TREVASK_COM8"), nullptr);
  EXPECT_EQ(*snapshot.get("TREVASK_COM8"), "fd:9");
  ASSERT_NE(snapshot.get("TREVASK_DRIVE_Q"), nullptr);
  EXPECT_EQ(*snapshot.get("TREVASK_DRIVE_Q"), "");
  EXPECT_EQ(snapshot.get("DSZLOG"), nullptr);
  EXPECT_EQ(snapshot.get("TREVASK_UNREAD"), nullptr);
}

}  // namespace
}  // namespace trevask
