#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config_fixture.h"
#include "core/config.h"

namespace trevask {
namespace {

using testing::ConfigFixture;
using testing::make_dirs;
using testing::write_file;

// A record that differs from the defaults in every field.
Config dirty_config() {
  Config c;
  c.work_dir = "X:\\OLD\\";
  c.disk_buffer_size = 1;
  c.log_file = "OLD.LOG";
  c.screen_base_row = 2;
  c.bbs_ad_file = "OLD.AD";
  c.comment_archives = true;
  c.proc_drives = "Q";
  c.delay_time = 99;
  c.abort_time = 99;
  c.lock_groups = {"Q"};
  c.comm_io = true;
  c.proc_prompt = c.dl_prompt = c.delay_prompt = c.abort_prompt = "old";
  c.archivers.resize(1);
  c.protocols.resize(1);
  return c;
}

void expect_defaults(const Config& c) {
  EXPECT_EQ(c.work_dir, "");
  EXPECT_EQ(c.disk_buffer_size, 4096);
  EXPECT_EQ(c.log_file, "");
  EXPECT_EQ(c.screen_base_row, 1);
  EXPECT_EQ(c.bbs_ad_file, "");
  EXPECT_FALSE(c.comment_archives);
  EXPECT_EQ(c.proc_drives, "");
  EXPECT_EQ(c.delay_time, 5);
  EXPECT_EQ(c.abort_time, 30);
  EXPECT_TRUE(c.lock_groups.empty());
  EXPECT_FALSE(c.comm_io);
  EXPECT_EQ(c.proc_prompt, "");
  EXPECT_EQ(c.dl_prompt, "");
  EXPECT_EQ(c.delay_prompt, "");
  EXPECT_EQ(c.abort_prompt, "");
  EXPECT_TRUE(c.archivers.empty());
  EXPECT_TRUE(c.protocols.empty());
}

TEST(ReadConfig, FilesWithNoSettingsResetTheRecordToTheDefaults) {
  const char* files[] = {
      "",
      "   ; a comment with words\n   \n\t\n;\n\n",
      "\r\n\r\n",
  };
  for (const char* file : files) {
    ConfigFixture f;
    f.config = dirty_config();
    EXPECT_EQ(f.read(file), kConfigOk) << file;
    expect_defaults(f.config);
    EXPECT_EQ(f.out.str(), "") << file;
    EXPECT_TRUE(f.clock.delays.empty()) << file;
  }
}

TEST(ReadConfig, AFileThatCannotBeOpenedOrReadLeavesTheRecordUntouched) {
  ConfigFixture f;
  make_dirs(f.dir() / "adir");
  write_file(f.dir() / "locked.cfg", "COMM_IO Y\n");
  chmod((f.dir() / "locked.cfg").c_str(), 0);
  std::vector<std::string> paths = {"C:\\MISSING.CFG", "C:\\NODIR\\TREVASK.CFG", "Q:\\TREVASK.CFG",
                                    "C:\\ADIR", ""};
  if (geteuid() != 0) paths.push_back("C:\\LOCKED.CFG");  // root reads it anyway
  for (const std::string& path : paths) {
    f.config = dirty_config();
    EXPECT_EQ(f.read_path(path), kConfigCantOpen) << path;
    EXPECT_EQ(f.config.work_dir, "X:\\OLD\\") << path;
    EXPECT_TRUE(f.config.comm_io) << path;
    EXPECT_EQ(f.config.archivers.size(), 1u) << path;
  }
}

TEST(ReadConfig, OpensThePathWhateverItsCase) {
  ConfigFixture f;
  write_file(f.dir() / "Etc/Trevask.Cfg", "COMM_IO Y\n");
  EXPECT_EQ(f.read_path("c:\\etc\\TREVASK.cfg"), kConfigOk);
  EXPECT_TRUE(f.config.comm_io);
}

TEST(ReadConfig, UnknownKeysAreWarnedAboutWithAPauseAndReadingGoesOn) {
  ConfigFixture f;
  EXPECT_EQ(f.read("FOO bar\nWORK_DIR c:\\\nwork-dir x\n   ;FOO\nCOMM_IO Y\n"), kConfigOk);
  EXPECT_EQ(f.out.str(),
            "WARNING: Unknown configuration parameter 'FOO'\n\n"
            "WARNING: Unknown configuration parameter 'WORK-DIR'\n\n");
  EXPECT_EQ(f.clock.delays, (std::vector<int>{3000, 3000}));
  EXPECT_EQ(f.config.work_dir, "C:\\");
  EXPECT_TRUE(f.config.comm_io);
}

}  // namespace
}  // namespace trevask
