// The error reports against the real host: a link planted on its disk, and
// nodes that are real processes appending to one log at the same moment.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "session/error_report_text.h"
#include "steps/reporter.h"
#include "support/test_session.h"

namespace trevask {
namespace {

using testing::centred;
using testing::entry;
using testing::TestSession;
using testing::window_line;

TEST(ReportError, TheLogIsNeverWrittenThroughALink) {
  TestSession t;
  t.config().log_file = "C:\\ERR.LOG";
  testing::write_file(t.dir() / "c/victim", "not ours");
  ASSERT_EQ(symlink((t.dir() / "c/victim").c_str(), (t.dir() / "c/ERR.LOG").c_str()), 0);
  t.reporter().report_error("x");
  EXPECT_EQ(testing::read_file(t.dir() / "c/victim"), "not ours");
  EXPECT_EQ(window_line(t, 12), centred("ERROR: Can't open/lock log file"));
}

// Nodes appending at the same moment: every entry arrives whole.
TEST(ReportError, ConcurrentNodesLoseNoEntry) {
  TestSession t;
  t.config().log_file = "C:\\ERR.LOG";
  constexpr int kNodes = 6;
  constexpr int kEntries = 3;
  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The waits between attempts are real, so that a node that found the
      // log locked really waits for the other to finish; the pauses are not.
      t.clock().on_delay = [&](long long) {
        if (t.clock().delays.back() == 500)
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
      };
      t.command_line().node_number = static_cast<int16_t>(node);
      for (int i = 0; i < kEntries; ++i) t.reporter().report_error("entry " + std::to_string(i));
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);

  std::string log = testing::read_file(t.dir() / "c/ERR.LOG");
  std::string all_entries;
  for (int node = 1; node <= kNodes; ++node) {
    for (int i = 0; i < kEntries; ++i) {
      std::string one = entry("07-04-95 14:03:22", node, "entry " + std::to_string(i));
      EXPECT_NE(log.find(one), std::string::npos) << node << " " << i;
      all_entries += one;
    }
  }
  EXPECT_EQ(log.size(), all_entries.size());
}

}  // namespace
}  // namespace trevask
