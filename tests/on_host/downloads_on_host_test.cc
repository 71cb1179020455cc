// Download processing against the real host: links planted on its disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "core/exit_codes.h"
#include "downloads/downloads_fixture.h"
#include "steps/downloads.h"

namespace trevask::testing {
namespace {

class ProcessDownloads : public ::testing::Test {
 protected:
  // Writes the BBS's list file into drive C's root and processes it.
  int16_t process_list(NodeSession& node, std::string_view content) {
    write_file(node.host("c/dl.lst"), content);
    return node.asking_for("@C:\\DL.LST").process_downloads(node.staged);
  }
};

TEST_F(ProcessDownloads, NothingIsWrittenThroughALinkPlantedInTheWorkArea) {
  struct Case {
    const char* what;
    const char* link;  // under c/, pointing at d/victim/a.zip or d/victim
    bool to_dir;
  } cases[] = {{"the work subdirectory", "TEMP/WORK0", true},
               {"a staged copy", "TEMP/WORK0/A.ZIP", false},
               {"the new list file", "TREVASK.0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeSession node;
    write_file(node.host("cd/a.zip"), "from the CD");
    write_file(node.host("d/victim/a.zip"), "not ours");
    make_dirs(node.host("c/TEMP"));
    if (!c.to_dir) make_dirs(node.host("c/TEMP/WORK0"));
    const std::string target = node.host(c.to_dir ? "d/victim" : "d/victim/a.zip");
    ASSERT_EQ(symlink(target.c_str(), node.host(std::string("c/") + c.link).c_str()), 0);
    EXPECT_EQ(process_list(node, "E:\\A.ZIP\n"), kProcessingFailed);
    EXPECT_EQ(read_file(node.host("d/victim/a.zip")), "not ours");
    auto entries = std::filesystem::directory_iterator(node.host("d/victim"));
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1) << "nothing made there";
  }
}

// The drive lock's fixture, on the host's disk.
class DriveLock : public ::testing::Test {
 protected:
  DriveLock() {
    make_dirs(node.host("c/TEMP"));
    node.config().delay_prompt = "PLEASE WAIT";
    node.config().abort_prompt = "GIVING UP";
    node.progress().processing_started();
    // The error window's image will cover the first line.
    node.kit().print(node.progress().online_window(), "\n");
  }
  std::string lock_file(int group) { return node.host("c/TEMP/LOCKED." + std::to_string(group)); }

  NodeSession node;
};

TEST_F(DriveLock, ALinkPlantedAsTheLockFileIsWaitedOnAndNeverFollowed) {
  node.config().lock_groups = {"E"};
  node.config().abort_time = 1;
  write_file(node.host("d/victim.txt"), "not ours");
  ASSERT_EQ(symlink(node.host("d/victim.txt").c_str(), lock_file(0).c_str()), 0);
  std::string lock_path;
  EXPECT_EQ(node.stager().take_drive_lock('E', lock_path), kLockTimedOut);
  EXPECT_EQ(read_file(node.host("d/victim.txt")), "not ours");
  struct stat st {};
  EXPECT_EQ(lstat(lock_file(0).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
}  // namespace trevask::testing
