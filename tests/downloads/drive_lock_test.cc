#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "core/exit_codes.h"
#include "downloads_fixture.h"
#include "host/stop_signals.h"
#include "steps/downloads.h"
#include "steps/remote.h"
#include "support/memory_dos_fs.h"
#include "support/recording_processes.h"
#include "ui/windows.h"

namespace trevask::testing {
namespace {

constexpr const char* kTimedOut = "ERROR: Timed out waiting for source drive to unlock";
constexpr const char* kLocked = "Source drive locked...";

class DriveLock : public ::testing::Test {
 protected:
  DriveLock() {
    node.make_dir("c/TEMP");
    node.config().delay_prompt = "PLEASE WAIT";
    node.config().abort_prompt = "GIVING UP";
    node.progress().processing_started();
    // The error window's image will cover the first line.
    node.kit().print(node.progress().online_window(), "\n");
  }
  std::size_t polls() {
    const auto& delays = node.clock().delays;
    return static_cast<std::size_t>(std::count(delays.begin(), delays.end(), 250));
  }
  // The lock file of `group`, below the node's tree.
  static std::string lock_file(int group) { return "c/TEMP/LOCKED." + std::to_string(group); }
  // Elapsed times at the end of the poll waits after which the online user
  // window first showed `text`; -1 when it never did.
  void watch_for(const std::string& text) {
    node.clock().on_delay = [this, text](long long elapsed) {
      if (seen_at < 0 && node.screen().seen(text)) seen_at = elapsed;
    };
  }

  NodeSession node{in_memory};
  long long seen_at = -1;
};

TEST_F(DriveLock, UsesTheFirstGroupThatHoldsTheDrive) {
  node.config().lock_groups = {"EF", "GHE"};
  struct Case {
    char drive;
    int group;  // -1: in no group
  };
  for (Case c : {Case{'E', 0}, Case{'F', 0}, Case{'G', 1}, Case{'H', 1}, Case{'D', -1}}) {
    SCOPED_TRACE(c.drive);
    std::string lock_path = "stale";
    ASSERT_EQ(node.stager().take_drive_lock(c.drive, lock_path), 0);
    if (c.group < 0) {
      EXPECT_EQ(lock_path, "");
    } else {
      EXPECT_EQ(lock_path, "C:\\TEMP\\LOCKED." + std::to_string(c.group));
      EXPECT_TRUE(node.has(lock_file(c.group)));
      EXPECT_EQ(node.get(lock_file(c.group)), "");
      node.stager().release_drive_lock(lock_path);
      EXPECT_FALSE(node.has(lock_file(c.group)));
    }
  }
  // A free lock is taken at the first test: no wait, nothing sent.
  EXPECT_EQ(node.clock().elapsed_ms, 0);
  EXPECT_EQ(node.online_lines(), std::vector<std::string>{});
  EXPECT_TRUE(node.screen().seen(kLocked));
}

TEST_F(DriveLock, TakesTheLockWhenTheOtherNodeFreesIt) {
  node.config().lock_groups = {"E"};
  LockFile other = live_lock(node, "C:\\TEMP\\LOCKED.0");
  node.clock().on_delay = [&other](long long elapsed) {
    if (elapsed == 2000) other.release();
  };
  std::string lock_path;
  ASSERT_EQ(node.stager().take_drive_lock('E', lock_path), 0);
  EXPECT_EQ(node.clock().elapsed_ms, 2000);
  EXPECT_EQ(node.clock().delays, std::vector<int>(8, 250));
  EXPECT_EQ(lock_path, "C:\\TEMP\\LOCKED.0");
  EXPECT_TRUE(node.has(lock_file(0)));
  EXPECT_FALSE(node.screen().seen("PLEASE WAIT"));
}

TEST_F(DriveLock, GivesUpWhenTheLockIsHeldThroughout) {
  node.config().lock_groups = {"E"};
  LockFile other = live_lock(node, "C:\\TEMP\\LOCKED.0");
  watch_for("PLEASE WAIT");
  std::string lock_path;
  EXPECT_EQ(node.stager().take_drive_lock('E', lock_path), kLockTimedOut);
  // Sent after the wait that ended at 5.25 s, before the next one ended.
  EXPECT_EQ(seen_at, 5500);
  // 120 polls of 250 ms, then the error's tone and pause.
  EXPECT_EQ(polls(), 120u);
  EXPECT_EQ(node.clock().delays.size(), 122u);
  EXPECT_EQ(node.clock().delays.back(), 5000);
  EXPECT_EQ(node.online_lines(1), (std::vector<std::string>{"PLEASE WAIT", "", "GIVING UP"}));
  EXPECT_NE(node.log().find(kTimedOut), std::string::npos);
  // The other node's lock is not ours to touch.
  EXPECT_TRUE(node.has(lock_file(0)));
  EXPECT_EQ(lock_path, "");
}

TEST_F(DriveLock, TimesAreSixteenBitPollCounts) {
  struct Case {
    int16_t delay_time;
    int16_t abort_time;
    int polls;  // 250 ms waits before the time-out
    bool delay_prompt;
  };
  const Case cases[] = {
      {5, 30, 120, true},    {0, 2, 8, true},   {2, 2, 8, false},    {-1, 3, 12, false},
      {1, 0, 0, false},      {1, -5, 0, false}, {1, 8192, 0, false},  // 8192 * 4 wraps
      {8192, 10, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.delay_time << " " << c.abort_time);
    NodeSession other{in_memory};
    other.make_dir("c/TEMP");
    other.config().lock_groups = {"E"};
    other.config().delay_time = c.delay_time;
    other.config().abort_time = c.abort_time;
    other.config().delay_prompt = "PLEASE WAIT";
    other.progress().processing_started();
    LockFile holder = live_lock(other, "C:\\TEMP\\LOCKED.0");
    std::string lock_path;
    EXPECT_EQ(other.stager().take_drive_lock('E', lock_path), kLockTimedOut);
    const auto& delays = other.clock().delays;
    EXPECT_EQ(std::count(delays.begin(), delays.end(), 250), c.polls);
    EXPECT_EQ(delays.size(), static_cast<std::size_t>(c.polls) + 2);  // and the error's
    EXPECT_EQ(other.screen().seen("PLEASE WAIT"), c.delay_prompt);
    EXPECT_NE(other.log().find(kTimedOut), std::string::npos);
  }
}

TEST_F(DriveLock, AbortTimeZeroTimesOutWithoutTouchingTheLockFile) {
  node.config().lock_groups = {"E"};
  node.config().abort_time = 0;
  std::string lock_path;
  EXPECT_EQ(node.stager().take_drive_lock('E', lock_path), kLockTimedOut);
  EXPECT_FALSE(node.has(lock_file(0)));
  EXPECT_EQ(polls(), 0u);
  EXPECT_EQ(node.online_lines(1), (std::vector<std::string>{"", "", "GIVING UP"}));
}

TEST_F(DriveLock, LockFileThatCannotBeMadeLetsTheCopyGoAhead) {
  node.config().lock_groups = {"E"};
  node.config().work_dir = "C:\\MISSING\\";
  std::string lock_path = "stale";
  EXPECT_EQ(node.stager().take_drive_lock('E', lock_path), 0);
  EXPECT_EQ(lock_path, "");
  EXPECT_TRUE(node.screen().seen(kLocked));
  EXPECT_EQ(node.clock().elapsed_ms, 0);
  EXPECT_EQ(node.log(), "");
}

TEST_F(DriveLock, ALockLeftByADeadNodeIsTakenOverAtOnce) {
  // A lock file that no live node holds: its node was killed, or the
  // machine lost power, between taking and releasing it.
  node.config().lock_groups = {"E"};
  node.put(lock_file(0), "");
  std::string lock_path;
  ASSERT_EQ(node.stager().take_drive_lock('E', lock_path), 0);
  EXPECT_EQ(node.clock().elapsed_ms, 0);
  EXPECT_EQ(lock_path, "C:\\TEMP\\LOCKED.0");
  // Held now: a third node waits for it.
  LockFile third;
  MemoryDosFs third_node(node.memory().drives(), node.memory().tree());
  EXPECT_EQ(third_node.take_lock("C:\\TEMP\\LOCKED.0", third), LockTake::held);
  node.stager().release_drive_lock(lock_path);
  EXPECT_FALSE(node.has(lock_file(0)));
}

TEST_F(DriveLock, ADirectoryOfTheLockFileNameCountsAsTaken) {
  node.config().lock_groups = {"E"};
  node.config().abort_time = 1;
  node.make_dir(lock_file(0));
  std::string lock_path;
  EXPECT_EQ(node.stager().take_drive_lock('E', lock_path), kLockTimedOut);
  EXPECT_EQ(polls(), 4u);
}

// Through the whole loop: the lock is held during the copy only, and given
// back whatever the copy's result.
class LockedProcessing : public ::testing::Test {
 protected:
  LockedProcessing() {
    node.config().lock_groups = {"F", "E"};
    node.config().proc_drives = "EF";
  }
  NodeSession node{in_memory};
};

TEST_F(LockedProcessing, TimeOutEndsProcessingWith122) {
  node.put("cd/a.zip", "x");
  node.make_dir("c/TEMP");
  LockFile other = live_lock(node, "C:\\TEMP\\LOCKED.1");
  node.config().abort_prompt = "GIVING UP";
  node.put("c/dl.lst", "E:\\A.ZIP\n");
  EXPECT_EQ(node.asking_for("@C:\\DL.LST").process_downloads(node.staged), kLockTimedOut);
  EXPECT_EQ(node.online_lines(1), (std::vector<std::string>{"", "   A.ZIP", "", "GIVING UP"}));
  EXPECT_FALSE(node.has("c/TEMP/WORK0/A.ZIP"));
  EXPECT_FALSE(node.has("c/TREVASK.0"));
}

// A stop asked for while another node holds the lock ends the wait at the
// next poll: no time-out, no prompt, nothing reported, nothing taken.
TEST_F(LockedProcessing, AStopEndsTheWaitAndIsHandedUp) {
  node.put("cd/a.zip", "x");
  node.make_dir("c/TEMP");
  LockFile other = live_lock(node, "C:\\TEMP\\LOCKED.1");
  node.config().abort_prompt = "GIVING UP";
  node.clock().on_delay = [](long long elapsed) {
    if (elapsed >= 2000) request_stop(SIGHUP);
  };
  node.put("c/dl.lst", "E:\\A.ZIP\n");
  const int16_t result = node.asking_for("@C:\\DL.LST").process_downloads(node.staged);
  request_stop(0);
  EXPECT_EQ(result, kStopped);
  EXPECT_LT(node.clock().elapsed_ms, 3000);
  EXPECT_EQ(node.online_lines(1), (std::vector<std::string>{"", "   A.ZIP"}));
  EXPECT_EQ(node.log(), "");
  EXPECT_FALSE(node.stager().holds_drive_lock());
  EXPECT_FALSE(node.has("c/TEMP/WORK0/A.ZIP"));
}

TEST_F(LockedProcessing, ReleasedAfterAFailedOpen) {
  node.put("c/dl.lst", "E:\\GONE.ZIP\n");
  EXPECT_EQ(node.asking_for("@C:\\DL.LST").process_downloads(node.staged), kProcessingFailed);
  EXPECT_TRUE(node.screen().seen(kLocked));
  EXPECT_FALSE(node.has("c/TEMP/LOCKED.1"));
}

TEST_F(LockedProcessing, ReleasedAfterAFullDisk) {
  node.put("cd/a.zip", std::string(100000, 'a'));
  node.put("c/dl.lst", "E:\\A.ZIP\n");
  node.memory().fill_disk_after(50000);
  EXPECT_EQ(node.asking_for("@C:\\DL.LST").process_downloads(node.staged), 0);
  EXPECT_FALSE(node.has("c/TEMP/LOCKED.1"));
  EXPECT_EQ(node.get("c/TREVASK.0"), node.host("cd/a.zip\n"));
}

TEST(LockPerFile, EachCopyTakesTheLockAndGivesItBackBeforeTheArchiveStep) {
  // Stands in for the archiver, which runs after each copy: it notes whether
  // the lock was free then, and the first time it lets another node take the
  // lock for 750 ms.
  RecordingProcesses archiver;
  NodeSession node(in_memory, 0, &archiver);
  const std::string lock = "c/TEMP/LOCKED.0";
  std::vector<bool> lock_seen;
  LockFile other;  // the other node's hold on it
  archiver.during = [&] {
    lock_seen.push_back(node.has(lock));
    if (lock_seen.size() == 1) {
      other = live_lock(node, "C:\\TEMP\\LOCKED.0");
      node.clock().on_delay = [&](long long elapsed) {
        if (elapsed == 750) other.release();
      };
    }
  };
  Config& config = node.config();
  config.lock_groups = {"E"};
  config.bbs_ad_file = "C:\\AD.TXT";
  ArchiverDef def;
  def.type = "TST";
  def.add_vector.program = "add-ad";
  config.archivers.push_back(def);
  node.put("cd/a.tst", "a");
  node.put("cd/b.tst", "b");
  node.put("c/dl.lst", "E:\\A.TST\nE:\\B.TST\n");

  ASSERT_EQ(node.asking_for("@C:\\DL.LST").process_downloads(node.staged), 0);
  EXPECT_EQ(lock_seen, (std::vector<bool>{false, false}));
  // The second file waited for the lock that the first one had given back.
  EXPECT_EQ(node.clock().elapsed_ms, 750);
  EXPECT_EQ(node.get("c/TEMP/WORK0/B.TST"), "b");
  EXPECT_FALSE(node.has("c/TEMP/LOCKED.0"));
}

}  // namespace
}  // namespace trevask::testing
