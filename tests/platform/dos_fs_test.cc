/*
 * Runs HostDosFs against a real temporary directory tree: DOS paths go in, and the results are
 * checked on the host files themselves. The fixture maps C: to "c" and E: to "cd", with
 * "c/home/bbs" as the working directory, and leaves F: unmapped so that tests can use it for the
 * failing case. GoogleTest builds a new fixture for each test, so files and open handles don't
 * carry over.
 */
#include "host/dos_fs_posix.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::file_exists;
using testing::make_dirs;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class DosFsTest : public ::testing::Test {
 protected:
  DosFsTest() : fs_(drives()) {}

  // Makes both root directories before the map is built on them. One test calls this again to put
  // a second file system on the same tree.
  DriveMap drives() {
    std::array<std::string, 26> roots{};
    roots['C' - 'A'] = dir_ / "c";
    roots['E' - 'A'] = dir_ / "cd";
    make_dirs(roots['C' - 'A'] + "/home/bbs");
    make_dirs(roots['E' - 'A']);
    return DriveMap(roots, dir_ / "c/home/bbs");
  }
  std::string host(const std::string& rest) const { return dir_ / ("c/" + rest); }

  // Must stay declared before fs_: members are initialized in declaration order, and fs_ is built
  // from drives(), which already uses this directory.
  TempDir dir_;
  HostDosFs fs_;
};

TEST_F(DosFsTest, CurrentDriveAndHostPaths) {
  EXPECT_EQ(fs_.current_drive(), 'C');
  // With no backslash after the colon the name is relative to the current directory of C:, hence
  // home/bbs.
  EXPECT_EQ(fs_.host_path("C:TREVASK.2"), host("home/bbs/TREVASK.2"));
  EXPECT_EQ(fs_.host_path("E:\\X"), dir_ / "cd/X");
  EXPECT_EQ(fs_.host_path("F:\\X"), std::nullopt);
}

TEST_F(DosFsTest, FindFilesListsOrdinaryFilesOnly) {
  make_dirs(host("temp/WORK3/SUBDIR"));
  make_dirs(host("temp/WORK3/dir.zip"));
  write_file(host("temp/WORK3/GAME.ZIP"), "x");
  write_file(host("temp/WORK3/notes.txt"), "x");
  write_file(host("temp/WORK3/README"), "x");
  write_file(host("temp/WORK3/.hidden.zip"), "x");
  write_file(host("temp/WORK3/RO.ZIP"), "x");
  chmod(host("temp/WORK3/RO.ZIP").c_str(), 0444);
  symlink("GAME.ZIP", host("temp/WORK3/LINK.ZIP").c_str());
  // This link leads to a directory, so *.zip must leave it out, while LINK.ZIP, which leads to a
  // file, is listed.
  symlink("SUBDIR", host("temp/WORK3/LINKDIR.ZIP").c_str());

  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    Names names;
  } cases[] = {
      {"C:\\TEMP\\WORK3\\*.*", {"GAME.ZIP", "LINK.ZIP", "README", "RO.ZIP", "notes.txt"}},
      {"c:/temp/work3/*.zip", {"GAME.ZIP", "LINK.ZIP", "RO.ZIP"}},
      {"C:\\TEMP\\WORK3\\NOTES.TXT", {"notes.txt"}},
      {"C:\\TEMP\\WORK3\\????.ZIP", {"GAME.ZIP", "LINK.ZIP"}},
      {"..\\..\\TEMP\\WORK3\\R*", {"README", "RO.ZIP"}},
      {"C:\\TEMP\\WORK3\\", {}},
      {"C:\\TEMP\\WORK4\\*.*", {}},
      {"F:\\*.*", {}},
  };
  for (const auto& test : cases) {
    Names found = fs_.find_files(test.pattern);
    // Sorted so that the test doesn't depend on the order in which find_files returns names.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, test.names) << test.pattern;
  }
}

TEST_F(DosFsTest, FindFilesWithoutADirectorySearchesTheCurrentOne) {
  write_file(host("home/bbs/TREVASK.2"), "x");
  write_file(dir_ / "cd/FILES.BBS", "x");
  EXPECT_EQ(fs_.find_files("TREVASK.*"), std::vector<std::string>{"TREVASK.2"});
  EXPECT_EQ(fs_.find_files("C:*.2"), std::vector<std::string>{"TREVASK.2"});
  // E: isn't the current drive, so its current directory is its root.
  EXPECT_EQ(fs_.find_files("E:*.*"), std::vector<std::string>{"FILES.BBS"});
}

TEST_F(DosFsTest, ReadOnlyFilesCannotBeDeleted) {
  write_file(host("RO.ZIP"), "x");
  write_file(host("RW.ZIP"), "x");
  make_dirs(host("DIR"));
  // POSIX unlink looks at the permissions of the directory, not of the file, so the refusal has to
  // come from remove_file itself.
  chmod(host("RO.ZIP").c_str(), 0444);

  EXPECT_FALSE(fs_.remove_file("C:\\RO.ZIP"));
  EXPECT_TRUE(file_exists(host("RO.ZIP")));
  EXPECT_TRUE(fs_.remove_file("C:\\rw.zip"));
  EXPECT_FALSE(file_exists(host("RW.ZIP")));
  EXPECT_FALSE(fs_.remove_file("C:\\RW.ZIP"));
  EXPECT_FALSE(fs_.remove_file("C:\\DIR"));
  EXPECT_TRUE(file_exists(host("DIR")));
  EXPECT_FALSE(fs_.remove_file("F:\\RW.ZIP"));
}

TEST_F(DosFsTest, ExistsSeesAnyEntry) {
  write_file(host("temp/LOCKED.0"), "");
  make_dirs(host("temp/LOCKED.1"));
  // A dangling link still takes up the name. A check that followed the link would find nothing and
  // report false.
  symlink("nowhere", host("temp/LOCKED.2").c_str());
  struct Case {
    const char* path;
    bool exists;
  } cases[] = {
      {"C:\\TEMP\\LOCKED.0", true},  {"C:\\TEMP\\LOCKED.1", true}, {"C:\\TEMP\\LOCKED.2", true},
      {"C:\\TEMP\\LOCKED.3", false}, {"C:\\TEMP", true},           {"F:\\TEMP\\LOCKED.0", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(fs_.exists(test.path), test.exists) << test.path;
  }
}

TEST_F(DosFsTest, CreateNewFailsWhenTheNameExists) {
  make_dirs(host("TEMP"));
  EXPECT_TRUE(fs_.create_new("C:\\TEMP\\LOCKED.0"));
  EXPECT_EQ(read_file(host("TEMP/LOCKED.0")), "");
  // create_new leaves only the empty file behind, not an open handle.
  EXPECT_EQ(fs_.open_count(), 0u);

  // Content is put in so that a second create_new that truncated the file would show.
  write_file(host("TEMP/LOCKED.0"), "taken");
  // The name differs from the host file only in case. On a case-sensitive host an exclusive create
  // of the name as written would succeed, so the existing entry must be matched first.
  EXPECT_FALSE(fs_.create_new("C:\\TEMP\\locked.0"));
  EXPECT_EQ(read_file(host("TEMP/LOCKED.0")), "taken");
  EXPECT_FALSE(fs_.create_new("C:\\NODIR\\LOCKED.0"));
  EXPECT_FALSE(fs_.create_new("F:\\LOCKED.0"));
}

TEST_F(DosFsTest, MakeAndRemoveDirectories) {
  EXPECT_TRUE(fs_.make_dir("C:\\TEMP"));
  EXPECT_FALSE(fs_.make_dir("C:\\temp"));  // already there, in any case
  EXPECT_TRUE(fs_.make_dir("C:\\TEMP\\WORK2"));
  EXPECT_TRUE(file_exists(host("TEMP/WORK2")));
  // find_files skips names with a leading dot, yet such a file still keeps its directory from
  // being removed.
  write_file(host("TEMP/WORK2/.keep"), "");
  EXPECT_FALSE(fs_.remove_dir("C:\\TEMP\\WORK2"));
  ASSERT_EQ(unlink(host("TEMP/WORK2/.keep").c_str()), 0);
  EXPECT_TRUE(fs_.remove_dir("c:\\temp\\work2"));
  EXPECT_FALSE(file_exists(host("TEMP/WORK2")));
  EXPECT_FALSE(fs_.make_dir("F:\\TEMP"));
}

// The descriptor that the process holds on a host file, found behind the
// DosFile's back.
int descriptor_of(const std::string& path) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (const dirent* entry = readdir(dir)) {
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminating NUL, so the target is built from the returned length.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) {
      found = std::atoi(entry->d_name);
    }
  }
  closedir(dir);
  return found;
}

TEST_F(DosFsTest, CloseAllClosesWhatIsStillOpen) {
  write_file(host("A.TXT"), "a");
  DosFile closed_early = fs_.open("C:\\A.TXT", Access::read, Share::compatibility);
  DosFile first = fs_.open("C:\\A.TXT", Access::read, Share::deny_write);
  DosFile moved = fs_.open("C:\\B.TXT", Access::write, Share::deny_all, true);
  // Moving hands over the open file without adding to the count: closed_early, first and second
  // make 3.
  DosFile second = std::move(moved);
  EXPECT_EQ(fs_.open_count(), 3u);
  EXPECT_EQ(closed_early.close(), 0);
  EXPECT_EQ(fs_.open_count(), 2u);

  EXPECT_EQ(fs_.close_all(), 0);
  EXPECT_EQ(fs_.open_count(), 0u);
  EXPECT_FALSE(first.is_open());
  EXPECT_FALSE(second.is_open());
  EXPECT_FALSE(moved.is_open());
  // The locks went with them.
  EXPECT_TRUE(fs_.open("C:\\B.TXT", Access::write, Share::deny_all).is_open());
}

TEST_F(DosFsTest, CloseAllReportsAFailedClose) {
  write_file(host("A.TXT"), "a");
  DosFile file = fs_.open("C:\\A.TXT", Access::read, Share::deny_write);
  int fd = descriptor_of(host("A.TXT"));
  ASSERT_GE(fd, 0);
  // Closes the descriptor underneath the DosFile, so that its own close fails. Nothing may be
  // opened between here and close_all, or the number could be reused and that close would succeed.
  ASSERT_EQ(close(fd), 0);
  EXPECT_NE(fs_.close_all(), 0);
  // A failed close still counts as closed: the file leaves the count and its handle reports not
  // open.
  EXPECT_EQ(fs_.open_count(), 0u);
  EXPECT_FALSE(file.is_open());
}

// A FIFO or a device named where a file is expected is refused at once,
// rather than blocking the open or reading without end.
TEST_F(DosFsTest, OnlyPlainFilesOpen) {
  ASSERT_EQ(mkfifo(host("PIPE").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", host("ZERO").c_str()), 0);
  make_dirs(host("DIR"));
  for (const char* name : {"C:\\PIPE", "C:\\ZERO", "C:\\DIR"}) {
    // The last argument of open allows creation, as for B.TXT above, and it must not get round the
    // refusal.
    for (Access access : {Access::read, Access::append}) {
      EXPECT_FALSE(fs_.open(name, access, Share::deny_write, true).is_open()) << name;
    }
  }
  EXPECT_EQ(fs_.open_count(), 0u);
}

TEST_F(DosFsTest, FilesMayOutliveTheirFileSystem) {
  write_file(host("A.TXT"), "a");
  // Declared outside the block so that it's still open when the file system that opened it is
  // destroyed.
  DosFile survivor;
  {
    HostDosFs other(drives());
    survivor = other.open("C:\\A.TXT", Access::read, Share::deny_write);
  }
  char byte = 0;
  EXPECT_EQ(survivor.read(&byte, 1), 1);
  EXPECT_EQ(survivor.close(), 0);
}

}  // namespace
}  // namespace trevask
