// The drive lock file between nodes: each "node" here is its own open of the
// file, which is all flock(2) tells apart; separate processes are used where
// a node has to die.
#include "ports/lock_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::file_exists;
using testing::make_dirs;
using testing::TempDir;
using testing::write_file;

constexpr unsigned kMode = 0660;

class LockFileTest : public ::testing::Test {
 protected:
  std::string path() const { return dir / "LOCKED.0"; }
  ino_t inode() const {
    struct stat st {};
    return lstat(path().c_str(), &st) == 0 ? st.st_ino : 0;
  }
  TempDir dir;
};

TEST_F(LockFileTest, FreeLockIsMadeHeldAndDeletedOnRelease) {
  LockFile mine;
  ASSERT_EQ(LockFile::take(path(), kMode, mine), LockTake::taken);
  EXPECT_TRUE(mine.held());
  struct stat st {};
  ASSERT_EQ(stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // Group access whatever the umask: the other nodes are the group.
  EXPECT_EQ(st.st_mode & 0777, kMode);

  LockFile other;
  EXPECT_EQ(LockFile::take(path(), kMode, other), LockTake::held);
  EXPECT_FALSE(other.held());
  mine.release();
  EXPECT_FALSE(file_exists(path()));
  EXPECT_EQ(LockFile::take(path(), kMode, other), LockTake::taken);
}

TEST_F(LockFileTest, NamesThatAreNoLockOfOursAreNeverTakenOrFollowed) {
  const std::string outside = dir / "outside.txt";
  write_file(outside, "keep");
  struct Case {
    const char* what;
    void (*plant)(const std::string& path, const std::string& outside);
  } cases[] = {
      {"link to a file",
       [](const std::string& p, const std::string& o) { symlink(o.c_str(), p.c_str()); }},
      {"dangling link",
       [](const std::string& p, const std::string&) { symlink("/nonexistent/x", p.c_str()); }},
      {"directory", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0700); }},
      {"fifo", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant(path(), outside);
    LockFile lock;
    EXPECT_EQ(LockFile::take(path(), kMode, lock), LockTake::held);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(testing::read_file(outside), "keep");
    struct stat st {};
    EXPECT_EQ(lstat(path().c_str(), &st), 0) << "the planted name stays";
    if (S_ISDIR(st.st_mode))
      rmdir(path().c_str());
    else
      unlink(path().c_str());
  }
}

TEST_F(LockFileTest, OnlyAFailureOtherThanExistingMeansNoLock) {
  LockFile lock;
  EXPECT_EQ(LockFile::take(dir / "missing/LOCKED.0", kMode, lock), LockTake::cannot_create);
  EXPECT_FALSE(lock.held());
}

TEST_F(LockFileTest, LockOfADeadNodeIsTakenOverAndAHeldOneIsNot) {
  // A node that died holding the lock: its file stays, its flock is gone.
  pid_t dead = fork();
  if (dead == 0) {
    LockFile lock;
    _exit(LockFile::take(path(), kMode, lock) == LockTake::taken ? 0 : 1);
  }
  int status = 0;
  waitpid(dead, &status, 0);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(file_exists(path()));
  // A node that knows no flock made its lock file the old way: a file alone.
  const ino_t left = inode();

  LockFile heir;
  ASSERT_EQ(LockFile::take(path(), kMode, heir), LockTake::taken);
  EXPECT_EQ(inode(), left) << "taken over in place, not made anew";
  LockFile third;
  EXPECT_EQ(LockFile::take(path(), kMode, third), LockTake::held);
  heir.release();
  EXPECT_FALSE(file_exists(path()));
}

TEST_F(LockFileTest, ANodeThatOpenedTheLockBeforeItsReleaseDoesNotTakeANewerOne) {
  // B opens the lock file of a dead node; A takes it over, copies and
  // releases; C makes a fresh lock. Only now does B get to flock the old
  // file, which nobody holds: B must see that the name is C's, not take it.
  write_file(path(), "");
  const int late = open(path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(late, 0);
  LockFile a;
  ASSERT_EQ(LockFile::take(path(), kMode, a), LockTake::taken);
  a.release();
  LockFile c;
  ASSERT_EQ(LockFile::take(path(), kMode, c), LockTake::taken);

  LockFile b;
  EXPECT_EQ(LockFile::claim(late, path(), b), LockFile::Claim::renamed);
  EXPECT_FALSE(b.held());
  EXPECT_TRUE(file_exists(path()));
  LockFile d;
  EXPECT_EQ(LockFile::take(path(), kMode, d), LockTake::held) << "C still holds it";

  // The other order: B got its descriptor of C's live file and finds it busy.
  const int early = open(path().c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(LockFile::claim(early, path(), b), LockFile::Claim::busy);
}

TEST_F(LockFileTest, AMakerThatLosesItsFreshFileToAWaiterBacksOff) {
  // The maker created the file but a waiter got the flock first: the file is
  // the waiter's, and the maker must neither hold nor delete it.
  write_file(path(), "");
  LockFile waiter;
  ASSERT_EQ(LockFile::take(path(), kMode, waiter), LockTake::taken);
  const int makers = open(path().c_str(), O_RDWR | O_CLOEXEC);
  LockFile maker;
  EXPECT_EQ(LockFile::claim(makers, path(), maker), LockFile::Claim::busy);
  EXPECT_FALSE(maker.held());
  EXPECT_TRUE(file_exists(path()));
}

TEST_F(LockFileTest, ManyProcessesNeverHoldItAtOnceEvenWhenSomeDie) {
  // Eight processes take and release the lock in a loop, counting themselves
  // in and out of a shared counter while they hold it; a third of them die
  // holding it (counted out first: what matters is that no two live holders
  // ever meet, and that the dead ones' locks do not stop the others).
  auto* inside =
      static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                                          MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(inside, MAP_FAILED);
  new (inside) std::atomic<int>(0);
  constexpr int kNodes = 8;
  constexpr int kTurns = 40;
  std::vector<pid_t> pids;
  for (int n = 0; n < kNodes; ++n) {
    pid_t pid = fork();
    if (pid == 0) {
      alarm(30);  // a lock nobody can take over would hang the test
      for (int turn = 0; turn < kTurns;) {
        LockFile lock;
        if (LockFile::take(path(), kMode, lock) != LockTake::taken) {
          usleep(200);
          continue;
        }
        if (inside->fetch_add(1) != 0) _exit(2);
        usleep(100);
        inside->fetch_sub(1);
        if (n % 3 == 0 && turn == kTurns / 2) raise(SIGKILL);
        lock.release();
        ++turn;
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  int killed = 0;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      ++killed;
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(killed, 3);
  munmap(inside, sizeof(std::atomic<int>));
}

}  // namespace
}  // namespace trevask
