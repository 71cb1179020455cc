// Whole-program runs with the real archivers: requested archives on a
// processing drive reach the protocol driver with the advertisement and the
// comment in them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/replace_all.h"
#include "support/run_program.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::ProgramRun;
using testing::replace_all;
using testing::run_program;
using testing::shell;
using testing::TempDir;

const char kComment[] = "Visit The Example BBS";
const char kAd[] = "Downloaded from The Example BBS\r\n";

// A BBS node in a temp dir: drive C is the dir, drive E the "CD-ROM" in cd/,
// the example ARCHIVER blocks, and a protocol driver that copies the listed
// files to received/ and exits with 7.
class Node {
 public:
  // `zip_comment`, when given, replaces the ZIP block's comment command; its
  // @ROOT@ stands for the node's directory.
  explicit Node(const std::string& zip_success = "0", const std::string& zip_comment = "") {
    const std::string root = dir.path();
    testing::make_dirs(dir / "cd");
    testing::make_dirs(dir / "received");
    testing::write_file(dir / "AD.TXT", kAd);
    testing::write_file(dir / "COMMENT.TXT", std::string(kComment) + "\n");
    testing::write_file(
        dir / "send.sh",
        "#!/bin/sh\n"
        "while IFS= read -r f; do cp -- \"$f\" \"$2\" || exit 1; done < \"${1#@}\"\n"
        "exit 7\n");
    shell(root, "chmod +x send.sh && cp " +
                    shell_quote(TREVASK_SOURCE_DIR "/examples/trevask-lzh-add") + " .");
    std::string blocks = testing::read_file(TREVASK_SOURCE_DIR "/examples/archivers.cfg");
    replace_all(blocks, "< /srv/bbs/COMMENT.TXT\nARC_ERR 0\n",
                "< /srv/bbs/COMMENT.TXT\nARC_ERR " + zip_success + "\n");
    if (!zip_comment.empty()) {
      std::string command = zip_comment;
      replace_all(command, "@ROOT@", root);
      replace_all(blocks, "zip -q -z @ARCHIVE@ < /srv/bbs/COMMENT.TXT", command);
    }
    replace_all(blocks, "/srv/bbs/COMMENT.TXT", root + "/COMMENT.TXT");
    replace_all(blocks, "ARC_ADD trevask-lzh-add", "ARC_ADD " + root + "/trevask-lzh-add");
    testing::write_file(dir / "trevask.cfg",
                        "WORK_DIR C:\\WORK\\\n"
                        "LOG_FILE C:\\TREVASK.LOG\n"
                        "PROC_DRIVE E\n"
                        "BBS_AD_FILE C:\\AD.TXT\n"
                        "COMMENT_ARC Y\n" +
                            blocks + "\nPROTOCOL Z\nPROT_SEND " + root + "/send.sh @FILE@ " + root +
                            "/received\n");
  }

  // Makes an archive on the "CD" from one member file.
  void archive(const std::string& name, const std::string& command) {
    const std::string cd = dir / "cd";
    testing::write_file(cd + "/README12.TXT", std::string(300, 'r') + "\n");
    testing::ShellResult made =
        shell(cd, command + " && mv -- x.tmp " + shell_quote(name) + " && rm README12.TXT");
    ASSERT_EQ(made.status, 0) << made.output;
  }

  testing::ProgramResult run(const std::vector<std::string>& requested) {
    std::string list;
    for (const std::string& name : requested) list += "E:\\" + name + "\r\n";
    testing::write_file(dir / "list.txt", list);
    ProgramRun run;
    run.argv = {TREVASK_BINARY, "-CC:\\TREVASK.CFG", "-F@C:\\LIST.TXT", "-TZ", "-N1"};
    run.env["TREVASK_DRIVE_C"] = dir.path();
    run.env["TREVASK_DRIVE_E"] = dir / "cd";
    run.cwd = dir.path();
    // faketime preloads its library ahead of a sanitized build's runtime.
    run.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    return run_program(run);
  }

  std::string received(const std::string& command) {
    return shell(dir / "received", command).output;
  }

  TempDir dir;
};

const char kMakeZip[] = "zip -q x.zip README12.TXT && mv x.zip x.tmp";

TEST(ArchiveE2e, RealArchivesGetTheAdAndTheComment) {
  Node node;
  node.archive("GAME.ZIP", kMakeZip);
  node.archive("GAME.ARJ", "arj a -e -y x.arj README12.TXT >/dev/null && mv x.arj x.tmp");
  node.archive("GAME.LZH", "jlha a x.tmp README12.TXT >/dev/null");
  node.archive("GAME.ARC", "arc a x.tmp README12.TXT >/dev/null");
  testing::write_file(node.dir / "cd/PIC.GIF", "GIF89a" + std::string(50, 'g'));
  testing::write_file(node.dir / "cd/NOTES.TXT", "plain notes\n");
  const std::string zip_before = testing::read_file(node.dir / "cd/GAME.ZIP");

  testing::ProgramResult result =
      node.run({"GAME.ZIP", "GAME.ARJ", "GAME.LZH", "GAME.ARC", "PIC.GIF", "NOTES.TXT"});

  EXPECT_EQ(result.exit_code, 7) << result.output;
  EXPECT_NE(node.received("zipinfo -1 GAME.ZIP").find("AD.TXT"), std::string::npos);
  EXPECT_NE(node.received("unzip -z GAME.ZIP").find(kComment), std::string::npos);
  const std::string arj = node.received("arj l GAME.ARJ");
  EXPECT_NE(arj.find("AD.TXT"), std::string::npos) << arj;
  EXPECT_NE(arj.find(kComment), std::string::npos) << arj;
  EXPECT_NE(node.received("jlha l GAME.LZH").find(" AD.TXT\n"), std::string::npos);
  EXPECT_NE(node.received("arc l GAME.ARC").find("AD.TXT"), std::string::npos);
  // Pictures and unknown files travel as they were.
  EXPECT_EQ(testing::read_file(node.dir / "received/PIC.GIF"), "GIF89a" + std::string(50, 'g'));
  EXPECT_EQ(testing::read_file(node.dir / "received/NOTES.TXT"), "plain notes\n");
  // Only the work copies were changed, and no archiver failed.
  EXPECT_EQ(testing::read_file(node.dir / "cd/GAME.ZIP"), zip_before);
  EXPECT_FALSE(testing::file_exists(node.dir / "TREVASK.LOG"))
      << testing::read_file(node.dir / "TREVASK.LOG");
}

TEST(ArchiveE2e, FailingArchiverIsLoggedAndTheFileStillSent) {
  // zip exits with 0, but the ZIP block says success is 1.
  Node node("1");
  node.archive("GAME.ZIP", kMakeZip);
  node.archive("NEXT.ARJ", "arj a -e -y x.arj README12.TXT >/dev/null && mv x.arj x.tmp");

  testing::ProgramResult result = node.run({"GAME.ZIP", "NEXT.ARJ"});

  EXPECT_EQ(result.exit_code, 7) << result.output;
  const std::string log = testing::read_file(node.dir / "TREVASK.LOG");
  EXPECT_NE(log.find("\r\n   ERROR: Archiver failed to insert BBS ad in 'GAME.ZIP'\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\r\n   ERROR: Archiver failed to comment 'GAME.ZIP'\r\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("NEXT.ARJ"), std::string::npos) << log;
  // The comment stage ran after the failed insertion; the next file went on.
  EXPECT_NE(node.received("unzip -z GAME.ZIP").find(kComment), std::string::npos);
  EXPECT_NE(node.received("arj l NEXT.ARJ").find("AD.TXT"), std::string::npos);
}

TEST(ArchiveE2e, RequestedNamesCannotRunCommands) {
  Node node;
  const std::vector<std::string> names = {"a;touch PWNED.zip", "$(touch PWNED).zip", "-rf.zip"};
  for (const std::string& name : names) node.archive(name, kMakeZip);

  testing::ProgramResult result = node.run(names);

  EXPECT_EQ(result.exit_code, 7) << result.output;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(node.received("unzip -z " + shell_quote("./" + name)).find(kComment),
              std::string::npos);
    EXPECT_NE(node.received("zipinfo -1 " + shell_quote("./" + name)).find("AD.TXT"),
              std::string::npos);
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(node.dir.path())) {
    EXPECT_NE(entry.path().filename(), "PWNED") << entry.path();
  }
  EXPECT_FALSE(testing::file_exists(node.dir / "TREVASK.LOG"))
      << testing::read_file(node.dir / "TREVASK.LOG");
}

// The processing and archiver windows on a real terminal: the program runs
// inside tmux, and a comment command that stands in for zip reads the screen
// while it runs, then sets the comment with zip.
TEST(ArchiveE2e, ProcessingWindowShowsTheStepOnTheTerminal) {
  Node node("0", "@ROOT@/spy.sh @ARCHIVE@");
  const std::string root = node.dir.path();
  testing::write_file(node.dir / "spy.sh",
                      "#!/bin/sh\ntmux capture-pane -p > " + shell_quote(root + "/screen.txt") +
                          "\nexec zip -q -z \"$1\" < " + shell_quote(root + "/COMMENT.TXT") + "\n");
  shell(root, "chmod +x spy.sh");
  node.archive("GAME.ZIP", kMakeZip);
  testing::write_file(node.dir / "list.txt", "E:\\GAME.ZIP\r\n");
  testing::write_file(
      node.dir / "run.sh",
      "cd " + shell_quote(root) + "\nexport LC_ALL=C TREVASK_DRIVE_C=" + shell_quote(root) +
          " TREVASK_DRIVE_E=" + shell_quote(root + "/cd") + "\n" + shell_quote(TREVASK_BINARY) +
          " -CC:\\\\TREVASK.CFG -F@C:\\\\LIST.TXT -TZ -N1\necho $? > exit.txt\n"
          "sleep 60\n");
  const std::string tmux = "tmux -L trevask-archive-" + std::to_string(getpid()) + " ";
  shell(root, tmux + "-f /dev/null new-session -d -x 80 -y 30 'sh run.sh'");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!testing::file_exists(node.dir / "exit.txt") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  shell(root, tmux + "kill-server");
  ASSERT_EQ(testing::read_file(node.dir / "exit.txt"), "7\n");

  std::vector<std::string> rows;
  std::istringstream screen(testing::read_file(node.dir / "screen.txt"));
  for (std::string line; std::getline(screen, line);) rows.push_back(line);
  ASSERT_GE(rows.size(), 9u) << testing::read_file(node.dir / "screen.txt");
  // Rows from the default base row 1: the processing window's frame on 5,
  // its first two lines (the copy, then the type) on 6 and 7, the archiver
  // window's frame on 8 over the rest.
  EXPECT_NE(rows[5].find(" Processing File:  GAME.ZIP "), std::string::npos) << rows[5];
  EXPECT_EQ(rows[6].substr(1, 20), "Copying E:\\GAME.ZIP ") << rows[6];
  EXPECT_EQ(rows[7].substr(1, 26), "Archiving format is 'ZIP' ") << rows[7];
  EXPECT_NE(rows[8].find(" Commenting Archive "), std::string::npos) << rows[8];
  EXPECT_NE(node.received("unzip -z GAME.ZIP").find(kComment), std::string::npos);
}

}  // namespace
}  // namespace trevask
