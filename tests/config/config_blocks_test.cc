/*
 * Feeds whole configuration texts to `parse_config` and checks the ARCHIVER and PROTOCOL blocks in
 * them: the table entries they give, and the code returned when one is refused. An archiver block
 * is an opening line and four sub-key lines in any order; a protocol block is an opening line and
 * one send line. Nothing may stand between the lines of a block, not even a blank line or a
 * comment. One helper writes a good archiver block for the tests that mix or count blocks, and
 * another sets a bad block among ordinary lines to show that reading stops there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/parse_config.h"

namespace trevask {
namespace {

using Args = std::vector<std::string>;

// The extension is also the only argument of both commands, so an entry shows which block it came
// from: "zip" gives the add command "ADD zip".
std::string archiver_block(const std::string& ext) {
  return "ARCHIVER\nARC_EXT " + ext + "\nARC_ADD ADD " + ext + "\nARC_COMMENT CMT " + ext +
         "\nARC_ERR 0\n";
}

TEST(ArchiverBlock, TheFourLinesInAnyOrderGiveTheSameEntry) {
  std::array<std::string, 4> lines = {
      "ARC_ERR 0\n",
      "ARC_COMMENT ZIPPER -z @ARCHIVE@ < CMT.TXT\n",
      "ARC_EXT zip\n",
      "ARC_ADD ZIPPER -a @ARCHIVE@ @FILE@\n",
  };
  // `next_permutation` returns false after the last order in sorting sequence, so the loop meets
  // each order only if it starts from the sorted one. Four different lines give 4 * 3 * 2 * 1 = 24
  // orders, which the count at the end confirms.
  std::sort(lines.begin(), lines.end());
  int orders = 0;
  do {
    std::string file = "ARCHIVER  rest of the line ignored\n";
    for (const std::string& line : lines) file += line;
    const ParsedConfig parsed = parse_config(file);
    ASSERT_EQ(parsed.code, kConfigOk) << file;
    ASSERT_EQ(parsed.config.archivers.size(), 1u);
    const ArchiverDef& def = parsed.config.archivers[0];
    EXPECT_EQ(def.type, "ZIP");
    EXPECT_TRUE(def.known_type);
    EXPECT_EQ(def.success_code, 0);
    EXPECT_EQ(def.add_command, "ZIPPER -a @ARCHIVE@ @FILE@");
    EXPECT_EQ(def.add_vector.program, "ZIPPER");
    EXPECT_EQ(def.add_vector.args, (Args{"-a", "@ARCHIVE@", "@FILE@"}));
    EXPECT_EQ(def.comment_command, "ZIPPER -z @ARCHIVE@ < CMT.TXT");
    // The "<" makes this false: a redirection needs the command processor, so the comment command
    // cannot be started directly.
    EXPECT_FALSE(def.comment_direct);
    EXPECT_EQ(def.comment_vector.program, "ZIPPER");
    // The split gives "<" and the file name as ordinary arguments; it does not act on the
    // redirection.
    EXPECT_EQ(def.comment_vector.args, (Args{"-z", "@ARCHIVE@", "<", "CMT.TXT"}));
    EXPECT_TRUE(parsed.config.sources.unknown_keys.empty());
    ++orders;
  } while (std::next_permutation(lines.begin(), lines.end()));
  EXPECT_EQ(orders, 24);
}

TEST(ArchiverBlock, TypeIsTheFirstThreeCharactersUpperCased) {
  // An unknown type, even an empty one, does not refuse the block; it only leaves `known_type`
  // false. The type is looked up after the cut to three characters, which is why ZIPX counts as
  // the known ZIP.
  struct Case {
    std::string ext;
    std::string type;
    bool known;
  } cases[] = {
      {"gif", "GIF", false}, {"ZIPX", "ZIP", true}, {"lz", "LZ", false},  {"arc", "ARC", true},
      {"arj", "ARJ", true},  {"hyp", "HYP", true},  {"lzh", "LZH", true}, {"pak", "PAK", true},
      {"sqz", "SQZ", true},  {"zoo", "ZOO", true},  {"", "", false},      {"z.p", "Z.P", false},
  };
  for (const Case& c : cases) {
    const ParsedConfig parsed =
        parse_config("ARCHIVER\nARC_ADD a\nARC_COMMENT c\nARC_ERR 1\nARC_EXT " + c.ext + "\n");
    ASSERT_EQ(parsed.code, kConfigOk) << c.ext;
    EXPECT_EQ(parsed.config.archivers.at(0).type, c.type) << c.ext;
    EXPECT_EQ(parsed.config.archivers.at(0).known_type, c.known) << c.ext;
  }
}

// A block ends after four sub-key lines, whichever they are. Here ARC_ERR and ARC_EXT come twice
// and use up the four, so the block is accepted with both commands still at their defaults.
TEST(ArchiverBlock, ARepeatedSubKeyWinsAndLeavesAnotherMissing) {
  const ParsedConfig parsed =
      parse_config("ARCHIVER\nARC_ERR 7\nARC_EXT arj\nARC_ERR -2\nARC_EXT lzh\n");
  ASSERT_EQ(parsed.code, kConfigOk);
  const ArchiverDef& def = parsed.config.archivers.at(0);
  EXPECT_EQ(def.type, "LZH");
  // The second ARC_ERR replaced the 7, and a success code may be negative.
  EXPECT_EQ(def.success_code, -2);
  EXPECT_EQ(def.add_command, "");
  EXPECT_EQ(def.add_vector, ArgVector{});
  EXPECT_EQ(def.comment_command, "");
  EXPECT_TRUE(def.comment_direct);  // an empty comment command holds no "<"
  EXPECT_EQ(def.comment_vector, ArgVector{});
}

// A cut command would run another command: the line is kept whole, however
// long, with every argument, and a "<" far along still sends the comment
// command through the command processor.
TEST(ArchiverBlock, CommandsAreKeptWholeBeforeTheyAreSplit) {
  // The add command is 6 + 70 + 12 = 88 characters long. In the comment command 3 letters, 75
  // blanks and the "x" come before the "<", which is therefore the 80th character.
  const std::string add = "ADDER " + std::string(70, 'a') + " extra-token";
  const std::string comment = "CMT" + std::string(75, ' ') + "x<y";
  const ParsedConfig parsed = parse_config("ARCHIVER\nARC_EXT zip\nARC_ADD " + add +
                                           "\nARC_COMMENT " + comment + "\nARC_ERR 0\n");
  ASSERT_EQ(parsed.code, kConfigOk);
  const ArchiverDef& def = parsed.config.archivers.at(0);
  EXPECT_EQ(def.add_command, add);
  EXPECT_EQ(def.add_vector.args, (Args{std::string(70, 'a'), "extra-token"}));
  EXPECT_EQ(def.comment_command, comment);
  EXPECT_FALSE(def.comment_direct);
  // The run of 75 blanks separates two words and gives no empty arguments. "x<y" stays one
  // argument, although its "<" already decided `comment_direct`.
  EXPECT_EQ(def.comment_vector.args, (Args{"x<y"}));
}

// Reads `block` between two good lines and after it a line that would warn:
// the block must be refused before anything after it is read.
struct RefusedCase {
  std::string block;
  // Needed where the end of the file is itself the fault: with the usual lines after it, the block
  // would be refused for the FOO line instead.
  bool ends_file;  // nothing may follow the block
};

// Reading on would leave traces: FOO would be listed as an unknown key and COMM_IO would set its
// flag. The empty tables show that a refused block leaves no half-filled entry.
void expect_refused(const RefusedCase& c, int16_t code) {
  const std::string file =
      "WORK_DIR c:\\w\\\n" + c.block + (c.ends_file ? "" : "FOO x\nCOMM_IO Y\n");
  const ParsedConfig parsed = parse_config(file);
  EXPECT_EQ(parsed.code, code) << file;
  EXPECT_EQ(parsed.config.work_dir, "C:\\W\\") << file;  // lines before the block were read
  EXPECT_FALSE(parsed.config.comm_io) << file;
  EXPECT_TRUE(parsed.config.sources.unknown_keys.empty()) << file;
  EXPECT_TRUE(parsed.config.archivers.empty()) << file;
  EXPECT_TRUE(parsed.config.protocols.empty()) << file;
}

TEST(ArchiverBlock, ABadOrUnfinishedBlockIsRefusedAndNothingAfterItIsRead) {
  // Each row breaks the block in one way: a sub-key in the wrong case, a comment, a blank line, a
  // key from elsewhere, a second opening line or an early end. In the last row the Ctrl-Z ends the
  // file after three sub-keys, so the ARC_ERR behind it does not count.
  const RefusedCase cases[] = {
      {"ARCHIVER\narc_ext zip\nARC_ADD a\nARC_COMMENT c\nARC_ERR 0\n", false},  // exact case
      {"ARCHIVER\nARC_EXT zip\n; a comment\nARC_ADD a\nARC_COMMENT c\nARC_ERR 0\n", false},
      {"ARCHIVER\nARC_EXT zip\n\nARC_ADD a\nARC_COMMENT c\nARC_ERR 0\n", false},
      {"ARCHIVER\nARC_EXT zip\n   \nARC_ADD a\nARC_COMMENT c\nARC_ERR 0\n", false},
      {"ARCHIVER\nARC_EXT zip\nARC_TYPE x\nARC_COMMENT c\nARC_ERR 0\n", false},
      {"ARCHIVER\nARC_EXT zip\nPROT_SEND x\nARC_COMMENT c\nARC_ERR 0\n", false},
      {"ARCHIVER\nARC_EXT zip\nWORK_DIR c:\\\nARC_COMMENT c\nARC_ERR 0\n", false},
      {"ARCHIVER\nARC_EXT zip\nARCHIVER\nARC_EXT zip\nARC_ADD a\nARC_COMMENT c\nARC_ERR 0\n",
       false},
      {"ARCHIVER\n", true},                          // the file ends after the opening line
      {"ARCHIVER\nARC_EXT zip\nARC_ADD a\n", true},  // ... or after two good lines
      {"ARCHIVER\nARC_EXT zip\nARC_ADD a\nARC_COMMENT c\x1a\nARC_ERR 0\n", false},
  };
  for (const RefusedCase& c : cases) expect_refused(c, kConfigBadArchiver);
}

TEST(ProtocolBlock, LetterAndSendCommand) {
  const ParsedConfig parsed = parse_config("PROTOCOL z\nPROT_SEND SENDER @PORT@ @SPEED@ @FILE@\n");
  ASSERT_EQ(parsed.code, kConfigOk);
  ASSERT_EQ(parsed.config.protocols.size(), 1u);
  const ProtocolDef& def = parsed.config.protocols[0];
  EXPECT_EQ(def.letter, 'Z');
  EXPECT_EQ(def.send_command, "SENDER @PORT@ @SPEED@ @FILE@");
  EXPECT_EQ(def.send_vector.program, "SENDER");
  EXPECT_EQ(def.send_vector.args, (Args{"@PORT@", "@SPEED@", "@FILE@"}));
}

TEST(ProtocolBlock, LetterRulesAndTheWholeCommand) {
  const std::string long_command = "DRV " + std::string(120, 'q') + " /a/long/path/@FILE@";
  // The letter is the first character after the blanks that follow the key, upper-cased, so
  // "Zmodem" gives Z. Only a to z change, so \xe4 stays as it is. Blanks inside the command are
  // kept, as in "s  t", and a PROT_SEND without text is accepted as an empty command.
  struct Case {
    std::string file;
    char letter;
    std::string command;
  } cases[] = {
      {"protocol Zmodem\nPROT_SEND s\n", 'Z', "s"},
      {"PROTOCOL\nPROT_SEND s\n", '\0', "s"},  // no letter: never matched
      {"PROTOCOL \t y\nPROT_SEND \t s  t\n", 'Y', "s  t"},
      {"PROTOCOL 1\nPROT_SEND s\n", '1', "s"},
      {"PROTOCOL \xe4\nPROT_SEND s\n", '\xe4', "s"},
      {"PROTOCOL x\nPROT_SEND " + long_command + "\n", 'X', long_command},
      {"PROTOCOL x\nPROT_SEND\n", 'X', ""},
  };
  for (const Case& c : cases) {
    const ParsedConfig parsed = parse_config(c.file);
    ASSERT_EQ(parsed.code, kConfigOk) << c.file;
    ASSERT_EQ(parsed.config.protocols.size(), 1u) << c.file;
    EXPECT_EQ(parsed.config.protocols[0].letter, c.letter) << c.file;
    EXPECT_EQ(parsed.config.protocols[0].send_command, c.command) << c.file;
    // Comparing with `split_command` ties the stored vector to the stored text in each row, the
    // empty command and the long one included.
    EXPECT_EQ(parsed.config.protocols[0].send_vector, split_command(c.command)) << c.file;
  }
}

TEST(ProtocolBlock, AnythingButASendLineIsRefused) {
  // Only one line may follow the opening one, so a single wrong line is enough. The right line
  // coming next does not save the block.
  const RefusedCase cases[] = {
      {"PROTOCOL Z\nprot_send s\n", false},
      {"PROTOCOL Z\nARC_EXT zip\n", false},
      {"PROTOCOL Z\n\nPROT_SEND s\n", false},
      {"PROTOCOL Z\n;PROT_SEND s\n", false},
      {"PROTOCOL Z\nPROTOCOL Y\nPROT_SEND s\n", false},
      {"PROTOCOL Z\n", true},  // the file ends after the opening line
  };
  for (const RefusedCase& c : cases) expect_refused(c, kConfigBadProtocol);
}

TEST(ConfigBlocks, BlocksStandAnywhereAndFillTheTablesInFileOrder) {
  // Ordinary keys stand before, between and after the blocks, which shows that a finished block
  // hands reading back to the normal line rules.
  const ParsedConfig parsed = parse_config(
      "; sample\n"
      "PROTOCOL Z\nPROT_SEND ZSEND @FILE@\n"
      "WORK_DIR c:\\temp\\\n" +
      archiver_block("zip") +
      "COMM_IO Y\n"
      "PROTOCOL z\nPROT_SEND OTHER @FILE@\n" +
      archiver_block("gif") + "\nPROTOCOL x\nPROT_SEND XSEND\n" + "DL_PROMPT go\n");
  ASSERT_EQ(parsed.code, kConfigOk);
  EXPECT_EQ(parsed.config.work_dir, "C:\\TEMP\\");
  EXPECT_TRUE(parsed.config.comm_io);
  EXPECT_EQ(parsed.config.dl_prompt, "go");
  ASSERT_EQ(parsed.config.archivers.size(), 2u);
  EXPECT_EQ(parsed.config.archivers[0].type, "ZIP");
  EXPECT_EQ(parsed.config.archivers[0].add_vector.args, Args{"zip"});
  EXPECT_EQ(parsed.config.archivers[1].type, "GIF");
  // An unknown type is stored like a known one; "CMT gif" holds no "<", so it can run directly.
  EXPECT_TRUE(parsed.config.archivers[1].comment_direct);
  ASSERT_EQ(parsed.config.protocols.size(), 3u);
  // Both Z blocks are kept, in file order.
  EXPECT_EQ(parsed.config.protocols[0].send_vector.program, "ZSEND");
  EXPECT_EQ(parsed.config.protocols[1].letter, 'Z');
  EXPECT_EQ(parsed.config.protocols[1].send_vector.program, "OTHER");
  EXPECT_EQ(parsed.config.protocols[2].letter, 'X');
  // The sub-key lines were taken by their blocks; had one been read as an ordinary line, its key
  // would be listed here.
  EXPECT_TRUE(parsed.config.sources.unknown_keys.empty());
}

TEST(ConfigBlocks, BlocksBeyondTheTablesAreCheckedButNotStored) {
  std::string file;
  // Types a0 to a11 are two more than the table holds. The tenth block, a9, must be the last one
  // stored.
  for (int i = 0; i < 12; ++i) {
    const std::string number = std::to_string(i);
    file += archiver_block("a" + number);
  }
  // Letters A to Q make 17 blocks for a table of 15, so O is the last letter stored and P and Q
  // are dropped.
  for (int i = 0; i < 17; ++i) file += "PROTOCOL " + std::string(1, 'A' + i) + "\nPROT_SEND s\n";
  file += "COMM_IO Y\n";
  {
    const ParsedConfig parsed = parse_config(file);
    ASSERT_EQ(parsed.code, kConfigOk);
    ASSERT_EQ(parsed.config.archivers.size(), kMaxArchivers);
    EXPECT_EQ(parsed.config.archivers.back().type, "A9");
    ASSERT_EQ(parsed.config.protocols.size(), kMaxProtocols);
    EXPECT_EQ(parsed.config.protocols.back().letter, 'O');
    // COMM_IO is the last line of the file, so this shows that the surplus blocks were read to
    // their ends and did not stop the reading.
    EXPECT_TRUE(parsed.config.comm_io);
  }
  {
    // With the table already full, a fault in a further block still refuses the file; skipping
    // surplus blocks unread would miss it.
    const ParsedConfig parsed = parse_config(file + "ARCHIVER\nARC_EXT x\nbad\n");
    EXPECT_EQ(parsed.code, kConfigBadArchiver);
  }
  {
    const ParsedConfig parsed = parse_config(file + "PROTOCOL P\nbad\n");
    EXPECT_EQ(parsed.code, kConfigBadProtocol);
  }
}

TEST(ConfigBlocks, CommandsOfMoreThanTwentyArgumentsKeepThemAll) {
  std::string command = "SENDER";
  // Gives "SENDER 1 2 ... 24", so the count and the last argument show a cut at any place.
  for (int i = 1; i <= 24; ++i) command.append(" ").append(std::to_string(i));
  const ParsedConfig parsed = parse_config("PROTOCOL z\nPROT_SEND " + command + "\n");
  ASSERT_EQ(parsed.code, kConfigOk);
  const ArgVector& v = parsed.config.protocols.at(0).send_vector;
  ASSERT_EQ(v.args.size(), 24u);
  EXPECT_EQ(v.args.front(), "1");
  EXPECT_EQ(v.args.back(), "24");
}

// A block that ends the file without a line end is finished like any other.
TEST(ConfigBlocks, ABlockWhoseLastLineHasNoLineEndIsRead) {
  // ARC_ERR is the fourth sub-key here, so the block is complete only if the unfinished line is
  // read; dropping it would give `kConfigBadArchiver`.
  const ParsedConfig archiver =
      parse_config("ARCHIVER\nARC_EXT zip\nARC_ADD a\nARC_COMMENT c\nARC_ERR 3");
  ASSERT_EQ(archiver.code, kConfigOk);
  ASSERT_EQ(archiver.config.archivers.size(), 1u);
  EXPECT_EQ(archiver.config.archivers[0].success_code, 3);

  const ParsedConfig protocol = parse_config("PROTOCOL Z\nPROT_SEND s @FILE@");
  ASSERT_EQ(protocol.code, kConfigOk);
  ASSERT_EQ(protocol.config.protocols.size(), 1u);
  EXPECT_EQ(protocol.config.protocols[0].send_vector.args, (Args{"@FILE@"}));
}

}  // namespace
}  // namespace trevask
