// The configuration file's text made into the settings: the keys, the line
// rules and where each value came from.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/config_lines.h"
#include "core/parse_config.h"

namespace trevask {
namespace {

// One field of the record, as text, for the table below.
using Field = std::function<std::string(const Config&)>;

// Each field is turned into text so that one table can compare strings, numbers and flags alike; a
// flag reads as "1" or "0".
const Field work_dir = [](const Config& c) { return c.work_dir; };
const Field log_file = [](const Config& c) { return c.log_file; };
const Field bbs_ad_file = [](const Config& c) { return c.bbs_ad_file; };
// Kept as an unsigned 16-bit value: 40000 stays 40000, 70000 wraps to 70000 - 65536 = 4464, and -1
// becomes 65535.
const Field disk_buffer = [](const Config& c) { return std::to_string(c.disk_buffer_size); };
// A value beginning with T gives 2 and one beginning with B gives 0, in either case. The other
// values in the table change nothing: X leaves the default 1, and "middle" after "t" leaves 2.
const Field base_row = [](const Config& c) { return std::to_string(c.screen_base_row); };
// Y switches the flag on, but a later N does not switch it off, so "Y" followed by "N" still gives
// 1. COMM_IO follows the same rule.
const Field comment_arc = [](const Config& c) { return std::to_string(c.comment_archives); };
const Field comm_io = [](const Config& c) { return std::to_string(c.comm_io); };
// A later PROC_DRIVE line replaces the whole list: E and then f gives F, and an empty line clears
// it.
const Field proc_drives = [](const Config& c) { return c.proc_drives; };
// Signed, unlike the buffer size: 40000 gives 40000 - 65536 = -25536.
const Field delay_time = [](const Config& c) { return std::to_string(c.delay_time); };
const Field abort_time = [](const Config& c) { return std::to_string(c.abort_time); };
// A prompt loses the blanks around it but keeps those inside, and its case. It is cut to 79
// characters unless it begins with "%", which keeps its full length.
const Field proc_prompt = [](const Config& c) { return c.proc_prompt; };
const Field dl_prompt = [](const Config& c) { return c.dl_prompt; };
const Field delay_prompt = [](const Config& c) { return c.delay_prompt; };
const Field abort_prompt = [](const Config& c) { return c.abort_prompt; };

TEST(ParseConfig, EachKeyStoresItsValue) {
  const std::string chars45 = "c:\\abcdefghij\\abcdefghij\\abcdefghij\\abcdefg";
  const std::string chars85(85, 'p');
  // A path that begins with "/" must keep its case, while the drive paths in the table are
  // upper-cased.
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
    const ParsedConfig parsed = parse_config(c.file);
    EXPECT_EQ(parsed.code, kConfigOk) << c.file;
    EXPECT_EQ(c.field(parsed.config), c.expected) << c.file;
    // None of these keys may be reported as unknown, whatever case it is written in and whatever
    // blanks stand before it.
    EXPECT_TRUE(parsed.config.sources.unknown_keys.empty()) << c.file;
  }
}

TEST(ParseConfig, EachLockDriveLineIsOneGroup) {
  // Groups are added, not replaced, and the letters are sorted within each one, so "k,j" gives
  // "JK". A line without drives still adds an empty group.
  const ParsedConfig parsed =
      parse_config("LOCK_DRIVE E F\nlock_drive g-h\nLOCK_DRIVE\nLOCK_DRIVE k,j\n");
  EXPECT_EQ(parsed.code, kConfigOk);
  EXPECT_EQ(parsed.config.lock_groups, (std::vector<std::string>{"EF", "GH", "", "JK"}));
}

TEST(ParseConfig, LockDriveLinesBeyondTheTwentySixthAreIgnored) {
  std::string file;
  // A to Z fill the 26 places. Q and R come 27th and 28th, so the last group must still be Z.
  for (char drive = 'A'; drive <= 'Z'; ++drive) file += std::string("LOCK_DRIVE ") + drive + "\n";
  file += "LOCK_DRIVE Q\nLOCK_DRIVE R\nCOMM_IO Y\n";
  const ParsedConfig parsed = parse_config(file);
  EXPECT_EQ(parsed.code, kConfigOk);
  ASSERT_EQ(parsed.config.lock_groups.size(), kMaxLockGroups);
  EXPECT_EQ(parsed.config.lock_groups.front(), "A");
  EXPECT_EQ(parsed.config.lock_groups.back(), "Z");
  EXPECT_TRUE(parsed.config.comm_io);  // reading went on
}

// The sysop's check of the file names the line of each value, of each key
// it does not know (upper-cased, in file order) and of a block it refused.
TEST(ParseConfig, EachValueAndEachUnknownKeyKeepsItsLine) {
  const ParsedConfig parsed = parse_config(
      "FOO bar\n"                   // 1
      "WORK_DIR c:\\\n"             // 2
      "work-dir x\n"                // 3
      "   ;FOO\n"                   // 4
      "\n"                          // 5
      "comm_io   Yes please\r\n"    // 6
      "PROTOCOL Z\nPROT_SEND sz\n"  // 7, 8
      "WORK_DIR d:\\\n"             // 9
      "Foo again\n"                 // 10
      "PROTOCOL Y\nARC_EXT zip\n"   // 11, 12
      "LOG_FILE never.log\n");      // 13
  EXPECT_EQ(parsed.code, kConfigBadProtocol);
  const ConfigSources& sources = parsed.config.sources;
  EXPECT_EQ(sources.unknown_keys,
            (std::vector<SettingSource>{{1, "FOO"}, {3, "WORK-DIR"}, {10, "FOO"}}));
  // Only WORK_DIR and COMM_IO are here: the lines of a block are kept in its own entry, and
  // LOG_FILE stands after the refused block.
  EXPECT_EQ(sources.keys.size(), 2u);
  EXPECT_EQ(sources.keys.at("WORK_DIR"), (SettingSource{9, "d:\\"}));
  EXPECT_EQ(sources.keys.at("COMM_IO"), (SettingSource{6, "Yes please"}));
  EXPECT_EQ(sources.failed_line, 12);
  // The good block before the refused one stays in the result, together with its line numbers.
  ASSERT_EQ(parsed.config.protocols.size(), 1u);
  EXPECT_EQ(parsed.config.protocols[0].line, 7);
  EXPECT_EQ(parsed.config.protocols[0].send_line, 8);
  EXPECT_EQ(parsed.config.log_file, "");
}

// A last line without a line end is read like any other; nothing after a
// Ctrl-Z is.
TEST(ParseConfig, ALastLineWithoutALineEndIsRead) {
  // Ctrl-Z ends the file but not the text before it on the same line: "COMM_IO Y" followed
  // directly by Ctrl-Z still sets the flag.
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
    const ParsedConfig parsed = parse_config(c.file);
    EXPECT_EQ(parsed.code, kConfigOk) << c.file;
    EXPECT_EQ(parsed.config.comm_io, c.comm_io) << c.file;
    EXPECT_EQ(parsed.config.work_dir, c.work_dir) << c.file;
  }
}

// "PROC_PROMPT " has 12 characters, so 241 more fill the piece of 253 and "COMM_IO Y" starts the
// next one as a key of its own. "WORK_DIR " and its 244 letters make 9 + 244 = 253 as well.
TEST(ParseConfig, TheRestOfALineLongerThan253CharactersIsALineOfItsOwn) {
  // 253 characters, then the rest of the same host line.
  std::string head = "PROC_PROMPT " + std::string(253 - 12, 'x');
  const ParsedConfig parsed =
      parse_config(head + "COMM_IO Y\n" + "WORK_DIR " + std::string(244, 'w') + "\nDL_PROMPT z\n");
  EXPECT_EQ(parsed.code, kConfigOk);
  // The piece holds 241 characters of prompt; the shorter length comes from the prompt's own limit
  // of 79, not from the line limit.
  EXPECT_EQ(parsed.config.proc_prompt, std::string(79, 'x'));
  EXPECT_TRUE(parsed.config.comm_io);
  // A line of exactly 253 characters leaves its line end as an empty line.
  EXPECT_EQ(parsed.config.work_dir, std::string(244, 'W'));
  EXPECT_EQ(parsed.config.dl_prompt, "z");
  // The empty piece left after the WORK_DIR line must not be listed as a key.
  EXPECT_TRUE(parsed.config.sources.unknown_keys.empty());
  // The pieces of a line share its number.
  EXPECT_EQ(parsed.config.sources.keys.at("COMM_IO").line, 1);
  // The fifth piece read, but on the third line of the file.
  EXPECT_EQ(parsed.config.sources.keys.at("DL_PROMPT").line, 3);
}

// CR LF is one character of the 253, as a text-mode read counts it: a line
// of 252 and its line end is one piece, with no empty line after it to
// break a block.
TEST(ParseConfig, ALineEndWrittenAsCrLfCountsAsOneCharacter) {
  // The opening line has 9 + 243 = 252 characters, and its line end makes 253. Counted as two, CR
  // LF would leave the LF as an empty line before PROT_SEND, and the block would be refused.
  const std::string opening = "PROTOCOL " + std::string(252 - 9, 'z');
  const ParsedConfig parsed = parse_config(opening + "\r\nPROT_SEND s\r\n");
  EXPECT_EQ(parsed.code, kConfigOk);
  ASSERT_EQ(parsed.config.protocols.size(), 1u);
  EXPECT_EQ(parsed.config.protocols[0].send_line, 2);
}

TEST(ParseConfig, OneHugeLineIsReadIn253CharacterPieces) {
  const ParsedConfig parsed = parse_config(std::string(100000, 'A') + "\nCOMM_IO Y\n");
  EXPECT_EQ(parsed.code, kConfigOk);
  // 395 pieces of 253 characters and one of 65, each an unknown key.
  const std::vector<SettingSource>& unknown = parsed.config.sources.unknown_keys;
  // 395 * 253 = 99935, which leaves 65 of the 100000 characters for the last piece.
  ASSERT_EQ(unknown.size(), 396u);
  EXPECT_EQ(unknown.back(), (SettingSource{1, std::string(65, 'A')}));
  EXPECT_TRUE(parsed.config.comm_io);
}

TEST(ParseConfig, ANulByteEndsTheTextOfItsLine) {
  // The length must be given, because a string made from the pointer alone would stop at the first
  // NUL. The 1 taken off is the NUL that the compiler adds at the end.
  static constexpr char kText[] = "WORK_DIR c:\\a\0junk\n\0FOO\nCOMM_IO Y\n";
  const ParsedConfig parsed = parse_config(std::string(kText, sizeof kText - 1));
  EXPECT_EQ(parsed.code, kConfigOk);
  // "junk" is dropped, but reading goes on at the next line. That line begins with a NUL and so is
  // empty, which is why FOO is not listed as unknown.
  EXPECT_EQ(parsed.config.work_dir, "C:\\A");
  EXPECT_TRUE(parsed.config.comm_io);
  EXPECT_TRUE(parsed.config.sources.unknown_keys.empty());
}

TEST(ParseConfig, BinaryGarbageIsReadWithoutHarm) {
  // Fixed seeds give the same bytes on each run, so a failure can be repeated from the seed in its
  // message.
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
    // Seeds 6, 12 and 18 get both openers. This one goes in nearer the start, so the protocol
    // block is met first.
    if (seed % 3 == 0) garbage.insert(garbage.size() / 3, "\nPROTOCOL x\n");
    const ParsedConfig parsed = parse_config(garbage);
    const int16_t code = parsed.code;
    // Either result is fine for garbage; the test asks only that reading ends with a known code
    // and that the limits below hold.
    EXPECT_TRUE(code == kConfigOk || code == kConfigBadArchiver || code == kConfigBadProtocol)
        << "seed " << seed << " gave " << code;
    EXPECT_LE(parsed.config.archivers.size(), kMaxArchivers);
    EXPECT_LE(parsed.config.protocols.size(), kMaxProtocols);
    EXPECT_LE(parsed.config.lock_groups.size(), kMaxLockGroups);
    EXPECT_LE(parsed.config.proc_drives.size(), kMaxDriveLetters);
    // A value is part of one piece of a line, so it cannot be longer than the piece, however long
    // the garbage runs without a line end.
    EXPECT_LE(parsed.config.work_dir.size(), config_detail::kLineLimit);
  }
}

}  // namespace
}  // namespace trevask
