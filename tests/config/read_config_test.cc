// What the reader does around the parsing: the file opened by the path the
// BBS gives, read whole or not at all, and the warnings said and paused on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_fixture.h"
#include "core/config.h"

namespace trevask {
namespace {

using testing::ConfigFixture;
using testing::dirty_config;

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
  f.fs().make_dirs("C:\\adir");
  // A read fault part of the way through, after a line that would be kept.
  f.fs().write_file("C:\\faulty.cfg", "COMM_IO N\nWORK_DIR c:\\new\\\n" + std::string(9000, ';'));
  f.fs().fail_reads_from("C:\\faulty.cfg", 5000);
  const std::string paths[] = {
      "C:\\MISSING.CFG", "C:\\NODIR\\TREVASK.CFG", "Q:\\TREVASK.CFG", "C:\\ADIR", "",
      "C:\\FAULTY.CFG"};
  for (const std::string& path : paths) {
    f.config = dirty_config();
    EXPECT_EQ(f.read_path(path), kConfigCantOpen) << path;
    EXPECT_EQ(f.config.work_dir, "X:\\OLD\\") << path;
    EXPECT_TRUE(f.config.comm_io) << path;
    EXPECT_EQ(f.config.archivers.size(), 1u) << path;
  }
  EXPECT_EQ(f.fs().open_count(), 0u);
}

TEST(ReadConfig, OpensThePathWhateverItsCase) {
  ConfigFixture f;
  f.fs().write_file("C:\\Etc\\Trevask.Cfg", "COMM_IO Y\n");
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

// Each warning is on the screen for the whole of its pause, alone until the
// next one; with nobody at the console there is no pause.
TEST(ReadConfig, EachWarningIsPausedOnBeforeTheNextOneIsSaid) {
  const std::string foo = "WARNING: Unknown configuration parameter 'FOO'\n\n";
  const std::string bar = "WARNING: Unknown configuration parameter 'BAR'\n\n";
  for (const bool watched : {true, false}) {
    ConfigFixture f;
    f.reader_watches = watched;
    std::vector<std::string> shown_in_pauses;
    f.clock.on_delay = [&](long long) { shown_in_pauses.push_back(f.out.str()); };
    EXPECT_EQ(f.read("foo 1\nCOMM_IO Y\nbar 2\nARCHIVER\nbad\n"), kConfigBadArchiver) << watched;
    EXPECT_EQ(f.out.str(), foo + bar) << watched;
    const std::vector<std::string> pauses =
        watched ? std::vector<std::string>{foo, foo + bar} : std::vector<std::string>{};
    EXPECT_EQ(shown_in_pauses, pauses) << watched;
    EXPECT_TRUE(f.config.comm_io) << watched;
    EXPECT_EQ(f.config.sources.failed_line, 5) << watched;
  }
}

}  // namespace
}  // namespace trevask
