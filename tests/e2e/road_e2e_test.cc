// The road of one request, with real programs only: the example
// configuration, real archivers putting the advertisement and the comment in,
// and the example adapter running sz over a pseudo-terminal pair (socat) to
// rz at the caller's end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "steps/archive.h"
#include "support/background.h"
#include "support/caller_line.h"
#include "support/replace_all.h"
#include "support/run_program.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::Background;
using testing::CallerLine;
using testing::LineKind;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::replace_all;
using testing::run_program;
using testing::RzCaller;
using testing::TempDir;
using testing::wait_for_file;

// Runs `command` through /bin/sh in `dir`: its output, standard error too.
std::string sh(const std::string& dir, const std::string& command) {
  return testing::shell(dir, command).output;
}

const std::string kExamples = TREVASK_SOURCE_DIR "/examples";
const char kAd[] = "Downloaded from THE ROAD BBS, +1 555 0123\r\n";
const char kComment[] = "THE ROAD BBS - 2 nodes, 3 CD-ROMs";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A BBS on two drives, laid out as the example configuration expects:
// D: the BBS's own tree (node 2 starts in D:\NODE2; D is not processed) and
// E: a CD-ROM in the lock group E,F. The protocol Z runs a wrapper that keeps
// a copy of every file it is about to send, and its arguments, before it
// hands over to the example adapter, and notes the adapter's exit code.
class Road {
 public:
  explicit Road(const std::string& driver = "keep-and-send") {
    for (const char* sub :
         {"bbs/node2", "bbs/files", "cdrom/FILES", "make", "line", "received", "sent", "bin"}) {
      testing::make_dirs(dir / sub);
    }
    testing::write_file(dir / "bbs/BBSAD.TXT", kAd);
    testing::write_file(dir / "bbs/COMMENT.TXT", std::string(kComment) + "\r\n");
    testing::write_file(dir / "make/README.TXT", "Read me first.\r\n");
    testing::write_file(dir / "make/TOOL.DOC", std::string(3000, 't'));
    sh(dir / "make",
       "zip -q -j ../cdrom/FILES/GAMES.ZIP README.TXT && "
       "arj a -e -y ../cdrom/FILES/TOOLS.ARJ TOOL.DOC >/dev/null");
    testing::write_file(dir / "cdrom/FILES/FILE ID.DIZ", "A plain file, blank in its name.\r\n");
    testing::write_file(dir / "bbs/files/NEWS.TXT", "News of the day.\r\n");
    testing::write_file(dir / "bbs/node2/DLLIST.TXT",
                        dir / "cdrom/FILES/TOOLS.ARJ\n" + dir / "cdrom/FILES/FILE ID.DIZ\n" +
                            dir / "bbs/files/NEWS.TXT\n" + dir / "cdrom/FILES/GAMES.ZIP\n");
    for (const char* name : {"GAMES.ZIP", "TOOLS.ARJ"}) {
      originals.push_back(testing::read_file(dir / "cdrom/FILES/" + std::string(name)));
    }

    testing::write_file(dir / "bin/keep-and-send",
                        "#!/bin/sh\n"
                        "printf '%s\\n' \"$@\" > \"$ROAD/sent.args\"\n"
                        "while IFS= read -r f; do cp -p -- \"$f\" \"$ROAD/sent/\"; done"
                        " < \"${1#@}\"\n"
                        "\"$ROAD_ADAPTER\" \"$@\"\n"
                        "code=$?\n"
                        "echo $code > \"$ROAD/sz.code\"\n"
                        "exit $code\n");
    std::filesystem::permissions(dir / "bin/keep-and-send", std::filesystem::perms::owner_all);

    std::string config = testing::read_file(kExamples + "/trevask.cfg");
    replace_all(config, "PROT_SEND trevask-sz", "PROT_SEND " + driver);
    replace_all(config, "/srv/bbs/", dir / "bbs/");
    testing::write_file(dir / "bbs/TREVASK.CFG", config);
  }

  // Trevask for node 2 with protocol Z on COM1, mapped to the line's device
  // `line`.
  ProgramResult run(const std::string& line,
                    const std::map<std::string, std::string>& more_env = {}) {
    ProgramRun run;
    run.argv = {TREVASK_BINARY, "-CD:\\TREVASK.CFG", "-F@DLLIST.TXT", "-TZ", "-N2",
                "-P1",          "-S38400",           "-E14400"};
    run.cwd = dir / "bbs/node2";
    run.env = {{"TREVASK_DRIVE_D", dir / "bbs"},
               {"TREVASK_DRIVE_E", dir / "cdrom"},
               {"PATH", dir / "bin:" + kExamples + ":" + std::getenv("PATH")},
               {"ROAD", dir.path()},
               {"ROAD_ADAPTER", kExamples + "/trevask-sz"},
               {"TREVASK_COM1", line}};
    run.env.insert(more_env.begin(), more_env.end());
    // sz keeps its own time-outs and loses its way under a sped-up clock;
    // nothing on this road pauses.
    run.fast_clock = false;
    return run_program(run);
  }

  int sz_code() const { return std::stoi(testing::read_file(dir / "sz.code")); }

  TempDir dir;
  std::vector<std::string> originals;  // GAMES.ZIP, TOOLS.ARJ as made
};

TEST(RoadE2e, ProcessedFilesReachRzByteForByteWithAdAndComment) {
  Road road;
  CallerLine line(LineKind::device, road.dir / "line");
  ASSERT_TRUE(line.ready());
  RzCaller caller(line, road.dir / "received");

  const ProgramResult result = road.run(line.device);
  EXPECT_EQ(caller.finish(), 0) << sh(road.dir.path(), "cat rz.log");

  ASSERT_TRUE(testing::file_exists(road.dir / "sz.code")) << result.output;
  EXPECT_EQ(result.exit_code, road.sz_code());
  EXPECT_EQ(result.exit_code, 0);

  // The driver was given host paths: the new list in the node's directory,
  // and the port as -P named it (the adapter finds COM1 in the port map).
  const std::string list = road.dir / "bbs/node2/TREVASK.2";
  EXPECT_EQ(testing::read_file(road.dir / "sent.args"), "@" + list + "\n1\n");

  const char* names[] = {"FILE ID.DIZ", "GAMES.ZIP", "NEWS.TXT", "TOOLS.ARJ"};
  for (const char* name : names) {
    const std::string received = road.dir / "received/" + std::string(name);
    ASSERT_TRUE(testing::file_exists(received)) << name;
    EXPECT_EQ(testing::read_file(received),
              testing::read_file(road.dir / "sent/" + std::string(name)))
        << name;
  }
  EXPECT_EQ(testing::read_file(road.dir / "received/NEWS.TXT"),
            testing::read_file(road.dir / "bbs/files/NEWS.TXT"));
  EXPECT_EQ(testing::read_file(road.dir / "received/FILE ID.DIZ"),
            testing::read_file(road.dir / "cdrom/FILES/FILE ID.DIZ"));

  const std::string received = road.dir / "received";
  const std::string zip_names = sh(received, "zipinfo -1 GAMES.ZIP");
  EXPECT_TRUE(contains(zip_names, "README.TXT\n") && contains(zip_names, "BBSAD.TXT\n"))
      << zip_names;
  EXPECT_EQ(sh(received, "unzip -p GAMES.ZIP BBSAD.TXT"), kAd);
  EXPECT_TRUE(contains(sh(received, "unzip -z GAMES.ZIP"), kComment));
  const std::string arj_listing = sh(received, "arj l TOOLS.ARJ");
  EXPECT_TRUE(contains(arj_listing, "TOOL.DOC") && contains(arj_listing, "BBSAD.TXT") &&
              contains(arj_listing, kComment))
      << arj_listing;

  // The CD-ROM is never changed; the work area and the list are cleaned up.
  EXPECT_EQ(testing::read_file(road.dir / "cdrom/FILES/GAMES.ZIP"), road.originals[0]);
  EXPECT_EQ(testing::read_file(road.dir / "cdrom/FILES/TOOLS.ARJ"), road.originals[1]);
  EXPECT_TRUE(testing::file_exists(road.dir / "bbs/TEMP"));
  EXPECT_FALSE(testing::file_exists(road.dir / "bbs/TEMP/WORK2"));
  EXPECT_FALSE(testing::file_exists(road.dir / "bbs/TEMP/LOCKED.0"));
  EXPECT_FALSE(testing::file_exists(road.dir / "bbs/node2/TREVASK.2"));
  EXPECT_FALSE(testing::file_exists(road.dir / "bbs/TREVASK.LOG")) << "no error on this road";
}

// A batch BBS (Synchronet, WWIV) names its transfer log in DSZLOG and
// credits the files it names. lrzsz's sz writes none; the example adapter
// writes one from sz's report, and Trevask then puts back the staged copies'
// paths to the files the BBS asked for. The BBS's own line stays.
TEST(RoadE2e, DszlogNamesTheRequestedFilesOnceTheTransferIsOver) {
  Road road;
  CallerLine line(LineKind::device, road.dir / "line");
  ASSERT_TRUE(line.ready());
  RzCaller caller(line, road.dir / "received");
  const std::string log = road.dir / "bbs/node2/PROTOCOL.LOG";
  testing::write_file(log, "; node 2 transfer log\r\n");

  const ProgramResult result = road.run(line.device, {{"DSZLOG", log}});
  caller.finish();
  ASSERT_EQ(result.exit_code, 0) << result.output;

  // One DSZ line a file, in the list's order, each sent whole ("z") with its
  // size, naming the file the BBS asked for; the sizes are the processed
  // copies' (what the caller received).
  std::string expected = "; node 2 transfer log\r\n";
  const std::string requested[] = {
      road.dir / "bbs/files/NEWS.TXT", road.dir / "cdrom/FILES/FILE ID.DIZ",
      road.dir / "cdrom/FILES/GAMES.ZIP", road.dir / "cdrom/FILES/TOOLS.ARJ"};
  const std::string lines = testing::read_file(log);
  for (const std::string& path : requested) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t size = testing::read_file(road.dir / "received/" + name).size();
    char head[32];
    std::snprintf(head, sizeof head, "z %6zu     0 bps ", size);
    const std::size_t at = lines.find(std::string(head));
    ASSERT_NE(at, std::string::npos) << name << " in\n" << lines;
    const std::size_t end = lines.find('\n', at);
    const std::string line_text = lines.substr(at, end - at);
    EXPECT_EQ(line_text.substr(line_text.size() - path.size() - 3), path + " -1") << line_text;
  }
  EXPECT_EQ(lines.find(road.dir / "bbs/TEMP"), std::string::npos) << lines;
  EXPECT_EQ(lines.rfind(expected, 0), 0u) << "the BBS's own line stays first";
}

TEST(RoadE2e, NoReceiverGivesSzFailureCodePassedThrough) {
  Road road;
  const std::string node_end = road.dir / "line/node2";
  // At the far end nobody runs rz: the line takes sz's first bytes, stays
  // silent a second, and drops.
  Background line(
      {"socat", "pty,raw,echo=0,link=" + node_end, "SYSTEM:head -c 1 >/dev/null; sleep 1"});
  ASSERT_TRUE(wait_for_file(node_end));

  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = road.run(node_end);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

  ASSERT_TRUE(testing::file_exists(road.dir / "sz.code")) << result.output;
  EXPECT_NE(road.sz_code(), 0);
  EXPECT_EQ(result.exit_code, road.sz_code());
  // The work area is cleaned up after a failed transfer too.
  EXPECT_FALSE(testing::file_exists(road.dir / "bbs/TEMP/WORK2"));
  EXPECT_FALSE(testing::file_exists(road.dir / "bbs/node2/TREVASK.2"));
}

TEST(RoadE2e, DriverThatCannotStartIsReportedAndEndsWith255AfterCleanUp) {
  Road road("trevask-no-such-driver");
  const std::string node_end = road.dir / "line/node2";
  Background line({"socat", "pty,raw,echo=0,link=" + node_end, "SYSTEM:cat >/dev/null"});
  ASSERT_TRUE(wait_for_file(node_end));
  const ProgramResult result = road.run(node_end);
  EXPECT_EQ(result.exit_code, 255) << result.output;
  EXPECT_TRUE(testing::file_exists(road.dir / "bbs/TEMP")) << "the files were processed";
  EXPECT_FALSE(testing::file_exists(road.dir / "bbs/TEMP/WORK2"));
  EXPECT_FALSE(testing::file_exists(road.dir / "bbs/node2/TREVASK.2"));
  // Named in the log, so that the sysop who reads it learns why.
  const std::string log = testing::read_file(road.dir / "bbs/TREVASK.LOG");
  EXPECT_NE(log.find("\r\n   ERROR: Can't start protocol driver 'trevask-no-such-driver'\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace trevask
