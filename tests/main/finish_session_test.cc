#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "main/run_session.h"
#include "session/session.h"
#include "support/test_session.h"

namespace trevask {
namespace {

using testing::TestSession;

// The descriptor through which this process holds `host_path`, or -1.
int descriptor_of(const std::string& host_path) {
  int found = -1;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (dirent* entry = readdir(fds)) {
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[PATH_MAX];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == host_path) {
      found = std::atoi(entry->d_name);
    }
  }
  closedir(fds);
  return found;
}

TEST(FinishSessionDeathTest, EndsWithTheLowEightBitsOfTheCode) {
  struct Case {
    int16_t code;
    int status;
  } cases[] = {{0, 0}, {5, 5}, {200, 200}, {-1, 255}};
  for (const Case& c : cases) {
    TestSession t;
    EXPECT_EXIT(finish_session(t.session(), c.code), ::testing::ExitedWithCode(c.status), "")
        << c.code;
  }
}

// A file that fails to close turns any ending into 100, reported and logged.
TEST(FinishSessionDeathTest, AFileThatFailsToCloseGives100) {
  TestSession t;
  t.config().log_file = "C:\\ERR.LOG";
  testing::write_file(t.dir() / "c/OPEN.TXT", "still open");
  DosFile left_open = t.fs().open("C:\\OPEN.TXT", Access::read, Share::deny_write);
  int fd = descriptor_of(t.dir() / "c/OPEN.TXT");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(close(fd), 0);  // closing it again will fail

  EXPECT_EXIT(finish_session(t.session(), 7), ::testing::ExitedWithCode(100), "");
  EXPECT_NE(testing::read_file(t.dir() / "c/ERR.LOG")
                .find("\r\n   ERROR: Can't close all open files\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace trevask
