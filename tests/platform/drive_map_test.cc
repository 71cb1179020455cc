#include "ports/drive_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "host/environment_posix.h"
#include "ports/host_dir.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::make_dirs;
using testing::TempDir;
using testing::write_file;

std::array<std::string, 26> roots_of(const std::map<char, std::string>& drives) {
  std::array<std::string, 26> roots{};
  for (const auto& [letter, root] : drives) roots[letter - 'A'] = root;
  return roots;
}

// A host tree in mixed case, standing for a BBS installation.
class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_ / "c/etc/bbs/trevask.cfg", "x");
    make_dirs(dir_ / "c/Data/Files");
    make_dirs(dir_ / "c/home/bbs");
    write_file(dir_ / "c/README", "upper");
    write_file(dir_ / "c/readme", "lower");
    write_file(dir_ / "c/Notes", "x");
    write_file(dir_ / "c/notes.", "x");
    make_dirs(dir_ / "cd/Games");
  }
  std::string c(const std::string& rest) const { return dir_ / ("c" + rest); }

  TempDir dir_;
};

TEST_F(ResolveTest, ComponentsMatchExistingEntriesWhateverTheirCase) {
  DriveMap map(roots_of({{'C', dir_ / "c"}, {'E', dir_ / "cd"}}), dir_ / "c");
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\ETC\\BBS\\TREVASK.CFG", c("/etc/bbs/trevask.cfg")},
      {"c:/data/FILES", c("/Data/Files")},
      {"C:\\DATA\\FILES\\", c("/Data/Files")},
      // New components keep the case they are written in, also below an
      // existing directory found in another case.
      {"C:\\ETC\\BBS\\New\\Log.TXT", c("/etc/bbs/New/Log.TXT")},
      {"C:\\DATA\\NewDir\\..\\FILES", c("/Data/Files")},
      // Below a file, a name is only ever as written.
      {"C:\\Notes\\X.TXT", c("/Notes/X.TXT")},
      {"C:\\NOTES\\Sub\\X.TXT", c("/Notes/Sub/X.TXT")},
      // The entry of exactly that name wins over one in another case; with
      // no exact entry the choice among several is stable.
      {"C:\\readme", c("/readme")},
      {"C:\\README", c("/README")},
      {"C:\\ReadMe", c("/README")},
      {"C:\\NOTES", c("/Notes")},
      // Separators may repeat and mix; "." is ignored.
      {"C:\\\\etc//.\\BBS", c("/etc/bbs")},
      {"e:\\games", dir_ / "cd/Games"},
      {"E:\\", dir_ / "cd"},
      {"C:", c("")},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(map.to_host(test.dos), test.host) << test.dos;
  }
}

// Another program changes the directory between lookups; each change shows
// in the directory's time (set here, so that two changes within one tick of
// a coarse file system clock still differ).
TEST_F(ResolveTest, LookupsFollowTheDirectoryAsItChanges) {
  DriveMap map(roots_of({{'C', dir_ / "c"}}), dir_ / "c");
  long long tick = 1000000000;
  auto changed = [&] {
    timespec times[2] = {{0, UTIME_OMIT}, {++tick, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, c("/Data").c_str(), times, 0), 0);
  };
  EXPECT_EQ(map.to_host("C:\\DATA\\NEW.TXT"), c("/Data/NEW.TXT"));
  write_file(c("/Data/new.txt"), "x");
  changed();
  EXPECT_EQ(map.to_host("C:\\DATA\\NEW.TXT"), c("/Data/new.txt"));
  ASSERT_EQ(unlink(c("/Data/new.txt").c_str()), 0);
  write_file(c("/Data/New.Txt"), "x");
  changed();
  EXPECT_EQ(map.to_host("C:\\DATA\\NEW.TXT"), c("/Data/New.Txt"));
  ASSERT_EQ(unlink(c("/Data/New.Txt").c_str()), 0);
  changed();
  EXPECT_EQ(map.to_host("C:\\DATA\\NEW.TXT"), c("/Data/NEW.TXT"));

  // What we make ourselves is known at once, and a change after it is
  // still seen.
  write_file(c("/Data/Ours.Txt"), "x");
  map.made(c("/Data/Ours.Txt"));
  EXPECT_EQ(map.to_host("C:\\DATA\\OURS.TXT"), c("/Data/Ours.Txt"));
  write_file(c("/Data/theirs.txt"), "x");
  changed();
  EXPECT_EQ(map.to_host("C:\\DATA\\THEIRS.TXT"), c("/Data/theirs.txt"));
  EXPECT_EQ(map.to_host("C:\\DATA\\OURS.TXT"), c("/Data/Ours.Txt"));
}

TEST_F(ResolveTest, DotDotNeverClimbsAboveTheDriveRoot) {
  DriveMap map(roots_of({{'C', dir_ / "c"}, {'E', dir_ / "cd"}}), dir_ / "c/home/bbs");
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\..", c("")},
      {"C:\\..\\..\\ETC", c("/etc")},
      {"..\\..\\..\\..\\..\\README", c("/README")},
      {"E:\\GAMES\\..\\..\\..", dir_ / "cd"},
      {"C:\\ETC\\..\\..\\DATA\\.\\FILES", c("/Data/Files")},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(map.to_host(test.dos), test.host) << test.dos;
  }
}

TEST_F(ResolveTest, RelativePathsStartAtTheirDrivesCurrentDirectory) {
  DriveMap map(roots_of({{'C', dir_ / "c"}, {'E', dir_ / "cd"}}), dir_ / "c/home/bbs");
  ASSERT_EQ(map.current_drive(), 'C');
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"TREVASK.2", c("/home/bbs/TREVASK.2")},
      {"C:TREVASK.2", c("/home/bbs/TREVASK.2")},
      {"..\\..\\ETC", c("/etc")},
      {"\\ETC", c("/etc")},
      {"", c("/home/bbs")},
      // Another drive's current directory is its root.
      {"E:GAMES", dir_ / "cd/Games"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(map.to_host(test.dos), test.host) << test.dos;
  }
}

// The path as written is what resolution gives whenever it exists, and
// where it does not it keeps the case it was written in.
TEST_F(ResolveTest, AsWrittenIsThePathWithoutALookAtTheDisk) {
  DriveMap map(roots_of({{'C', dir_ / "c"}, {'E', dir_ / "cd"}}), dir_ / "c/home/bbs");
  for (const char* exists : {"C:\\etc\\bbs\\trevask.cfg", "..\\..\\Data\\.\\Files", "E:Games",
                             "C:\\README", "C:\\Data\\New"}) {
    EXPECT_EQ(map.as_written(exists), map.to_host(exists)) << exists;
  }
  EXPECT_EQ(map.as_written("C:\\ETC\\BBS\\TREVASK.CFG"), c("/ETC/BBS/TREVASK.CFG"));
  EXPECT_EQ(map.as_written(dir_ / "c/Data/FILES"), c("/Data/FILES"));
  EXPECT_EQ(map.as_written("D:\\FILE.ZIP"), std::nullopt);
}

TEST(DriveMapTest, UnmappedDrivesAndInvalidNamesDoNotResolve) {
  DriveMap map(roots_of({{'C', "/"}}), "/");
  for (const char* dos : {"D:\\FILE.ZIP", "z:x", "1:\\X"}) {
    EXPECT_EQ(map.to_host(dos), std::nullopt) << dos;
    // A program and the sysop are given such a path as it was written.
    EXPECT_EQ(map.host_text(dos), dos);
  }
  EXPECT_EQ(map.host_text("C:\\NO\\SUCH.ZIP"), "/NO/SUCH.ZIP");
  // No colon beyond the drive's, as on DOS.
  EXPECT_EQ(map.to_host("C:\\TEMP\\WORK3\\C:FILE.ZIP"), std::nullopt);
  // A NUL would cut the host path short.
  EXPECT_EQ(map.to_host(std::string_view("C:\\A\0B", 6)), std::nullopt);
  EXPECT_FALSE(map.mapped('D'));
  EXPECT_TRUE(map.mapped('c'));
  EXPECT_EQ(map.root('D'), "");
}

TEST(DriveMapTest, DrivesComeFromTheEnvironment) {
  std::map<std::string, std::string> env = {
      {"TREVASK_DRIVE_E", "/srv/cdrom1/"},
      {"TREVASK_DRIVE_F", "/srv//cdrom2/./disc"},
      {"TREVASK_DRIVE_G", ""},
      {"TREVASK_DRIVES", "/nowhere"},
  };
  DriveMap map = DriveMap::from_environment(Environment(env), "/home/bbs");
  EXPECT_EQ(map.root('C'), "/");
  EXPECT_EQ(map.root('E'), "/srv/cdrom1");
  EXPECT_EQ(map.root('F'), "/srv/cdrom2/disc");
  EXPECT_FALSE(map.mapped('G'));
  EXPECT_FALSE(map.mapped('A'));
  EXPECT_EQ(map.to_host("F:\\SUB"), "/srv/cdrom2/disc/SUB");
  EXPECT_EQ(map.to_host("G:\\SUB"), std::nullopt);
  EXPECT_EQ(map.current_drive(), 'C');
  EXPECT_EQ(map.current_host_dir('C'), "/home/bbs");

  env["TREVASK_DRIVE_C"] = "/srv/bbs";
  DriveMap moved = DriveMap::from_environment(Environment(env), "/home/bbs");
  EXPECT_EQ(moved.root('C'), "/srv/bbs");
  EXPECT_EQ(moved.to_host("C:\\X"), "/srv/bbs/X");
}

TEST(DriveMapTest, CurrentDriveIsTheLongestRootHoldingTheWorkingDirectory) {
  const auto roots = roots_of({{'C', "/"}, {'E', "/srv/cd"}, {'F', "/srv/cd/disc2"}});
  struct Case {
    const char* cwd;
    char drive;
    std::string current_dir;
  } cases[] = {
      {"/home/bbs", 'C', "/home/bbs"},
      {"/srv/cd", 'E', "/srv/cd"},
      {"/srv/cd/files/new", 'E', "/srv/cd/files/new"},
      {"/srv/cd/disc2/x", 'F', "/srv/cd/disc2/x"},
      // A root is a prefix of whole components only.
      {"/srv/cdrom", 'C', "/srv/cdrom"},
  };
  for (const auto& test : cases) {
    DriveMap map(roots, test.cwd);
    EXPECT_EQ(map.current_drive(), test.drive) << test.cwd;
    EXPECT_EQ(map.current_host_dir(test.drive), test.current_dir) << test.cwd;
    // Every other drive stands at its root.
    for (char other : {'C', 'E', 'F'}) {
      if (other != test.drive) {
        EXPECT_EQ(map.current_host_dir(other), map.root(other));
      }
    }
  }
}

TEST(DriveMapTest, WithoutADriveHoldingTheWorkingDirectoryCStandsAtItsRoot) {
  DriveMap map(roots_of({{'C', "/srv/bbs"}, {'E', "/srv/cd"}}), "/home/sysop");
  EXPECT_EQ(map.current_drive(), 'C');
  EXPECT_EQ(map.current_host_dir('C'), "/srv/bbs");
  EXPECT_EQ(map.to_host("FILE"), "/srv/bbs/FILE");
}

TEST(DriveMapTest, HostPathsBecomeDosPathsOnTheMostSpecificDrive) {
  DriveMap map(roots_of({{'C', "/"}, {'E', "/srv/cd"}, {'F', "/srv/cd/disc2"}}), "/srv/cd/files");
  struct Case {
    const char* host;
    std::string dos;
  } cases[] = {
      {"/etc/bbs/trevask.cfg", "C:\\etc\\bbs\\trevask.cfg"},
      {"/srv/cd/Games/Doom.zip", "E:\\Games\\Doom.zip"},
      {"/SRV/CD/Games/Doom.zip", "E:\\Games\\Doom.zip"},
      {"/srv/cd/disc2/a.arj", "F:\\a.arj"},
      {"/srv/cd/Disc2/a.arj", "F:\\a.arj"},
      {"/srv/cd", "E:\\"},
      {"/srv/cdrom/x", "C:\\srv\\cdrom\\x"},
      // Without a leading "/" a path is a DOS path on the current drive.
      {"new\\a.zip", "E:new\\a.zip"},
      {"\\srv\\cd\\x", "E:\\srv\\cd\\x"},
      {"D:\\X", "D:\\X"},
      {"", "E:"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(map.to_dos(test.host), test.dos) << test.host;
  }
}

TEST(DriveMapTest, HostPathsOutsideEveryDriveHaveNoDosPath) {
  DriveMap map(roots_of({{'C', "/srv/bbs"}}), "/srv/bbs");
  EXPECT_EQ(map.to_dos("/etc/passwd"), "/etc/passwd");
  EXPECT_EQ(map.to_dos("/srv/bbs/../bbs/x"), "C:\\x");
}

TEST(DriveMapTest, FromTheProcessEnvironmentAndWorkingDirectory) {
  TempDir dir;
  ASSERT_EQ(setenv("TREVASK_DRIVE_Q", dir.path().c_str(), 1), 0);
  DriveMap map = DriveMap::from_environment(read_process_environment(), host::working_dir());
  unsetenv("TREVASK_DRIVE_Q");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(map.root('Q'), dir.path());
  EXPECT_EQ(map.host_cwd(), cwd);
}

}  // namespace
}  // namespace trevask
