#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "config_fixture.h"
#include "core/config.h"
#include "steps/config_lines.h"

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

// One field of the record, as text, for the table below.
using Field = std::function<std::string(const Config&)>;

const Field work_dir = [](const Config& c) { return c.work_dir; };
const Field log_file = [](const Config& c) { return c.log_file; };
const Field bbs_ad_file = [](const Config& c) { return c.bbs_ad_file; };
const Field disk_buffer = [](const Config& c) { return std::to_string(c.disk_buffer_size); };
const Field base_row = [](const Config& c) { return std::to_string(c.screen_base_row); };
const Field comment_arc = [](const Config& c) { return std::to_string(c.comment_archives); };
const Field comm_io = [](const Config& c) { return std::to_string(c.comm_io); };
const Field proc_drives = [](const Config& c) { return c.proc_drives; };
const Field delay_time = [](const Config& c) { return std::to_string(c.delay_time); };
const Field abort_time = [](const Config& c) { return std::to_string(c.abort_time); };
const Field proc_prompt = [](const Config& c) { return c.proc_prompt; };
const Field dl_prompt = [](const Config& c) { return c.dl_prompt; };
const Field delay_prompt = [](const Config& c) { return c.delay_prompt; };
const Field abort_prompt = [](const Config& c) { return c.abort_prompt; };

TEST(ReadConfig, EachKeyStoresItsValue) {
  const std::string chars45 = "c:\\abcdefghij\\abcdefghij\\abcdefghij\\abcdefg";
  const std::string chars85(85, 'p');
  const std::string host45 = "/srv/bbs/a-rather-long-directory-name/Trevask.log";
  struct Case {
    std::string file;
    const Field& field;
    std::string expected;
  } cases[] = {
      {"work_dir c:\\cdwork\\\n", work_dir, "C:\\CDWORK\\"},
      {"WORK_DIR " + chars45 + "\n", work_dir, upper_case(chars45)},
      {"LOG_FILE " + host45 + "\n", log_file, host45},
      {"BBS_AD_FILE " + host45 + "\n", bbs_ad_file, host45},
      {"WORK_DIR a\nWORK_DIR b\n", work_dir, "B"},
      {"WORK_DIR\n", work_dir, ""},
      {"Log_File c:\\bbs\\trevask.log\n", log_file, "C:\\BBS\\TREVASK.LOG"},
      {"BBS_AD_FILE c:\\ads\\my ad.txt\n", bbs_ad_file, "C:\\ADS\\MY AD.TXT"},
      {"DISK_BUFFER 40000\n", disk_buffer, "40000"},
      {"DISK_BUFFER 70000\n", disk_buffer, "4464"},
      {"DISK_BUFFER\n", disk_buffer, "0"},
      {"DISK_BUFFER lots\n", disk_buffer, "0"},
      {"DISK_BUFFER -1\n", disk_buffer, "65535"},
      {"LOCK_LINES Top\n", base_row, "2"},
      {"LOCK_LINES bottom\n", base_row, "0"},
      {"LOCK_LINES X\n", base_row, "1"},
      {"LOCK_LINES\n", base_row, "1"},
      {"LOCK_LINES t\nLOCK_LINES middle\n", base_row, "2"},
      {"COMMENT_ARC yes\n", comment_arc, "1"},
      {"COMMENT_ARC No\n", comment_arc, "0"},
      {"COMMENT_ARC Y\nCOMMENT_ARC N\n", comment_arc, "1"},
      {"COMM_IO Y\n", comm_io, "1"},
      {"COMM_IO y\nCOMM_IO N\n", comm_io, "1"},
      {"COMM_IO\n", comm_io, "0"},
      {"PROC_DRIVE g;e-f\n", proc_drives, "EFG"},
      {"PROC_DRIVE D:\\ E:\\\n", proc_drives, "DE"},
      {"PROC_DRIVE E\nPROC_DRIVE f\n", proc_drives, "F"},
      {"PROC_DRIVE E\nPROC_DRIVE\n", proc_drives, ""},
      {"DELAY_TIME 12\n", delay_time, "12"},
      {"DELAY_TIME\n", delay_time, "0"},
      {"DELAY_TIME 40000\n", delay_time, "-25536"},
      {"ABORT_TIME -5\n", abort_time, "-5"},
      {"ABORT_TIME 90s\n", abort_time, "90"},
      {"PROC_PROMPT    Please wait...   \n", proc_prompt, "Please wait..."},
      {"PROC_PROMPT\tSending  Two  Spaces\n", proc_prompt, "Sending  Two  Spaces"},
      {"PROC_PROMPT \t \tMixed\n", proc_prompt, "Mixed"},
      {"PROC_PROMPT\n", proc_prompt, ""},
      {"DL_PROMPT Starting your download\r\n", dl_prompt, "Starting your download"},
      {"DELAY_PROMPT %c:\\prompts\\delay.txt\n", delay_prompt, "%c:\\prompts\\delay.txt"},
      {"ABORT_PROMPT " + chars85 + "\n", abort_prompt, chars85.substr(0, 79)},
      {"DL_PROMPT %" + host45 + chars85 + "\n", dl_prompt, "%" + host45 + chars85},
      {"ABORT_PROMPT one\nabort_prompt two\n", abort_prompt, "two"},
      {"   \tWORK_DIR\t c:\\x\\\n", work_dir, "C:\\X\\"},
  };
  for (const Case& c : cases) {
    ConfigFixture f;
    EXPECT_EQ(f.read(c.file), kConfigOk) << c.file;
    EXPECT_EQ(c.field(f.config), c.expected) << c.file;
    EXPECT_EQ(f.out.str(), "") << c.file;
  }
}

TEST(ReadConfig, EachLockDriveLineIsOneGroup) {
  ConfigFixture f;
  EXPECT_EQ(f.read("LOCK_DRIVE E F\nlock_drive g-h\nLOCK_DRIVE\nLOCK_DRIVE k,j\n"), kConfigOk);
  EXPECT_EQ(f.config.lock_groups, (std::vector<std::string>{"EF", "GH", "", "JK"}));
}

TEST(ReadConfig, LockDriveLinesBeyondTheTwentySixthAreIgnored) {
  ConfigFixture f;
  std::string file;
  for (char drive = 'A'; drive <= 'Z'; ++drive) file += std::string("LOCK_DRIVE ") + drive + "\n";
  file += "LOCK_DRIVE Q\nLOCK_DRIVE R\nCOMM_IO Y\n";
  EXPECT_EQ(f.read(file), kConfigOk);
  ASSERT_EQ(f.config.lock_groups.size(), kMaxLockGroups);
  EXPECT_EQ(f.config.lock_groups.front(), "A");
  EXPECT_EQ(f.config.lock_groups.back(), "Z");
  EXPECT_TRUE(f.config.comm_io);  // reading went on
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

// A last line without a line end is read like any other; nothing after a
// Ctrl-Z is.
TEST(ReadConfig, ALastLineWithoutALineEndIsRead) {
  struct Case {
    std::string file;
    bool comm_io;
    std::string work_dir;
  } cases[] = {
      {"COMM_IO Y", true, ""},
      {"COMM_IO Y\n", true, ""},
      {"COMM_IO Y\r\n", true, ""},
      {"WORK_DIR c:\\\nCOMM_IO Y", true, "C:\\"},
      {"COMM_IO Y\nWORK_DIR c:\\", true, "C:\\"},
      {"COMM_IO Y\x1a", true, ""},  // Ctrl-Z ends the file
      {"COMM_IO Y\r\n\x1a", true, ""},
      {"COMM_IO Y\n\x1aWORK_DIR c:\\\n", true, ""},  // nothing after a Ctrl-Z is read
  };
  for (const Case& c : cases) {
    ConfigFixture f;
    EXPECT_EQ(f.read(c.file), kConfigOk) << c.file;
    EXPECT_EQ(f.config.comm_io, c.comm_io) << c.file;
    EXPECT_EQ(f.config.work_dir, c.work_dir) << c.file;
  }
}

TEST(ReadConfig, TheRestOfALineLongerThan253CharactersIsALineOfItsOwn) {
  ConfigFixture f;
  // 253 characters, then the rest of the same host line.
  std::string head = "PROC_PROMPT " + std::string(253 - 12, 'x');
  EXPECT_EQ(f.read(head + "COMM_IO Y\n" + "WORK_DIR " + std::string(244, 'w') + "\nDL_PROMPT z\n"),
            kConfigOk);
  EXPECT_EQ(f.config.proc_prompt, std::string(79, 'x'));
  EXPECT_TRUE(f.config.comm_io);
  // A line of exactly 253 characters leaves its line end as an empty line.
  EXPECT_EQ(f.config.work_dir, std::string(244, 'W'));
  EXPECT_EQ(f.config.dl_prompt, "z");
  EXPECT_EQ(f.out.str(), "");
}

TEST(ReadConfig, OneHugeLineIsReadIn253CharacterPieces) {
  ConfigFixture f;
  EXPECT_EQ(f.read(std::string(100000, 'A') + "\nCOMM_IO Y\n"), kConfigOk);
  // 395 pieces of 253 characters and one of 65, each an unknown key.
  EXPECT_EQ(f.clock.delays.size(), 396u);
  EXPECT_NE(f.out.str().find("'" + std::string(65, 'A') + "'"), std::string::npos);
  EXPECT_TRUE(f.config.comm_io);
}

TEST(ReadConfig, ANulByteEndsTheTextOfItsLine) {
  ConfigFixture f;
  static constexpr char kText[] = "WORK_DIR c:\\a\0junk\n\0FOO\nCOMM_IO Y\n";
  std::string file(kText, sizeof kText - 1);
  EXPECT_EQ(f.read(file), kConfigOk);
  EXPECT_EQ(f.config.work_dir, "C:\\A");
  EXPECT_TRUE(f.config.comm_io);
  EXPECT_EQ(f.out.str(), "");
}

TEST(ReadConfig, BinaryGarbageIsReadWithoutHarm) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    std::string garbage(8192, '\0');
    // Without Ctrl-Z, which would end the file early in text mode.
    for (char& c : garbage) {
      do c = static_cast<char>(random() & 0xff);
      while (c == '\x1A');
    }
    // Block openers now and then, so that the block readers meet garbage too.
    if (seed % 2 == 0) garbage.insert(garbage.size() / 2, "\nARCHIVER\n");
    if (seed % 3 == 0) garbage.insert(garbage.size() / 3, "\nPROTOCOL x\n");
    ConfigFixture f;
    const int16_t code = f.read(garbage);
    EXPECT_TRUE(code == kConfigOk || code == kConfigBadArchiver || code == kConfigBadProtocol)
        << "seed " << seed << " gave " << code;
    EXPECT_LE(f.config.archivers.size(), kMaxArchivers);
    EXPECT_LE(f.config.protocols.size(), kMaxProtocols);
    EXPECT_LE(f.config.lock_groups.size(), kMaxLockGroups);
    EXPECT_LE(f.config.proc_drives.size(), kMaxDriveLetters);
    EXPECT_LE(f.config.work_dir.size(), config_detail::kLineLimit);
  }
}

}  // namespace
}  // namespace trevask
