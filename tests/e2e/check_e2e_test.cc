// `trevask --check` as the sysop runs it, with the BBS's environment: a
// sound node passes, each broken setting or environment is named with its
// line and host path and fails the check, and the check leaves the disk as
// it found it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::write_file;

// A node over a temp tree: drive C is c/, the CD-ROM E cd/, the programs in
// bin/ on PATH, the work directory and the log's directory there already.
class CheckNode {
 public:
  // Builds a tree in which the check finds no fault, so a case has only to break one thing. The
  // configuration is not written here: write_config() must follow once the case has changed the
  // lines.
  CheckNode() {
    for (const char* sub : {"c/work", "c/log", "cd", "bin", "node1"}) testing::make_dirs(dir / sub);
    write_file(dir / "c/ad.txt", "Downloaded from The Example BBS\n");
    write_file(dir / "c/cmt.txt", "Visit The Example BBS\n");
    write_file(dir / "c/dl.txt", "Here it comes\n");
    // Both programs are stubs that do nothing. The cases turn only on whether they are found on
    // PATH and have their run bit.
    for (const char* program : {"zip", "send-files"})
      write_file(dir / ("bin/" + std::string(program)), "#!/bin/sh\n");
    // The modes are set outright because the umask would otherwise decide them: under umask 002 a
    // new directory is 775, and the sound node needs a work directory that others cannot write.
    shell("chmod 755 bin/zip bin/send-files c/work && chmod 644 c/*.txt");
    run.env["TREVASK_DRIVE_C"] = dir / "c";
    run.env["TREVASK_DRIVE_E"] = dir / "cd";
    // The tree's bin/ comes first, so the stub zip is found ahead of an installed one.
    run.env["PATH"] = (dir / "bin") + ":/usr/bin:/bin";
    run.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    // A console set in the environment of whoever runs the tests must not reach the program.
    run.unset = {"TREVASK_CONSOLE"};
    // The current directory lies inside the tree, so a file left there would show up in
    // snapshot().
    run.cwd = dir / "node1";
    // Cases edit these by position: 1 is the check word, 2 the -C option, 3 the -T option. A new
    // argument belongs at the end.
    run.argv = {TREVASK_BINARY, "--check", "-CC:\\TREVASK.CFG", "-TZ", "-N1"};
  }

  // Runs in the tree's root, so commands use relative paths. ASSERT_EQ needs a function returning
  // void, and on failure it leaves only this function: the calling case goes on.
  void shell(const std::string& command) {
    const testing::ShellResult done = testing::shell(dir.path(), command);
    ASSERT_EQ(done.status, 0) << command << "\n" << done.output;
  }

  // Every entry under the tree with its size, mode and modification time.
  std::string snapshot() {
    // The times carry fractions of a second, and directories are listed too, so even a file made
    // and removed again shows through its directory's new time. The sort is needed because find
    // lists entries in directory order.
    return testing::shell(dir.path(), "find . -printf '%p %s %m %T@\\n' | sort").output;
  }

  // Entry i of `lines` becomes line i + 1 of the file, the number that the findings quote. Call it
  // after the last change to `lines`.
  void write_config() {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    write_file(dir / "c/trevask.cfg", text);
  }

  testing::TempDir dir;
  ProgramRun run;
  std::vector<std::string> lines = {
      "WORK_DIR C:\\WORK\\",                            // 1
      "LOG_FILE C:\\LOG\\TREVASK.LOG",                  // 2
      "BBS_AD_FILE C:\\AD.TXT",                         // 3
      "COMMENT_ARC Y",                                  // 4
      "PROC_DRIVE E",                                   // 5
      "DL_PROMPT %C:\\DL.TXT",                          // 6
      "ARCHIVER",                                       // 7
      "ARC_EXT ZIP",                                    // 8
      "ARC_ADD zip -j -q @ARCHIVE@ @FILE@",             // 9
      "ARC_COMMENT zip -q -z @ARCHIVE@ < C:\\CMT.TXT",  // 10
      "ARC_ERR 0",                                      // 11
      "PROTOCOL Z",                                     // 12
      "PROT_SEND send-files @FILE@",                    // 13
  };
};

struct CheckCase {
  const char* label;
  // Runs on a fresh node before the configuration is written, so it may alter the tree, the lines,
  // the environment or the arguments.
  std::function<void(CheckNode&)> change;
  // 1 when there is a fault; notes alone leave it 0.
  int exit_code;
  // What the finding's line holds, @ROOT@ standing for the tree.
  std::string finding;
  bool needs_other_user = false;  // a permission root is never refused
};

const CheckCase kCases[] = {
    {"a sound node", [](CheckNode&) {}, 0, "0 faults, 0 notes: a run would work."},
    {"the CD-ROM drive not mapped", [](CheckNode& n) { n.run.env.erase("TREVASK_DRIVE_E"); }, 1,
     "FAULT PROC_DRIVE, line 5: drive E: is not mapped (set TREVASK_DRIVE_E to its directory)"},
    {"the work directory and its parent missing",
     [](CheckNode& n) { n.lines[0] = "WORK_DIR C:\\NONE\\WORK\\"; }, 1,
     "FAULT WORK_DIR, line 1, @ROOT@/c/NONE/WORK: does not exist, and cannot be made in "
     "@ROOT@/c/NONE: No such file or directory"},
    {"the work directory a file", [](CheckNode& n) { n.shell("rmdir c/work && echo x > c/work"); },
     1, "FAULT WORK_DIR, line 1, @ROOT@/c/work: is not a directory"},
    {"the work directory not writable", [](CheckNode& n) { n.shell("chmod 555 c/work"); }, 1,
     "FAULT WORK_DIR, line 1, @ROOT@/c/work: is not writable by this user: Permission denied",
     true},
    {"the work directory writable by others", [](CheckNode& n) { n.shell("chmod 777 c/work"); }, 1,
     "FAULT WORK_DIR, line 1, @ROOT@/c/work: is writable by other users"},
    {"a directory above the work directory another user's",
     [](CheckNode& n) { n.shell("chown 64999 c"); }, 1,
     "FAULT WORK_DIR, line 1, @ROOT@/c: belongs to another user, who could rename the work area "
     "while a child works"},
    {"the log's directory missing", [](CheckNode& n) { n.shell("rmdir c/log"); }, 1,
     "FAULT LOG_FILE, line 2, @ROOT@/c/LOG/TREVASK.LOG: cannot be made in @ROOT@/c/LOG: No such "
     "file or directory"},
    {"the ad file missing", [](CheckNode& n) { n.shell("rm c/ad.txt"); }, 1,
     "FAULT BBS_AD_FILE, line 3, @ROOT@/c/AD.TXT: cannot be read: No such file or directory"},
    {"the comment file unreadable", [](CheckNode& n) { n.shell("chmod 000 c/cmt.txt"); }, 1,
     "FAULT ARC_COMMENT, line 10, @ROOT@/c/cmt.txt: cannot be read by this user", true},
    {"the prompt file missing", [](CheckNode& n) { n.shell("rm c/dl.txt"); }, 1,
     "FAULT DL_PROMPT, line 6, @ROOT@/c/DL.TXT: cannot be read: No such file or directory"},
    {"an archiver not on PATH", [](CheckNode& n) { n.lines[8] = "ARC_ADD pkzip @ARCHIVE@ @FILE@"; },
     1, "FAULT ARC_ADD, line 9: pkzip: is not on PATH"},
    {"a driver without its run bit", [](CheckNode& n) { n.shell("chmod 644 bin/send-files"); }, 1,
     "FAULT PROT_SEND, line 13, @ROOT@/bin/send-files: send-files: is not executable"},
    {"a second protocol of one letter",
     [](CheckNode& n) {
       n.lines.insert(n.lines.end(), {"PROTOCOL Z", "PROT_SEND send-files -8 @FILE@"});
     },
     0, "NOTE  PROTOCOL, line 14: letter Z is already defined at line 12: the first one is used"},
    {"a second archiver of one type",
     [](CheckNode& n) {
       n.lines.insert(n.lines.end(),
                      {"ARCHIVER", "ARC_EXT ZIP", "ARC_ADD zip", "ARC_COMMENT", "ARC_ERR 0"});
     },
     0, "NOTE  ARC_EXT, line 15: 'ZIP' is already defined at line 8: the first one is used"},
    {"-T's letter undefined", [](CheckNode& n) { n.run.argv[3] = "-TY"; }, 1,
     "FAULT -T: no PROTOCOL block defines the letter Y"},
    {"DISK_BUFFER out of range", [](CheckNode& n) { n.lines.push_back("DISK_BUFFER 65536"); }, 1,
     "FAULT DISK_BUFFER, line 14: '65536' is read as 0 bytes"},
    {"a port that cannot be opened",
     [](CheckNode& n) {
       n.lines.push_back("COMM_IO Y");
       n.run.env["TREVASK_COM1"] = n.dir / "ttyS9";
     },
     1, "FAULT TREVASK_COM1, @ROOT@/ttyS9: cannot be opened: No such file or directory"},
    {"a console that is not a terminal",
     [](CheckNode& n) {
       // The constructor put this variable on the unset list, so the list is emptied before the
       // variable gets a value.
       n.run.unset.clear();
       n.run.env["TREVASK_CONSOLE"] = n.dir / "c/ad.txt";
     },
     1, "FAULT TREVASK_CONSOLE, @ROOT@/c/ad.txt: is not a terminal"},
    {"a path longer than the DOS field, kept whole",
     [](CheckNode& n) {
       // The directory has to exist, or a missing one would be a fault and hide that length alone
       // is only a note. The path counts 7 + 35 + 1 + 11 = 54 characters.
       n.shell("mkdir -p c/log/a-directory-with-a-rather-long-name");
       n.lines[1] = "LOG_FILE C:\\LOG\\A-DIRECTORY-WITH-A-RATHER-LONG-NAME\\TREVASK.LOG";
     },
     0, "NOTE  LOG_FILE, line 2: 54 characters, more than the 40 the DOS program kept: used whole"},
    {"the configuration missing", [](CheckNode& n) { n.run.argv[2] = "-CC:\\NONE.CFG"; }, 1,
     "FAULT -C, @ROOT@/c/NONE.CFG: cannot be read: No such file or directory"},
    {"a malformed archiver block", [](CheckNode& n) { n.lines[9] = "arc_comment x"; }, 1,
     "FAULT -C, line 10, @ROOT@/c/trevask.cfg: ERROR: Invalid configuration file format "
     "(ARCHIVER)"},
    {"no configuration named", [](CheckNode& n) { n.run.argv.erase(n.run.argv.begin() + 2); }, 1,
     "FAULT -C: no configuration file named"},
};

TEST(CheckE2e, EachBrokenSetupIsNamedAndNothingIsChanged) {
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.label);
    // A `continue` passes over this case only; GTEST_SKIP would return from the test and drop the
    // cases after it.
    if (c.needs_other_user && geteuid() == 0) continue;  // covered with a stand-in host
    CheckNode node;
    c.change(node);
    node.write_config();
    const std::string before = node.snapshot();
    const ProgramResult result = testing::run_program(node.run);
    std::string finding = c.finding;
    // Each turn replaces one mark, 6 being the length of "@ROOT@", until none is left. `at` gets
    // its value in the condition, before it is used.
    for (std::size_t at; (at = finding.find("@ROOT@")) != std::string::npos;) {
      finding.replace(at, 6, node.dir.path());
    }
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    // A substring search: other findings may stand beside the expected one.
    EXPECT_NE(result.output.find(finding), std::string::npos) << finding << "\n" << result.output;
    // The closing verdict must agree with the exit code.
    EXPECT_NE(result.output.find(c.exit_code == 0 ? "a run would work." : "a run would fail."),
              std::string::npos)
        << result.output;
    // No log entry, no work area, no lock file: the tree is as it was but
    // for the configuration written just before the check.
    const std::string after = node.snapshot();
    EXPECT_EQ(after, before) << "the check changed the disk";
    EXPECT_FALSE(testing::file_exists(node.dir / "c/log/TREVASK.LOG"));
  }
}

// Only the exact word starts the check; the DOS command line is as it was.
TEST(CheckE2e, OnlyTheExactWordStartsTheCheck) {
  // Wrong case, a single hyphen, and a value attached.
  for (const char* word : {"--CHECK", "-check", "--check=yes"}) {
    SCOPED_TRACE(word);
    CheckNode node;
    // The rest of the node stays sound, so if the word did start the check, it would print a
    // verdict and end with 0; both expectations below would then fail.
    node.run.argv[1] = word;
    node.write_config();
    const ProgramResult result = testing::run_program(node.run);
    // These words begin both verdicts, "would work" and "would fail".
    EXPECT_EQ(result.output.find("a run would"), std::string::npos) << result.output;
    EXPECT_NE(result.exit_code, 0);
  }
}

}  // namespace
}  // namespace trevask
