// Whole-program runs of the failures a sysop meets first: each message comes
// with what to mend (the host path and the reason, the argument, the
// setting, the program) on standard error and in the system journal, and a
// headless run does not sit through pauses that only a reader needs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/journal_socket.h"
#include "support/replace_all.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::ProgramRun;
using testing::TempDir;

// Each row pairs a configuration and arguments with the exit code, output lines and journal lines
// that one failing run must give. A single parameterised test lays the row out in a fresh
// temporary directory, runs the built program once and compares all three results. Output is
// searched for the row's lines in order and may hold others between them, whereas the journal must
// match line for line. Paths are written with @ROOT@ and filled in by rooted() during the test,
// because the directory does not exist when the table is built.
struct FailedRun {
  // Shown through PrintTo when a row fails. The suite is instantiated without a name generator, so
  // gtest numbers the tests and this text is what tells the rows apart.
  const char* name;
  // Written to disk for every row, even where the arguments name another file or none. Line
  // numbers quoted in the expected messages count from the top of this text.
  std::string config;             // trevask.cfg on drive C; @ROOT@ is the test's directory
  std::vector<std::string> args;  // @ROOT@ as above
  // Must agree with the code given to ended() in the same row. An ERROR line does not imply a
  // non-zero code: rows where the run carries on expect the driver's own 0.
  int exit_code;
  // What standard error (headless) says, in order: each message line as it
  // always read, then its detail; @ROOT@ as above.
  std::vector<std::string> said;
  // The journal's lines after "trevask[pid]: ", the session's own last.
  std::vector<std::string> journal;
  // The log's three tries, half a second apart, wait for the other nodes:
  // they stay, and such a run goes under faketime.
  bool waits_for_log = false;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FailedRun.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const FailedRun& c, std::ostream* os) {
  *os << c.name;
}

// Takes its text by value, so the shared row stays as it was. With root /tmp/x, "@ROOT@/NOPE.CFG"
// becomes "/tmp/x/NOPE.CFG"; text without the marker comes back unchanged.
std::string rooted(std::string text, const std::string& root) {
  testing::replace_all(text, "@ROOT@", root);
  return text;
}

// Empty because the directory, socket and run are locals of the test body, which gives each row
// its own. The leading colons matter: inside trevask, plain testing is the project's helper
// namespace, not gtest's.
class FailedRunTest : public ::testing::TestWithParam<FailedRun> {};

TEST_P(FailedRunTest, TellsWhatToMendOnStandardErrorAndInTheJournalWithoutPausing) {
  const FailedRun& c = GetParam();
  // Declared before the journal socket, so it is destroyed after it; the socket's path lies inside
  // this directory.
  TempDir dir;
  testing::make_dirs(dir / "cd");
  // A ZIP signature and 60 filler bytes, 64 in all. It only starts like an archive, which is
  // enough here because no row runs an archiver that would read it.
  testing::write_file(dir / "cd/A.ZIP", std::string("PK\x03\x04", 4) + std::string(60, 'z'));
  // The configuration goes through rooted() too, since some rows put host paths in LOG_FILE or
  // PROT_SEND. DriverWithoutItsRunBit names this very file as its driver and relies on it not
  // being executable.
  testing::write_file(dir / "trevask.cfg", rooted(c.config, dir.path()));
  // Created before the program starts, so that even a failure in the first moments of the run has
  // a socket to report to.
  testing::JournalSocket journal(dir / "journal.sock");
  ProgramRun run;
  run.argv = {TREVASK_BINARY};
  for (const std::string& arg : c.args) run.argv.push_back(rooted(arg, dir.path()));
  // Drive C is the test's own directory, so C:\trevask.cfg is the file written above, and drive E
  // is its cd subdirectory.
  run.env["TREVASK_DRIVE_C"] = dir.path();
  run.env["TREVASK_DRIVE_E"] = dir / "cd";
  run.env["TREVASK_JOURNAL"] = journal.path();
  // Values inherited from the caller's environment would leak into the run. WorkDriveNotMapped in
  // particular expects drive D to have no mapping, whatever the machine running the tests has set.
  run.unset = {"DSZPORT", "DSZLOG", "TREVASK_DRIVE_D"};
  run.cwd = dir.path();
  // The real clock: a pause for a reader would show as seconds.
  run.fast_clock = c.waits_for_log;
  // A steady clock, so a change of the system time during the run cannot upset the limit checked
  // below.
  const auto start = std::chrono::steady_clock::now();
  testing::ProgramResult result = run_program(run);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
  // The limit covers the whole run, start-up included. It is skipped for a row that waits for the
  // log, whose tries take time by design and whose clock is not the real one.
  if (!c.waits_for_log) {
    EXPECT_LT(took, std::chrono::milliseconds(2500)) << "no pause for a reader when headless";
  }
  // Each search begins beyond the start of the previous match, which is what enforces the order. A
  // line that is not found leaves the position alone, so the lines after it are still looked for
  // and reported.
  std::size_t at = 0;
  for (const std::string& line : c.said) {
    // The added newline makes the expected text reach the end of its line, so a message with
    // something more after it does not match.
    const std::size_t found = result.output.find(rooted(line, dir.path()) + "\n", at);
    EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << result.output;
    if (found != std::string::npos) at = found + line.size();
  }
  std::vector<std::string> journaled;
  for (const testing::JournalLine& line : journal.take()) {
    // rfind with position 0 tests only for a prefix. The process number after the bracket differs
    // from run to run and is left unchecked.
    EXPECT_EQ(line.ident.rfind("trevask[", 0), 0U) << line.text;
    // The closing line is recognised by its text and must carry 13; any other line must carry 11.
    EXPECT_EQ(line.priority, line.text.find(": session ended:") == std::string::npos ? 11 : 13);
    journaled.push_back(line.text);
  }
  std::vector<std::string> expected;
  for (const std::string& line : c.journal) expected.push_back(rooted(line, dir.path()));
  // Comparing whole vectors makes an extra, missing or reordered journal line fail the row, not
  // just a wrong one.
  EXPECT_EQ(journaled, expected);
}

// The option's value is glued to its letter. ConfigurationFileMissing and NoConfigurationOption
// leave this out on purpose.
const std::string kRun = "-Cc:\\trevask.cfg";
const std::string kBase = "WORK_DIR C:\\WORK\\\nPROC_DRIVE E\nLOG_FILE C:\\TREVASK.LOG\n";
// The program true ignores its arguments and ends with 0, so a run that reaches the driver can
// expect exit code 0.
const std::string kDriver = "PROTOCOL Z\nPROT_SEND true @FILE@\n";
// The program false ends with 1 while ARC_ERR names 0 as the expected code, so adding the ad fails
// each time. ARC_COMMENT has no command but must be there, as the block needs its four lines.
const std::string kZipAdd =
    "ARCHIVER\nARC_EXT ZIP\nARC_ADD false @ARCHIVE@ @FILE@\nARC_COMMENT\n"
    "ARC_ERR 0\n";

// The count sent as they were is derived as asked minus staged, so staged must not exceed asked:
// ended(2, 1, 0, 0, 200) says 1 asked for, 0 staged and 1 sent as they were. The lock wait is
// fixed text, so a row holds only if its run waits for no drive lock.
std::string ended(int node, int asked, int staged, int changed, int code) {
  return "node " + std::to_string(node) + ": session ended: " + std::to_string(asked) +
         " file(s) asked for, " + std::to_string(staged) + " staged, " + std::to_string(changed) +
         " changed, " + std::to_string(asked - staged) +
         " sent as they were, 0.0 s waited for drive locks, exit code " + std::to_string(code);
}

// A message and its indented detail are two lines in the output but one journal line, joined by "
// -- ". Rows that fail before any file is taken up expect zero counts, and node 0 appears where no
// valid node number was given. The FROBNICATE warning is expected in the output only; listing it
// in the journal would break the exact comparison.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRunTest,
    ::testing::Values(
        FailedRun{"ConfigurationFileMissing",
                  kBase,
                  {"-Cc:\\nope.cfg", "-FE:\\A.ZIP", "-TZ", "-N4"},
                  102,
                  {"ERROR: Can't open configuration file",
                   "   @ROOT@/NOPE.CFG: No such file or directory"},
                  {"node 4: ERROR: Can't open configuration file -- @ROOT@/NOPE.CFG: No such file "
                   "or directory",
                   ended(4, 0, 0, 0, 102)}},
        FailedRun{"NoConfigurationOption",
                  kBase,
                  {"-FE:\\A.ZIP", "-TZ", "-N4"},
                  102,
                  {"ERROR: Can't open configuration file",
                   "   no -C option names the configuration file"},
                  {"node 4: ERROR: Can't open configuration file -- no -C option names the "
                   "configuration file",
                   ended(4, 0, 0, 0, 102)}},
        FailedRun{"NodeNumberNotANumber",
                  kBase,
                  {kRun, "-FE:\\A.ZIP", "-TZ", "-Nabc"},
                  117,
                  {"ERROR: Invalid node number '0'",
                   "   the argument '-Nabc' gives 'abc'; a node number is a number from 1 to 999"},
                  {"node 0: ERROR: Invalid node number '0' -- the argument '-Nabc' gives 'abc'; a "
                   "node number is a number from 1 to 999",
                   ended(0, 0, 0, 0, 117)}},
        FailedRun{"UnknownOption",
                  kBase,
                  {kRun, "-FE:\\A.ZIP", "-Q7"},
                  101,
                  {"ERROR: Invalid command-line parameter",
                   "   the argument '-Q7' names no option: "
                   "-C, -F, -T, -N, -P, -X, -S, -E or -U, "
                   "each with its value glued to the "
                   "letter"},
                  {"node 0: ERROR: Invalid command-line parameter -- the argument '-Q7' names no "
                   "option: -C, -F, -T, -N, -P, -X, -S, -E or -U, each with its value glued to "
                   "the letter",
                   ended(0, 0, 0, 0, 101)}},
        // 65536 is kept in 16 bits as 0. The warning's pause is for a reader too.
        FailedRun{"DiskBufferOutOfRange",
                  kBase + "FROBNICATE yes\nDISK_BUFFER 65536\n" + kDriver,
                  {kRun, "-FE:\\A.ZIP", "-TZ", "-N2"},
                  110,
                  {"WARNING: Unknown configuration parameter 'FROBNICATE'",
                   "ERROR: Insufficient memory (disk buffer)",
                   "   DISK_BUFFER 65536 (line 5) gives 0 bytes; it must be a number from 1 to "
                   "65535 (values are kept in 16 bits: 65536 is 0)"},
                  {"node 2: ERROR: Insufficient memory (disk buffer) -- DISK_BUFFER 65536 (line 5) "
                   "gives 0 bytes; it must be a number from 1 to 65535 (values are kept in 16 "
                   "bits: 65536 is 0)",
                   ended(2, 0, 0, 0, 110)}},
        FailedRun{"ArchiverBlockBroken",
                  kBase + "ARCHIVER\nARC_EXT ZIP\narc_add zip @ARCHIVE@ @FILE@\n",
                  {kRun, "-FE:\\A.ZIP", "-TZ", "-N2"},
                  108,
                  {"ERROR: Invalid configuration file format (ARCHIVER)",
                   "   @ROOT@/trevask.cfg line 6: ARCHIVER is followed by exactly four lines, "
                   "ARC_EXT, ARC_ADD, ARC_COMMENT and ARC_ERR (in capitals, in any order)"},
                  {"node 2: ERROR: Invalid configuration file format (ARCHIVER) -- "
                   "@ROOT@/trevask.cfg line 6: ARCHIVER is followed by exactly four lines, "
                   "ARC_EXT, ARC_ADD, ARC_COMMENT and ARC_ERR (in capitals, in any order)",
                   ended(2, 0, 0, 0, 108)}},
        FailedRun{"DownloadListMissing",
                  kBase + kDriver,
                  {kRun, "-F@C:\\nope.lst", "-TZ", "-N2"},
                  200,
                  {"ERROR: Can't open original download list file",
                   "   download list @ROOT@/nope.lst: No such file or directory"},
                  {"node 2: ERROR: Can't open original download list file -- download list "
                   "@ROOT@/nope.lst: No such file or directory",
                   ended(2, 0, 0, 0, 200)}},
        // The run goes on without the prompt.
        FailedRun{"PromptFileMissing",
                  kBase + "PROC_PROMPT %C:\\NOPE.TXT\n" + kDriver,
                  {kRun, "-FE:\\A.ZIP", "-TZ", "-N2"},
                  0,
                  {"ERROR: Can't open prompt text file",
                   "   prompt file @ROOT@/NOPE.TXT: No such file or directory"},
                  {"node 2: ERROR: Can't open prompt text file -- prompt file @ROOT@/NOPE.TXT: No "
                   "such file or directory",
                   ended(2, 1, 1, 0, 0)}},
        // The log cannot be written: the journal still has the message.
        FailedRun{"LogFileInAMissingDirectory",
                  "LOG_FILE @ROOT@/gone/trevask.log\n",
                  {kRun, "-FE:\\A.ZIP", "-N3"},
                  104,
                  {"ERROR: No transfer protocol specified", "ERROR: Can't open/lock log file",
                   "   @ROOT@/gone: No such file or directory"},
                  {"node 3: ERROR: No transfer protocol specified",
                   "node 3: ERROR: Can't open/lock log file -- @ROOT@/gone: No such file or "
                   "directory",
                   ended(3, 0, 0, 0, 104)},
                  /*waits_for_log=*/true},
        FailedRun{"WorkDriveNotMapped",
                  "WORK_DIR D:\\TEMP\\\nPROC_DRIVE E\n" + kDriver,
                  {kRun, "-FE:\\A.ZIP", "-TZ", "-N2"},
                  200,
                  {"ERROR: Can't copy requested file 'A.ZIP'",
                   "   WORK_DIR D:\\TEMP\\WORK2: drive D: is not mapped (TREVASK_DRIVE_D is not "
                   "set)"},
                  {"node 2: ERROR: Can't copy requested file 'A.ZIP' -- WORK_DIR D:\\TEMP\\WORK2: "
                   "drive D: is not mapped (TREVASK_DRIVE_D is not set)",
                   ended(2, 1, 0, 0, 200)}},
        // The run goes on and sends the file as it was.
        FailedRun{"AdFileMissing",
                  kBase + "BBS_AD_FILE C:\\AD.TXT\n" + kZipAdd + kDriver,
                  {kRun, "-FE:\\A.ZIP", "-TZ", "-N2"},
                  0,
                  {"ERROR: Archiver failed to insert BBS ad in 'A.ZIP'",
                   "   BBS_AD_FILE @ROOT@/AD.TXT: No such file or directory; 'false' ended with "
                   "exit code 1, ARC_ERR expects 0"},
                  {"node 2: ERROR: Archiver failed to insert BBS ad in 'A.ZIP' -- BBS_AD_FILE "
                   "@ROOT@/AD.TXT: No such file or directory; 'false' ended with exit code 1, "
                   "ARC_ERR expects 0",
                   ended(2, 1, 1, 0, 0)}},
        FailedRun{"ArchiverNotFound",
                  kBase +
                      "BBS_AD_FILE C:\\TREVASK.CFG\nARCHIVER\nARC_EXT ZIP\n"
                      "ARC_ADD trevask-no-such-zip @ARCHIVE@ @FILE@\nARC_COMMENT\nARC_ERR 0\n" +
                      kDriver,
                  {kRun, "-FE:\\A.ZIP", "-TZ", "-N2"},
                  0,
                  {"ERROR: Archiver failed to insert BBS ad in 'A.ZIP'",
                   "   'trevask-no-such-zip' could not be started: No such file or directory"},
                  {"node 2: ERROR: Archiver failed to insert BBS ad in 'A.ZIP' -- "
                   "'trevask-no-such-zip' could not be started: No such file or directory",
                   ended(2, 1, 1, 0, 0)}},
        // The BBS still gets 255; the sysop learns which program and why.
        FailedRun{"DriverNotFound",
                  kBase + "PROTOCOL Z\nPROT_SEND trevask-no-such-driver @FILE@\n",
                  {kRun, "-FE:\\A.ZIP", "-TZ", "-N2"},
                  255,
                  {"ERROR: Can't start protocol driver 'trevask-no-such-driver'",
                   "   PROT_SEND for protocol Z: 'trevask-no-such-driver': No such file or "
                   "directory"},
                  {"node 2: ERROR: Can't start protocol driver 'trevask-no-such-driver' -- "
                   "PROT_SEND for protocol Z: 'trevask-no-such-driver': No such file or directory",
                   ended(2, 1, 1, 0, 255)}},
        FailedRun{"DriverWithoutItsRunBit",
                  kBase + "PROTOCOL Z\nPROT_SEND @ROOT@/trevask.cfg @FILE@\n",
                  {kRun, "-FE:\\A.ZIP", "-TZ", "-N2"},
                  255,
                  {"ERROR: Can't start protocol driver '@ROOT@/trevask.cfg'",
                   "   PROT_SEND for protocol Z: '@ROOT@/trevask.cfg': Permission denied"},
                  {"node 2: ERROR: Can't start protocol driver '@ROOT@/trevask.cfg' -- PROT_SEND "
                   "for protocol Z: '@ROOT@/trevask.cfg': Permission denied",
                   ended(2, 1, 1, 0, 255)}}));

}  // namespace
}  // namespace trevask
