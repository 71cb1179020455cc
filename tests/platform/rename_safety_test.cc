#include "ports/rename_safety.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace trevask {
namespace {

constexpr unsigned kUs = 1001;
constexpr unsigned kOther = 1002;

// The way from "/" to WORK_DIR, each directory with its owner and mode.
TEST(RenameSafety, OnlyUsAndRootMayRenameAnythingOnTheWay) {
  struct Case {
    const char* what;
    std::vector<DirOnPath> chain;
    std::optional<std::string> unsafe;  // the directory named
    RenameRisk risk = RenameRisk::open_to_others;
  } cases[] = {
      {"root's tree, WORK_DIR ours",
       {{"/", 0, 0755}, {"/srv", 0, 0755}, {"/srv/w", kUs, 0700}},
       std::nullopt},
      {"WORK_DIR root's and sticky, open to the group",
       {{"/", 0, 0755}, {"/srv/w", 0, 01770}},
       std::nullopt},
      {"/tmp's way: world-writable and sticky", {{"/", 0, 0755}, {"/tmp", 0, 01777}}, std::nullopt},
      {"WORK_DIR open to the group without the sticky bit",
       {{"/", 0, 0755}, {"/srv/w", 0, 0770}},
       "/srv/w"},
      {"open to the world without the sticky bit",
       {{"/", 0, 0755}, {"/srv/w", kUs, 0707}},
       "/srv/w"},
      {"the parent open to the group",
       {{"/", 0, 0755}, {"/srv", 0, 02775}, {"/srv/w", 0, 01770}},
       "/srv"},
      {"WORK_DIR another user's, even sticky",
       {{"/", 0, 0755}, {"/srv/w", kOther, 01770}},
       "/srv/w",
       RenameRisk::foreign_owner},
      {"an ancestor another user's",
       {{"/", 0, 0755}, {"/home/bbs", kOther, 0755}},
       "/home/bbs",
       RenameRisk::foreign_owner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<UnsafeDir> found = find_unsafe_dir(c.chain, kUs);
    ASSERT_EQ(found.has_value(), c.unsafe.has_value());
    if (!found) continue;
    EXPECT_EQ(found->path, *c.unsafe);
    EXPECT_EQ(found->risk, c.risk);
    // The sysop is told which directory and what to do about it.
    const std::string message = unsafe_dir_message(*found);
    EXPECT_NE(message.find("'" + *c.unsafe + "'"), std::string::npos) << message;
    EXPECT_NE(message.find(c.risk == RenameRisk::foreign_owner ? "owner" : "chmod +t"),
              std::string::npos)
        << message;
  }
}

// The host's tree: the real path's directories, and those that hold a link
// on the way as written, each as lstat shows it.
TEST(RenameSafety, TheProbeFollowsTheRealPathAndLooksAtEachLinksDirectory) {
  testing::TempDir dir;
  testing::make_dirs(dir / "real/work");
  testing::make_dirs(dir / "links");
  ASSERT_EQ(chmod((dir / "links").c_str(), 0777), 0);
  ASSERT_EQ(symlink((dir / "real/work").c_str(), (dir / "links/work").c_str()), 0);
  const std::string real = std::filesystem::canonical(dir.path());
  std::vector<std::string> paths;
  for (const DirOnPath& on_path : dirs_on_path(dir / "links/work")) {
    paths.push_back(on_path.path);
    if (on_path.path == real + "/links") {
      EXPECT_EQ(on_path.mode, 0777u);
    }
  }
  EXPECT_EQ(paths.front(), "/");
  for (const std::string& expected : {real + "/real", real + "/real/work", real + "/links"}) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), expected), paths.end()) << expected;
  }
  // That directory is open to everyone: a link there can be swapped.
  const std::optional<UnsafeDir> unsafe = probe_rename_safety(dir / "links/work");
  ASSERT_TRUE(unsafe.has_value());
  EXPECT_EQ(unsafe->path, real + "/links");
  EXPECT_FALSE(probe_rename_safety(dir / "real/work").has_value());
  EXPECT_TRUE(dirs_on_path(dir / "missing").empty());
}

}  // namespace
}  // namespace trevask
