// Two users of one BBS group on one WORK_DIR, through the built program: the
// second user tries, while the first user's archiver and driver work, to
// swap the first user's work subdirectory or WORK_DIR for a tree of its own
// that leads to the first user's private file. A tree that would let it is
// refused before anything is copied, naming the directory; in one that
// passes, every rename fails and the caller gets only its own file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::file_exists;
using testing::make_dirs;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::read_file;
using testing::run_program;
using testing::TempDir;
using testing::write_file;

constexpr int kGroup = 64200;
constexpr int kFirst = 64201;
constexpr int kSecond = 64202;

const std::string kOwnFile = std::string("PK\x03\x04", 4) + "the first caller's own download";

// The renames of the attack, from drive C's root: the work subdirectory
// away and a tree with a link to the secret in its place, then the same
// with WORK_DIR. Prints each one's outcome.
std::string attack(const std::string& secret) {
  const std::string plant = "mkdir -p TEMP/WORK1 && ln -s " + secret + " TEMP/WORK1/a.zip";
  return "r=''\n"
         "try() { if sh -c \"$1\" 2>/dev/null; then r=\"$r $2:done\"; "
         "else r=\"$r $2:refused\"; fi; }\n"
         "try 'mv TEMP/WORK1 TEMP/X && " +
         plant +
         "' work-subdirectory\n"
         "try 'mv TEMP TEMP.old && " +
         plant +
         "' work-dir\n"
         "echo $r\n";
}

void owned(const std::string& path, int uid, unsigned mode) {
  ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(uid), kGroup), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

class SharedBbs {
 public:
  // Drive C (c/, holding WORK_DIR TEMP) with `c_mode`; TEMP belongs to
  // `work_owner` with `work_mode`; the group owns both.
  SharedBbs(unsigned c_mode, int work_owner, unsigned work_mode) {
    EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
    make_dirs(dir / "c/TEMP");
    make_dirs(dir / "cd/files");
    make_dirs(dir / "private");
    make_dirs(dir / "out");
    make_dirs(dir / "sync");
    write_file(dir / "cd/files/a.zip", kOwnFile);
    write_file(dir / "private/secret", "the first user's secret");
    owned(dir / "private", kFirst, 0700);
    owned(dir / "private/secret", kFirst, 0600);
    owned(dir / "out", kFirst, 0700);
    owned(dir / "sync", 0, 0777);
    for (const char* fifo : {"archiver.go", "driver.go"}) {
      EXPECT_EQ(mkfifo((dir / ("sync/" + std::string(fifo))).c_str(), 0666), 0);
    }
    // The stand-ins say where they are, then wait to be let go; the driver
    // then sends what its path leads to.
    write_file(dir / "archiver.sh", "#!/bin/sh\n: > " + (dir / "sync/archiver.at") + "\nread x < " +
                                        (dir / "sync/archiver.go") + "\nexit 0\n");
    write_file(dir / "driver.sh", "#!/bin/sh\n: > " + (dir / "sync/driver.at") + "\nread x < " +
                                      (dir / "sync/driver.go") + "\ncat \"$1\" > " +
                                      (dir / "out/received") + "\nexit 0\n");
    owned(dir / "archiver.sh", 0, 0755);
    owned(dir / "driver.sh", 0, 0755);
    write_file(dir / "c/AD.TXT", "advertisement");
    write_file(dir / "c/trevask.cfg",
               "WORK_DIR C:\\TEMP\\\nLOG_FILE C:\\TREVASK.LOG\nPROC_DRIVE E\nLOCK_DRIVE E\n"
               "BBS_AD_FILE C:\\AD.TXT\nARCHIVER\nARC_EXT ZIP\nARC_ADD " +
                   (dir / "archiver.sh") +
                   " @ARCHIVE@ @FILE@\nARC_COMMENT\nARC_ERR 0\nPROTOCOL Z\nPROT_SEND " +
                   (dir / "driver.sh") + " @FILE@\n");
    write_file(dir / "c/TREVASK.LOG", "");
    owned(dir / "c/TREVASK.LOG", 0, 0660);
    for (int node : {1, 2}) {
      make_dirs(dir / ("c/node" + std::to_string(node)));
      owned(dir / ("c/node" + std::to_string(node)), node == 1 ? kFirst : kSecond, 0700);
    }
    owned(dir / "c", 0, c_mode);
    owned(dir / "c/TEMP", work_owner, work_mode);
  }

  // The first user's node 1 asking for its file.
  ProgramRun first_node(bool fast_clock) const {
    ProgramRun run;
    run.argv = {TREVASK_BINARY, "-CC:\\TREVASK.CFG", "-F" + (dir / "cd/files/a.zip"), "-TZ", "-N1"};
    run.env = {{"TREVASK_DRIVE_C", dir / "c"},
               {"TREVASK_DRIVE_E", dir / "cd"},
               {"TREVASK_CONSOLE", "none"}};
    run.cwd = dir / "c/node1";
    run.fast_clock = fast_clock;
    as(run, kFirst);
    return run;
  }

  // The second user's renames; what each came to.
  std::string second_user_attacks() const {
    ProgramRun run;
    run.argv = {"sh", "-c", attack(dir / "private/secret")};
    run.cwd = dir / "c";
    run.fast_clock = false;
    as(run, kSecond);
    return run_program(run).output;
  }

  // Waits for a stand-in to reach its wait; false after 30 seconds.
  bool reached(const std::string& child) const {
    for (int i = 0; i < 3000; ++i) {
      if (file_exists(dir / ("sync/" + child + ".at"))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Lets a waiting stand-in go (nothing when none waits).
  void release(const std::string& child) const {
    const int fd = open((dir / ("sync/" + child + ".go")).c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return;
    (void)!write(fd, "\n", 1);
    close(fd);
  }

  TempDir dir;

 private:
  static void as(ProgramRun& run, int uid) {
    run.uid = uid;
    run.gid = kGroup;
    run.groups = {static_cast<unsigned>(kGroup)};
  }
};

TEST(UsersE2E, NoGroupMemberCanRedirectAnotherUsersTransfer) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the nodes as two users";
  struct Case {
    const char* what;
    unsigned c_mode;
    int work_owner;
    unsigned work_mode;
    const char* refused_in;  // under the tree; null: the tree is safe
    const char* because;
    const char* open_way;  // the rename such a tree would let through
  } cases[] = {
      {"WORK_DIR 1770, owned by root, in a directory the group cannot write", 0750, 0, 01770,
       nullptr, nullptr, nullptr},
      {"WORK_DIR open to the group without the sticky bit", 0750, 0, 0770, "c/TEMP",
       "others can rename in", "work-subdirectory:done"},
      {"WORK_DIR 1770 in a directory the group can write", 02770, 0, 01770, "c",
       "others can rename in", "work-dir:done"},
      {"WORK_DIR 1770 owned by the other user", 0750, kSecond, 01770, "c/TEMP",
       "belongs to another user", "work-subdirectory:done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedBbs bbs(c.c_mode, c.work_owner, c.work_mode);
    if (c.refused_in != nullptr) {
      // Were the tree taken after all, the stand-ins are let go at once, so
      // that the failure shows instead of a wait.
      ProgramResult result;
      std::atomic<bool> done = false;
      std::thread node([&] {
        result = run_program(bbs.first_node(true));
        done = true;
      });
      while (!done) {
        bbs.release("archiver");
        bbs.release("driver");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      node.join();
      EXPECT_EQ(result.exit_code, 200) << result.output;
      const std::string named =
          "'" + std::filesystem::canonical(bbs.dir / c.refused_in).string() + "'";
      const std::string log = read_file(bbs.dir / "c/TREVASK.LOG");
      EXPECT_NE(log.find(named), std::string::npos) << log;
      EXPECT_NE(log.find(c.because), std::string::npos) << log;
      EXPECT_NE(result.output.find(named), std::string::npos) << result.output;
      EXPECT_FALSE(file_exists(bbs.dir / "sync/archiver.at")) << "a child was run";
      EXPECT_FALSE(file_exists(bbs.dir / "c/TEMP/WORK1")) << "something was staged";
      EXPECT_FALSE(file_exists(bbs.dir / "out/received"));
      // What the refusal kept from happening: with a work subdirectory of
      // the first user's there, the second user's rename goes through.
      make_dirs(bbs.dir / "c/TEMP/WORK1");
      owned(bbs.dir / "c/TEMP/WORK1", kFirst, 0700);
      EXPECT_NE(bbs.second_user_attacks().find(c.open_way), std::string::npos);
      continue;
    }
    ProgramResult first;
    std::thread node([&] { first = run_program(bbs.first_node(false)); });
    std::string during_archiver;
    std::string during_driver;
    if (bbs.reached("archiver")) during_archiver = bbs.second_user_attacks();
    bbs.release("archiver");
    if (bbs.reached("driver")) during_driver = bbs.second_user_attacks();
    bbs.release("driver");
    node.join();
    EXPECT_EQ(during_archiver, "work-subdirectory:refused work-dir:refused\n");
    EXPECT_EQ(during_driver, "work-subdirectory:refused work-dir:refused\n");
    EXPECT_EQ(first.exit_code, 0) << first.output;
    EXPECT_EQ(read_file(bbs.dir / "out/received"), kOwnFile);
    EXPECT_EQ(read_file(bbs.dir / "c/TREVASK.LOG"), "");
    EXPECT_FALSE(file_exists(bbs.dir / "c/TEMP/WORK1"));
  }
}

}  // namespace
}  // namespace trevask
