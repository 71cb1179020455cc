// The setup check's decisions, over a stand-in host: each broken setting of
// a sound setup gives its one finding, with the setting, its line, the host
// path it resolves to and what is wrong.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "main/check_setup.h"

namespace trevask {
namespace {

// A host made of tables: a test sets up a situation by filling the public members, and the
// overrides only look things up in them. Nothing touches the real file system, so a path that was
// never registered does not exist, whatever the machine running the test holds.
class FakeProbe : public HostProbe {
 public:
  PathState state(const std::string& path) const override {
    if (const auto it = paths.find(path); it != paths.end()) return it->second;
    return {ENOENT};
  }
  // A refusal is looked up before existence, and one shared mode bit is enough for EACCES. A path
  // with no refusal for the asked mode answers with its state's error: 0 when registered, ENOENT
  // when not.
  int access(const std::string& path, int mode) const override {
    if (const auto it = denied.find(path); it != denied.end() && (it->second & mode) != 0) {
      return EACCES;
    }
    return state(path).error;
  }
  // A name in `terminals` opens without needing an entry in `paths`. Otherwise a missing path
  // gives ENOENT and a registered one ENOTTY, which is how the console cases tell "cannot be
  // opened" (/dev/tty63) from "is not a terminal" (AD.TXT).
  int open_terminal(const std::string& path) const override {
    if (terminals.count(path) != 0) return 0;
    return state(path).error != 0 ? state(path).error : ENOTTY;
  }
  // Matches the one directory asked about by its exact text and does not walk up the tree. The
  // directory in the answer may be another one, such as a parent of `dir`.
  std::optional<UnsafeDir> rename_risk(const std::string& dir) const override {
    if (dir == rename_risky_under) return unsafe;
    return std::nullopt;
  }

  // Both helpers replace any earlier entry, so calling file() on "/bbs/work" turns the sound
  // setup's directory into a file.
  void dir(const std::string& path) { paths[path] = {0, true, false, false}; }
  void file(const std::string& path) { paths[path] = {0, false, true, false}; }

  // Keys are compared as plain text: "/bbs/work/" would not find "/bbs/work". Entries are also
  // independent, so removing a directory leaves the entries below it in place.
  std::map<std::string, PathState> paths;
  std::map<std::string, int> denied;  // path: the access modes refused
  std::set<std::string> terminals;
  std::string rename_risky_under;  // the work directory whose way has `unsafe` on it
  std::optional<UnsafeDir> unsafe;
};

// A sound setup: every path there, every program on PATH.
struct Node {
  // Registers what the settings in `lines` lead to. The log file itself is left out, as its
  // directory is enough for a sound setup. /bbs/bin/zipper lies outside PATH and is reached only
  // by the case that names it by its full path.
  Node() {
    for (const char* d : {"/", "/bbs", "/bbs/work", "/bbs/log", "/bbs/c", "/cdrom", "/usr/bin"}) {
      probe.dir(d);
    }
    for (const char* f : {"/bbs/c/AD.TXT", "/bbs/c/CMT.TXT", "/bbs/c/PROMPTS/DL.TXT",
                          "/usr/bin/zip", "/usr/bin/sz", "/bbs/bin/zipper"}) {
      probe.file(f);
    }
    env["PATH"] = "/usr/bin";
    command_line.node_number = 1;
  }

  // Builds the config text, drives and environment afresh from the current members, so a test can
  // change the node and check again. The text must still read as kConfigOk: a broken case is a
  // config that parses but cannot work. EXPECT is used because gtest's ASSERT cannot stand in a
  // function that returns a value.
  std::vector<Finding> check() {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    testing::ConfigFixture f;
    EXPECT_EQ(f.read(text), kConfigOk);
    // Indexed by drive letter, so C is entry 2 and E is entry 4. The others stay unmapped, which
    // the cases with F: and G: depend on.
    std::array<std::string, 26> roots{};
    roots['C' - 'A'] = "/bbs/c";
    roots['E' - 'A'] = "/cdrom";
    const DriveMap drives(roots, "/bbs/c");
    const Environment environment(env);
    return check_setup(f.config, {command_line, drives, environment, probe});
  }

  // Line n of the config is lines[n - 1], and the first line appended becomes 15. The cases switch
  // a setting off by putting a ";" comment in its place, since erasing the line would shift the
  // number of each one after it.
  std::vector<std::string> lines = {
      "WORK_DIR /bbs/work/",                            // 1
      "LOG_FILE /bbs/log/trevask.log",                  // 2
      "BBS_AD_FILE C:\\AD.TXT",                         // 3
      "COMMENT_ARC Y",                                  // 4
      "PROC_DRIVE E",                                   // 5
      "DISK_BUFFER 8192",                               // 6
      "DL_PROMPT %C:\\PROMPTS\\DL.TXT",                 // 7
      "ARCHIVER",                                       // 8
      "ARC_EXT ZIP",                                    // 9
      "ARC_ADD zip -j -q @ARCHIVE@ @FILE@",             // 10
      "ARC_COMMENT zip -q -z @ARCHIVE@ < C:\\CMT.TXT",  // 11
      "ARC_ERR 0",                                      // 12
      "PROTOCOL Z",                                     // 13
      "PROT_SEND sz @FILE@",                            // 14
  };
  FakeProbe probe;
  std::map<std::string, std::string> env;
  CommandLine command_line;
};

TEST(CheckSetup, ASoundSetupHasNothingToSay) {
  Node setup;
  EXPECT_EQ(setup.check(), std::vector<Finding>{});
  // The lines a BBS hands down are there only during a call.
  setup.lines.push_back("COMM_IO Y");
  // With the link on, the entries are examined, yet descriptors and stdio bring no finding, even
  // though nothing here provides descriptor 5. A device path is different: the /dev/ttyUSB7 case
  // below is a fault.
  setup.env["TREVASK_COM1"] = "fd:P";
  setup.env["TREVASK_COM2"] = "fd:5";
  setup.env["TREVASK_COM3"] = "stdio";
  setup.env["TREVASK_COM4"] = "";
  EXPECT_EQ(setup.check(), std::vector<Finding>{});
}

using Kind = Finding::Kind;

// One change to a sound Node and the single finding it must cause. All fields but `problem` are
// compared whole.
struct BrokenCase {
  const char* label;
  std::function<void(Node&)> change;
  Kind kind;
  const char* setting;
  // 0 when no config line is to blame: an environment variable, a command line option, or a
  // setting that is absent.
  int line;
  // The resolved host path where there is one. A path on an unmapped drive cannot be resolved and
  // is expected as written, as with G:\AD.
  const char* path;
  const char* problem;  // a part of it
};

// 46 characters with the final separator, which counts towards the 40 the finding mentions.
const std::string kLongDir = "/bbs/a-work-directory-with-a-rather-long-name/";

// Each change has to break one thing only, because the test accepts exactly one finding. The
// DISK_BUFFER cases show a value wrapping at 65536: 65536 is read as 0, and 70000 as 70000 - 65536
// = 4464.
const BrokenCase kBroken[] = {
    {"a drive to process that is not mapped", [](Node& s) { s.lines[4] = "PROC_DRIVE E F"; },
     Kind::fault, "PROC_DRIVE", 5, "", "drive F: is not mapped (set TREVASK_DRIVE_F"},
    {"a path on a drive that is not mapped", [](Node& s) { s.lines[2] = "BBS_AD_FILE G:\\AD"; },
     Kind::fault, "BBS_AD_FILE", 3, "G:\\AD", "drive G: is not mapped"},
    {"the work directory and its parent missing",
     [](Node& s) {
       // With the parent gone too, the directory cannot be made and the finding is a fault; the
       // next case removes only /bbs/work and gets a note. The entries for /bbs/log and /bbs/c
       // survive the erase, so the log and the ad stay sound and add no findings.
       s.probe.paths.erase("/bbs");
       s.probe.paths.erase("/bbs/work");
     },
     Kind::fault, "WORK_DIR", 1, "/bbs/work", "does not exist, and cannot be made in /bbs"},
    {"the work directory still to be made", [](Node& s) { s.probe.paths.erase("/bbs/work"); },
     Kind::note, "WORK_DIR", 1, "/bbs/work", "does not exist yet: the first run makes it"},
    {"the work directory a file", [](Node& s) { s.probe.file("/bbs/work"); }, Kind::fault,
     "WORK_DIR", 1, "/bbs/work", "is not a directory"},
    {"the work directory not writable", [](Node& s) { s.probe.denied["/bbs/work"] = kMayWrite; },
     Kind::fault, "WORK_DIR", 1, "/bbs/work", "is not writable by this user: Permission denied"},
    {"the work directory writable by others",
     [](Node& s) { s.probe.paths["/bbs/work"].others_write = true; }, Kind::fault, "WORK_DIR", 1,
     "/bbs/work", "is writable by other users"},
    {"a directory above the work directory open to renames",
     [](Node& s) {
       // The risk is asked for the work directory, but the finding must name the directory that
       // carries it, hence /bbs as the expected path.
       s.probe.rename_risky_under = "/bbs/work";
       s.probe.unsafe = UnsafeDir{"/bbs", RenameRisk::open_to_others};
     },
     Kind::fault, "WORK_DIR", 1, "/bbs", "others can rename what it holds"},
    {"a directory above the work directory another user's",
     [](Node& s) {
       // Same place, other reason: the wording has to follow the RenameRisk value.
       s.probe.rename_risky_under = "/bbs/work";
       s.probe.unsafe = UnsafeDir{"/bbs", RenameRisk::foreign_owner};
     },
     Kind::fault, "WORK_DIR", 1, "/bbs", "belongs to another user"},
    {"the work directory without its separator", [](Node& s) { s.lines[0] = "WORK_DIR /bbs/work"; },
     Kind::note, "WORK_DIR", 1, "/bbs/workWORK1", "without a separator"},
    {"the log's directory missing", [](Node& s) { s.probe.paths.erase("/bbs/log"); }, Kind::fault,
     "LOG_FILE", 2, "/bbs/log/trevask.log", "cannot be made in /bbs/log"},
    {"the log not writable",
     [](Node& s) {
       // The log has to exist here, so that the refusal concerns appending to a file and not
       // making one in its directory.
       s.probe.file("/bbs/log/trevask.log");
       s.probe.denied["/bbs/log/trevask.log"] = kMayWrite;
     },
     Kind::fault, "LOG_FILE", 2, "/bbs/log/trevask.log",
     "cannot be opened for append: Permission denied"},
    {"the log a directory", [](Node& s) { s.probe.dir("/bbs/log/trevask.log"); }, Kind::fault,
     "LOG_FILE", 2, "/bbs/log/trevask.log", "is a directory"},
    {"no log at all", [](Node& s) { s.lines[1] = "; no log"; }, Kind::note, "LOG_FILE", 0, "",
     "no log file"},
    {"the ad file missing", [](Node& s) { s.probe.paths.erase("/bbs/c/AD.TXT"); }, Kind::fault,
     "BBS_AD_FILE", 3, "/bbs/c/AD.TXT", "cannot be read: No such file or directory"},
    {"the ad file unreadable", [](Node& s) { s.probe.denied["/bbs/c/AD.TXT"] = kMayRead; },
     Kind::fault, "BBS_AD_FILE", 3, "/bbs/c/AD.TXT", "cannot be read by this user"},
    {"the comment file missing", [](Node& s) { s.probe.paths.erase("/bbs/c/CMT.TXT"); },
     Kind::fault, "ARC_COMMENT", 11, "/bbs/c/CMT.TXT", "cannot be read"},
    {"the prompt file missing", [](Node& s) { s.probe.paths.erase("/bbs/c/PROMPTS/DL.TXT"); },
     Kind::fault, "DL_PROMPT", 7, "/bbs/c/PROMPTS/DL.TXT", "cannot be read"},
    {"an archiver not on PATH", [](Node& s) { s.lines[9] = "ARC_ADD pkzip -a @ARCHIVE@ @FILE@"; },
     Kind::fault, "ARC_ADD", 10, "", "pkzip: is not on PATH (/usr/bin)"},
    {"an archiver not executable",
     [](Node& s) {
       // Named by full path, so PATH plays no part and the missing run permission is the only
       // thing wrong.
       s.lines[9] = "ARC_ADD /bbs/bin/zipper -a @ARCHIVE@ @FILE@";
       s.probe.denied["/bbs/bin/zipper"] = kMayRun;
     },
     Kind::fault, "ARC_ADD", 10, "/bbs/bin/zipper", "is not executable"},
    {"an archiver missing from a step that never runs",
     [](Node& s) {
       // The same missing pkzip is a fault two cases earlier. Without an ad file the add step does
       // not run, so it drops to a note.
       s.lines[2] = "; no ad";
       s.lines[9] = "ARC_ADD pkzip -a @ARCHIVE@ @FILE@";
     },
     Kind::note, "ARC_ADD", 10, "", "(not run: there is no BBS_AD_FILE)"},
    {"a driver on PATH without its run bit",
     [](Node& s) { s.probe.denied["/usr/bin/sz"] = kMayRun; }, Kind::fault, "PROT_SEND", 14,
     "/usr/bin/sz", "sz: is not executable"},
    {"a second protocol of one letter",
     [](Node& s) {
       s.lines.insert(s.lines.end(), {"PROTOCOL z", "PROT_SEND sz -b @FILE@"});
     },
     Kind::note, "PROTOCOL", 15, "", "letter Z is already defined at line 13: the first one"},
    {"a second archiver of one type",
     [](Node& s) {
       s.lines.insert(s.lines.end(), {"ARCHIVER", "ARC_EXT zip", "ARC_ADD zip @ARCHIVE@ @FILE@",
                                      "ARC_COMMENT", "ARC_ERR 0"});
     },
     Kind::note, "ARC_EXT", 16, "", "'ZIP' is already defined at line 9: the first one"},
    {"-T's letter undefined", [](Node& s) { s.command_line.protocol_letter = 'X'; }, Kind::fault,
     "-T", 0, "", "no PROTOCOL block defines the letter X"},
    {"DISK_BUFFER of 0 bytes", [](Node& s) { s.lines[5] = "DISK_BUFFER 65536"; }, Kind::fault,
     "DISK_BUFFER", 6, "", "'65536' is read as 0 bytes"},
    {"DISK_BUFFER out of range", [](Node& s) { s.lines[5] = "DISK_BUFFER 70000"; }, Kind::fault,
     "DISK_BUFFER", 6, "", "is read as 4464"},
    {"a port device that cannot be opened",
     [](Node& s) {
       // The device is not registered in the probe, so its ENOENT supplies the "No such file" in
       // the expected text.
       s.lines.push_back("COMM_IO Y");
       s.env["TREVASK_COM1"] = "/dev/ttyUSB7";
     },
     Kind::fault, "TREVASK_COM1", 0, "/dev/ttyUSB7", "cannot be opened: No such file"},
    {"a port entry of no kind, the link off", [](Node& s) { s.env["TREVASK_COM2"] = "tty"; },
     Kind::note, "TREVASK_COM2", 0, "", "'tty' is none of"},
    {"the caller's port without a line",
     [](Node& s) {
       // Ports count from 0 here, so 5 is COM6 and its variable is TREVASK_COM6.
       s.lines.push_back("COMM_IO Y");
       s.command_line.fossil_port = 5;
     },
     Kind::fault, "TREVASK_COM6", 0, "", "is not set, so COM6 has no line"},
    {"a console that cannot be opened", [](Node& s) { s.env["TREVASK_CONSOLE"] = "/dev/tty63"; },
     Kind::fault, "TREVASK_CONSOLE", 0, "/dev/tty63", "cannot be opened"},
    {"a console that is not a terminal",
     [](Node& s) { s.env["TREVASK_CONSOLE"] = "/bbs/c/AD.TXT"; }, Kind::fault, "TREVASK_CONSOLE", 0,
     "/bbs/c/AD.TXT", "is not a terminal"},
    {"a path longer than the DOS field",
     [](Node& s) {
       // The directory is registered without its final separator, the form in which the probe is
       // asked. Otherwise a finding about a missing directory would join the one about length.
       s.lines[0] = "WORK_DIR " + kLongDir;
       s.probe.dir(kLongDir.substr(0, kLongDir.size() - 1));
     },
     Kind::note, "WORK_DIR", 1, "", "46 characters, more than the 40 the DOS program kept"},
    {"a driver command longer than the DOS field",
     [](Node& s) { s.lines[13] = "PROT_SEND sz " + std::string(120, 'q'); }, Kind::note,
     "PROT_SEND", 14, "", "123 characters, more than the 119"},
    {"more arguments than the DOS program passed",
     [](Node& s) {
       // The program name is not counted, so 21 times " -v" makes 21 arguments. The command is
       // only 2 + 21 * 3 = 65 characters, well under the 119 that would bring the length note as
       // well.
       s.lines[13] = "PROT_SEND sz";
       for (int i = 0; i < 21; ++i) s.lines[13] += " -v";
     },
     Kind::note, "PROT_SEND", 14, "", "21 arguments, more than the 20"},
    {"a prompt longer than the caller is sent",
     [](Node& s) { s.lines.push_back("PROC_PROMPT " + std::string(85, 'p')); }, Kind::note,
     "PROC_PROMPT", 15, "", "the caller is sent the first 79"},
    {"an unknown key", [](Node& s) { s.lines.push_back("WORKDIR /bbs/work/"); }, Kind::note,
     "WORKDIR", 15, "", "not a setting"},
};

// Every case gets a new Node, so no change carries over into the next.
TEST(CheckSetup, EachBrokenSettingGivesItsFinding) {
  for (const BrokenCase& c : kBroken) {
    SCOPED_TRACE(c.label);
    Node setup;
    c.change(setup);
    const std::vector<Finding> findings = setup.check();
    std::string all;
    for (const Finding& finding : findings) all += format_finding(finding) + "\n";
    // Guards the access to findings[0] and also catches side effects of a change. Being an ASSERT,
    // it ends the whole test, so the cases after a failing one are not run.
    ASSERT_EQ(findings.size(), 1u) << all;
    const Finding& found = findings[0];
    EXPECT_EQ(found.kind, c.kind) << format_finding(found);
    EXPECT_EQ(found.setting, c.setting);
    EXPECT_EQ(found.line, c.line);
    EXPECT_EQ(found.host_path, c.path);
    // Only a part is looked for, because the full text may go on with advice or a system error
    // message.
    EXPECT_NE(found.problem.find(c.problem), std::string::npos) << found.problem;
  }
}

// Blocks beyond a table's room are read but never used: the check says so.
TEST(CheckSetup, BlocksBeyondTheTablesAreNoted) {
  Node setup;
  // The sound setup already has one archiver, so ten more make 11, one beyond the limit. Each gets
  // its own type, X0 to X9, as a repeated one would add a note about the duplicate.
  for (int i = 0; i < 10; ++i) {
    setup.lines.insert(setup.lines.end(), {"ARCHIVER", "ARC_EXT X" + std::to_string(i), "ARC_ADD",
                                           "ARC_COMMENT", "ARC_ERR 0"});
  }
  const std::vector<Finding> findings = setup.check();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].setting, "ARCHIVER");
  EXPECT_EQ(findings[0].line, 15 + 9 * 5);
  EXPECT_EQ(findings[0].problem, "ignored: only the first 10 ARCHIVER blocks are kept");
}

// Calls program_problem directly. `found` is checked on failure too: when no entry of the list has
// a runnable program, it names the one that was found but cannot run.
TEST(CheckSetup, ProgramsAreFoundAsTheRunStartsThem) {
  FakeProbe probe;
  probe.file("/a/tool");
  probe.file("/b/tool");
  probe.file("/b/other");
  probe.denied["/a/tool"] = kMayRun;
  // The probe refuses no access to this directory, so "is not executable" has to come from its
  // being a directory and not from a permission.
  probe.dir("/b/dir");
  probe.file("./here");
  // A name with a slash is taken as it stands and the list is ignored: /b/tool is found although
  // the list holds only /a.
  struct Case {
    const char* program;
    const char* path_list;
    const char* found;
    const char* problem;  // "" when it runs
  } cases[] = {
      {"tool", "/a:/b", "/b/tool", ""},  // past one without its run bit
      {"tool", "/a", "/a/tool", "is not executable"},
      {"other", "/a:/b", "/b/other", ""},
      {"dir", "/b", "/b/dir", "is not executable"},
      {"here", ":/a", "./here", ""},  // an empty entry is the current directory
      {"sz", nullptr, "", "is not on PATH (/bin:/usr/bin)"},
      {"/b/tool", "/a", "/b/tool", ""},
      {"/a/tool", "/b", "/a/tool", "is not executable"},
      {"/c/tool", "/b", "/c/tool", "cannot be run: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " on " + (c.path_list ? c.path_list : "(unset)"));
    std::string found;
    // Keeps the string alive for the pointer passed below. An unset PATH goes in as a null
    // pointer, and the search then uses /bin:/usr/bin.
    const std::string list = c.path_list ? c.path_list : "";
    const std::optional<std::string> problem =
        program_problem(c.program, c.path_list ? &list : nullptr, probe, found);
    EXPECT_EQ(problem.value_or(""), c.problem);
    EXPECT_EQ(found, c.found);
  }
}

// The file comes back as written, with a DOS path not yet mapped to the host. The space after "<"
// is optional, and the name ends before a following "> /dev/null".
TEST(CheckSetup, TheFileOfAnInputRedirection) {
  const std::pair<const char*, const char*> cases[] = {
      {"zip -z @ARCHIVE@ < C:\\CMT.TXT", "C:\\CMT.TXT"},
      {"zip -z @ARCHIVE@ </etc/cmt > /dev/null", "/etc/cmt"},
      {"zip -z @ARCHIVE@", ""},
      {"zip -z @ARCHIVE@ <", ""},
  };
  for (const auto& [command, file] : cases) EXPECT_EQ(redirected_input(command), file) << command;
}

// A line of 0 and an absent path are left out of the printed finding. "NOTE" is followed by two
// spaces so that settings line up with those after "FAULT".
TEST(CheckSetup, FindingsAndTheSummaryAsPrinted) {
  const std::vector<Finding> findings = {
      {Kind::fault, "LOG_FILE", 4, "/var/log/t.log",
       "cannot be opened for append: Permission denied"},
      {Kind::note, "-T", 0, "", "something"},
  };
  EXPECT_EQ(
      format_finding(findings[0]),
      "FAULT LOG_FILE, line 4, /var/log/t.log: cannot be opened for append: Permission denied");
  EXPECT_EQ(format_finding(findings[1]), "NOTE  -T: something");
  // One fault is enough for "would fail", while notes alone leave "would work". The counts also
  // exercise the plural: "1 fault" here, "0 faults" below.
  EXPECT_EQ(format_summary(findings, "/etc/t.cfg"),
            "Checked /etc/t.cfg: 1 fault, 1 note: a run would fail.");
  EXPECT_EQ(format_summary({findings[1]}, "/etc/t.cfg"),
            "Checked /etc/t.cfg: 0 faults, 1 note: a run would work.");
}

}  // namespace
}  // namespace trevask
