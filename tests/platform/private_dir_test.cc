// The node's own directory among the shared ones: made or taken over only
// when it is really ours, held against a second session of the same node,
// and never left through a link.
#include "ports/private_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::file_exists;
using testing::make_dirs;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class PrivateDirTest : public ::testing::Test {
 protected:
  std::string work() const { return dir / "WORK2"; }
  mode_t mode_of(const std::string& path) const {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  TempDir dir;
};

TEST_F(PrivateDirTest, MadeFreshWithTheNodesOwnMode) {
  const mode_t old = umask(0);
  PrivateDir held;
  EXPECT_EQ(PrivateDir::hold(work(), 0700, held), DirHold::held);
  umask(old);
  EXPECT_EQ(mode_of(work()), 0700u);

  const int fd = held.open_file("A.ZIP", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(file_exists(work() + "/A.ZIP"));
  EXPECT_EQ(held.entry_for("a.zip"), "A.ZIP");
  EXPECT_TRUE(held.remove_file("A.ZIP"));
  EXPECT_TRUE(held.remove_self());
  EXPECT_FALSE(file_exists(work()));
}

// Names are found in any case as the directory changes: by another program
// (each change shows in the directory's time, set here so that two changes
// within one tick of a coarse clock still differ) or by our own making.
TEST_F(PrivateDirTest, NamesInAnyCaseFollowTheDirectoryAsItChanges) {
  PrivateDir held;
  ASSERT_EQ(PrivateDir::hold(work(), 0700, held), DirHold::held);
  long long tick = 1000000000;
  auto changed = [&] {
    timespec times[2] = {{0, UTIME_OMIT}, {++tick, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, work().c_str(), times, 0), 0);
  };
  EXPECT_EQ(held.entry_for("NEW.TXT"), "NEW.TXT");
  write_file(work() + "/new.txt", "x");
  changed();
  EXPECT_EQ(held.entry_for("NEW.TXT"), "new.txt");
  ASSERT_EQ(unlink((work() + "/new.txt").c_str()), 0);
  changed();
  EXPECT_EQ(held.entry_for("NEW.TXT"), "NEW.TXT");

  const int fd = held.open_file("Ours.Txt", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(held.entry_for("OURS.TXT"), "Ours.Txt");
  write_file(work() + "/theirs.txt", "x");
  changed();
  EXPECT_EQ(held.entry_for("THEIRS.TXT"), "theirs.txt");
  EXPECT_EQ(held.entry_for("OURS.TXT"), "Ours.Txt");
}

TEST_F(PrivateDirTest, AnOldDirectoryOfOursIsTakenOverWithItsModeTightened) {
  make_dirs(work());
  chmod(work().c_str(), 0777);
  write_file(work() + "/LEFT.ZIP", "from a run that ended early");
  PrivateDir held;
  EXPECT_EQ(PrivateDir::hold(work(), 0700, held), DirHold::held);
  EXPECT_EQ(mode_of(work()), 0700u);
  EXPECT_EQ(held.plain_files(false), std::vector<std::string>{"LEFT.ZIP"});
}

TEST_F(PrivateDirTest, ALinkInItsPlaceIsNeverUsed) {
  const std::string elsewhere = dir / "elsewhere";
  make_dirs(elsewhere);
  write_file(elsewhere + "/a.zip", "not ours");
  symlink(elsewhere.c_str(), work().c_str());
  PrivateDir held;
  EXPECT_EQ(PrivateDir::hold(work(), 0700, held), DirHold::unusable);
  EXPECT_FALSE(held.held());
  EXPECT_LT(held.open_file("a.zip", O_WRONLY | O_TRUNC, 0600), 0);
  EXPECT_FALSE(held.remove_file("a.zip"));
  EXPECT_EQ(read_file(elsewhere + "/a.zip"), "not ours");
}

TEST_F(PrivateDirTest, LinksInsideAreNeitherFollowedNorListed) {
  const std::string outside = dir / "outside.zip";
  write_file(outside, "not ours");
  PrivateDir held;
  ASSERT_EQ(PrivateDir::hold(work(), 0700, held), DirHold::held);
  symlink(outside.c_str(), (work() + "/a.zip").c_str());
  EXPECT_LT(held.open_file("a.zip", O_WRONLY | O_CREAT | O_TRUNC, 0600), 0);
  EXPECT_EQ(held.plain_files(true), std::vector<std::string>{});
  // Deleting the name deletes the link, not what it points to.
  EXPECT_TRUE(held.remove_file("a.zip"));
  EXPECT_EQ(read_file(outside), "not ours");
  EXPECT_FALSE(held.open_file("../outside.zip", O_RDONLY, 0) >= 0);
}

TEST_F(PrivateDirTest, ASecondSessionOfTheSameNodeIsKeptOut) {
  PrivateDir first;
  ASSERT_EQ(PrivateDir::hold(work(), 0700, first), DirHold::held);
  // The other session is another process; a fork keeps the test simple.
  pid_t pid = fork();
  if (pid == 0) {
    PrivateDir second;
    _exit(PrivateDir::hold(work(), 0700, second) == DirHold::in_use ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PrivateDirTest, SomeoneElsesDirectoryIsNotTakenOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a directory owned by another user";
  make_dirs(work());
  write_file(work() + "/a.zip", "theirs");
  ASSERT_EQ(chown(work().c_str(), 65534, 65534), 0);
  PrivateDir held;
  EXPECT_EQ(PrivateDir::hold(work(), 0700, held), DirHold::unusable);
  EXPECT_EQ(read_file(work() + "/a.zip"), "theirs");
}

}  // namespace
}  // namespace trevask
