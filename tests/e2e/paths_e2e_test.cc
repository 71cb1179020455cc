// Whole-program runs over the settings a Linux sysop writes: each path given
// as a DOS path, as a host path on a mapped drive and as a host path outside
// every drive, with requested files named as Linux keeps them, and real zip.
#include <gtest/gtest.h>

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
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const char kComment[] = "Visit The Example BBS";
const char kAd[] = "Downloaded from The Example BBS\n";

// Where a setting is written in the configuration (or on the command line)
// and where on the host the file it names lies.
struct Place {
  std::string written;
  std::string host;
};

// One way of writing every path setting, relative to the node's root. Drive
// C is c/, E (the CD-ROM) cd/, D d/; the program starts in d/node, so the
// current drive is D and not C.
struct PathCase {
  const char* label;
  std::function<Place(const std::string&root)> config, list, work_dir, log, ad, comment_file;
};

Place dos(std::string written, const std::string& host) {
  return {std::move(written), host};
}
Place host(const std::string& path) {
  return {path, path};
}

const std::string kLong = "/a-rather-long-directory-name-that-the-sysop-chose";

const PathCase kCases[] = {
    {"dos paths",
     [](const std::string& r) { return dos("C:\\ETC\\TREVASK.CFG", r + "/c/etc/trevask.cfg"); },
     [](const std::string& r) { return dos("C:\\DL\\LIST.TXT", r + "/c/dl/list.txt"); },
     // A dot in the work directory's name must not hide the files' extensions.
     [](const std::string& r) { return dos("C:\\BBS.1\\", r + "/c/bbs.1/"); },
     // A file still to be made gets the name as DOS gives it.
     [](const std::string& r) { return dos("C:\\LOG\\T.LOG", r + "/c/log/T.LOG"); },
     [](const std::string& r) { return dos("C:\\ETC\\AD.TXT", r + "/c/etc/ad.txt"); },
     [](const std::string& r) { return dos("C:\\ETC\\CMT.TXT", r + "/c/etc/cmt.txt"); }},
    {"host paths on a drive", [](const std::string& r) { return host(r + "/c/etc/trevask.cfg"); },
     [](const std::string& r) { return host(r + "/c/dl/list.txt"); },
     [](const std::string& r) { return host(r + "/c/bbs.1/"); },
     [](const std::string& r) { return host(r + "/c/log/t.log"); },
     [](const std::string& r) { return host(r + "/c/etc/ad.txt"); },
     [](const std::string& r) { return host(r + "/c/etc/cmt.txt"); }},
    {"host paths outside every drive",
     [](const std::string& r) { return host(r + "/etc/trevask.cfg"); },
     [](const std::string& r) { return host(r + "/dl/list.txt"); },
     [](const std::string& r) { return host(r + "/bbs.1/"); },
     [](const std::string& r) { return host(r + "/log/t.log"); },
     [](const std::string& r) { return host(r + "/etc/ad.txt"); },
     [](const std::string& r) { return host(r + "/etc/cmt.txt"); }},
    // Longer than the DOS program's fields (40 characters for a path, 79 for
    // an archiver command): each is used whole, never cut to another name.
    {"long host paths", [](const std::string& r) { return host(r + kLong + "/etc/trevask.cfg"); },
     [](const std::string& r) { return host(r + kLong + "/dl/list.txt"); },
     [](const std::string& r) { return host(r + kLong + "/work.area/"); },
     [](const std::string& r) { return host(r + kLong + "/log/trevask.log"); },
     [](const std::string& r) { return host(r + kLong + "/etc/ad.txt"); },
     [](const std::string& r) { return host(r + kLong + "/etc/comment.txt"); }},
};

// A node over a temp tree, with a driver that records the file
// specification it was given and copies each listed file into received/,
// numbered in the list's order.
class PathNode {
 public:
  PathNode() {
    for (const char* sub : {"c", "d/node", "cd/files", "received"}) testing::make_dirs(dir / sub);
    write_file(dir / "send.sh",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$1\" > \"$2/../spec\"\n"
               "case \"$1\" in @*) list=\"${1#@}\";; *) list=\"$2/../one\"; "
               "printf '%s\\n' \"$1\" > \"$list\";; esac\n"
               "n=0\n"
               "while IFS= read -r f; do n=$((n+1)); cp -- \"$f\" \"$2/$n-${f##*/}\" || exit 1; "
               "done < \"$list\"\n"
               "exit 7\n");
    // An archiver that no signature knows: found by the extension alone.
    write_file(dir / "rar-add.sh", "#!/bin/sh\ncat \"$2\" >> \"$1\"\n");
    run_shell("chmod +x send.sh rar-add.sh");
  }

  void run_shell(const std::string& command) {
    testing::ShellResult made = testing::shell(dir.path(), command);
    ASSERT_EQ(made.status, 0) << command << "\n" << made.output;
  }

  // A zip archive on the CD-ROM holding one file.
  void zip(const std::string& relative) {
    const std::string target = shell_quote("cd/" + relative);
    run_shell("mkdir -p \"$(dirname " + target +
              ")\" && echo member > m.txt && zip -q x.zip m.txt && " + "mv x.zip " + target +
              " && rm m.txt");
  }

  // The configuration with the given paths and comment command; written
  // where `config` says.
  void configure(const Place& config, const Place& work_dir, const Place& log, const Place& ad,
                 const std::string& comment_command) {
    const std::string root = dir.path();
    write_file(config.host, "WORK_DIR " + work_dir.written + "\nLOG_FILE " + log.written +
                                "\nBBS_AD_FILE " + ad.written +
                                "\nPROC_DRIVE E\nCOMMENT_ARC Y\n"
                                "ARCHIVER\nARC_EXT ZIP\nARC_ADD zip -j -q @ARCHIVE@ @FILE@\n"
                                "ARC_COMMENT " +
                                comment_command +
                                "\nARC_ERR 0\n"
                                "ARCHIVER\nARC_EXT RAR\nARC_ADD " +
                                root +
                                "/rar-add.sh @ARCHIVE@ @FILE@\nARC_COMMENT false\nARC_ERR 0\n"
                                "PROTOCOL Z\nPROT_SEND " +
                                root + "/send.sh @FILE@ " + root + "/received\n");
  }

  // Everything on drive C: the configuration at the host path c/t.cfg, read
  // as C:\T.CFG, the rest as DOS paths, with an ad and a comment file.
  void configure_on_drive_c() {
    write_file(dir / "c/ad.txt", kAd);
    write_file(dir / "c/cmt.txt", std::string(kComment) + "\n");
    configure(host(dir / "c/t.cfg"), dos("C:\\W\\", ""), dos("C:\\T.LOG", ""),
              dos("C:\\AD.TXT", ""), "zip -q -z @ARCHIVE@ < C:\\CMT.TXT");
  }

  ProgramResult run(const std::string& config_arg, const std::string& spec_arg,
                    const std::string& cwd = "d/node") {
    ProgramRun run;
    run.argv = {TREVASK_BINARY, "-C" + config_arg, "-F" + spec_arg, "-TZ", "-N1"};
    run.env["TREVASK_DRIVE_C"] = dir / "c";
    run.env["TREVASK_DRIVE_D"] = dir / "d";
    run.env["TREVASK_DRIVE_E"] = dir / "cd";
    run.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    run.cwd = dir / cwd;
    return testing::run_program(run);
  }

  std::string received(const std::string& command) {
    return testing::shell(dir / "received", command).output;
  }

  TempDir dir;
};

TEST(PathsE2e, EverySettingAsADosPathOrAHostPath) {
  for (const PathCase& c : kCases) {
    SCOPED_TRACE(c.label);
    PathNode node;
    const std::string root = node.dir.path();
    const Place config = c.config(root), list = c.list(root), work_dir = c.work_dir(root),
                log = c.log(root), ad = c.ad(root), comment_file = c.comment_file(root);
    write_file(ad.host, kAd);
    write_file(comment_file.host, std::string(kComment) + "\n");
    testing::make_dirs(work_dir.host);
    testing::make_dirs(log.host.substr(0, log.host.rfind('/')));
    node.configure(config, work_dir, log, ad, "zip -q -z @ARCHIVE@ < " + comment_file.written);

    // Names as Linux keeps them: lower case, a self-extractor among them.
    node.zip("files/game.zip");
    node.zip("files/sfx.zip");
    node.run_shell(
        "head -c 300 /dev/zero | tr '\\0' 'x' | sed 's/^/MZ/' > cd/files/tool.exe && "
        "cat cd/files/sfx.zip >> cd/files/tool.exe && rm cd/files/sfx.zip && "
        "zip -q -A cd/files/tool.exe");
    write_file(node.dir / "cd/files/x.rar", "rar data\n");
    node.zip("files/other.zip");
    write_file(list.host, root + "/cd/files/game.zip\n" + root + "/cd/files/tool.exe\n" + root +
                              "/cd/files/x.rar\nE:\\FILES\\OTHER.ZIP\n");

    ProgramResult result = node.run(config.written, "@" + list.written);

    EXPECT_EQ(result.exit_code, 7) << result.output;
    // The driver got the real host path of the new list, on the current
    // drive D, and every line of it named a file it could copy.
    EXPECT_EQ(read_file(node.dir / "spec"), "@" + root + "/d/node/TREVASK.1\n");
    // Sorted: the DOS line's capitals come before the host lines.
    for (const char* name : {"1-OTHER.ZIP", "2-game.zip", "3-tool.exe"}) {
      SCOPED_TRACE(name);
      EXPECT_NE(node.received("zipinfo -1 " + std::string(name)).find("ad.txt"), std::string::npos);
      EXPECT_NE(node.received("unzip -z " + std::string(name)).find(kComment), std::string::npos);
    }
    EXPECT_EQ(read_file(node.dir / "received/4-x.rar"), std::string("rar data\n") + kAd);
    // The one failure (the RAR comment command is `false`) is logged where
    // the sysop said.
    EXPECT_NE(read_file(log.host).find("ERROR: Archiver failed to comment 'x.rar'"),
              std::string::npos)
        << log.host << ": " << read_file(log.host) << result.output;
    // The work subdirectory was made under WORK_DIR and is gone again.
    EXPECT_TRUE(testing::file_exists(work_dir.host));
    EXPECT_FALSE(testing::file_exists(work_dir.host + "WORK1"));
    EXPECT_FALSE(testing::file_exists(node.dir / "d/node/TREVASK.1"));
  }
}

// A host path outside every drive reaches the driver as the file's own path,
// in the case the host keeps it.
TEST(PathsE2e, SingleFileOutsideEveryDriveReachesTheDriverAsItIs) {
  PathNode node;
  const std::string root = node.dir.path();
  node.configure(host(root + "/c/t.cfg"), host(root + "/c/w/"), host(root + "/c/t.log"),
                 host(root + "/c/ad.txt"), "");
  write_file(node.dir / "elsewhere/Some.Zip", "not on any drive");
  ProgramResult result = node.run("C:\\T.CFG", (node.dir / "ELSEWHERE/SOME.ZIP"));
  EXPECT_EQ(result.exit_code, 7) << result.output;
  EXPECT_EQ(read_file(node.dir / "spec"), root + "/elsewhere/Some.Zip\n");
}

// Two requested files of one name from different folders: the first is
// staged and processed, the later one goes as its unmodified original, and
// nothing is lost.
TEST(PathsE2e, SameNameFromTwoFoldersLosesNothing) {
  PathNode node;
  node.configure_on_drive_c();
  node.zip("one/x.zip");
  node.zip("two/x.zip");
  const std::string original = read_file(node.dir / "cd/two/x.zip");
  write_file(node.dir / "c/list.txt", "E:\\TWO\\X.ZIP\nE:\\ONE\\X.ZIP\n");

  ProgramResult result = node.run("C:\\T.CFG", "@C:\\LIST.TXT");

  EXPECT_EQ(result.exit_code, 7) << result.output;
  EXPECT_NE(node.received("zipinfo -1 1-X.ZIP").find("ad.txt"), std::string::npos);
  EXPECT_NE(node.received("unzip -z 1-X.ZIP").find(kComment), std::string::npos);
  EXPECT_EQ(read_file(node.dir / "received/2-x.zip"), original);
  EXPECT_FALSE(testing::file_exists(node.dir / "c/T.LOG"));
}

// A request with no directory, on a processing drive that is the current
// drive, is copied from the current directory and staged under the file's
// own name: the drive letter is no part of it.
TEST(PathsE2e, RelativeRequestOnTheCurrentProcessingDriveIsStagedUnderItsName) {
  struct Case {
    const char* spec;
    const char* list;  // the list file's text, when `spec` names one
    const char* staged;
  };
  const Case cases[] = {
      {"@C:\\LIST.TXT", "game.zip\n", "game.zip"},
      // -F is taken in capitals, as DOS took it; the file is found whatever
      // its case.
      {"game.zip", nullptr, "GAME.ZIP"},
      {"E:GAME.ZIP", nullptr, "GAME.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    PathNode node;
    const std::string root = node.dir.path();
    node.configure_on_drive_c();
    node.zip("files/game.zip");
    if (c.list) write_file(node.dir / "c/list.txt", c.list);

    ProgramResult result = node.run("C:\\T.CFG", c.spec, "cd/files");

    EXPECT_EQ(result.exit_code, 7) << result.output;
    const std::string received = std::string("1-") + c.staged;
    EXPECT_NE(node.received("zipinfo -1 " + received).find("ad.txt"), std::string::npos);
    EXPECT_NE(node.received("unzip -z " + received).find(kComment), std::string::npos);
    if (!c.list) {
      EXPECT_EQ(read_file(node.dir / "spec"), root + "/c/W/WORK1/" + c.staged + "\n");
    }
    EXPECT_FALSE(testing::file_exists(node.dir / "c/T.LOG")) << read_file(node.dir / "c/T.LOG");
  }
}

// The sysop's own words in a comment command keep their shell meaning: an
// output redirection and a pipe work as they did under the command
// processor, while the archive's path is still only data.
TEST(PathsE2e, CommentCommandRedirectionsAreTheSysops) {
  struct Case {
    const char* label;
    std::string tail;     // after "zip -z @ARCHIVE@ < C:\CMT.TXT"
    const char* written;  // a file the command itself writes, or ""
  } cases[] = {
      {"output to /dev/null", " > /dev/null", ""},
      {"a pipe to tee", " | tee @ROOT@/tee.out", "tee.out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PathNode node;
    const std::string root = node.dir.path();
    write_file(node.dir / "c/cmt.txt", std::string(kComment) + "\n");
    std::string tail = c.tail;
    if (auto at = tail.find("@ROOT@"); at != std::string::npos) tail.replace(at, 6, root);
    node.configure(host(root + "/c/t.cfg"), dos("C:\\W\\", ""), dos("C:\\T.LOG", ""), dos("", ""),
                   "zip -z @ARCHIVE@ < C:\\CMT.TXT" + tail);
    node.zip("files/a;touch PWNED.zip");
    write_file(node.dir / "c/list.txt", "E:\\FILES\\A;TOUCH PWNED.ZIP\n");

    ProgramResult result = node.run("C:\\T.CFG", "@C:\\LIST.TXT");

    EXPECT_EQ(result.exit_code, 7) << result.output;
    EXPECT_NE(node.received("unzip -z '1-A;TOUCH PWNED.ZIP'").find(kComment), std::string::npos);
    EXPECT_FALSE(testing::file_exists(node.dir / "c/T.LOG")) << read_file(node.dir / "c/T.LOG");
    if (*c.written) {
      EXPECT_NE(read_file(node.dir / c.written).find("zip file comment"), std::string::npos)
          << read_file(node.dir / c.written);
    }
    EXPECT_EQ(testing::shell(root, "find . -name PWNED").output, "");
  }
}

}  // namespace
}  // namespace trevask
