// The ways a run used to be lost or misled, through the built program: each
// run ends as an ordinary run does, sends what it should, and leaves nothing
// in the work area.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bbs_nodes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::file_exists;
using testing::make_dirs;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::read_file;
using testing::run_program;
using testing::write_file;

// The driver keeps what it was given under out/: the list (or the one
// path) and the contents of every file on it.
constexpr const char* kSendScript = R"sh(#!/bin/sh
out="$(dirname "$0")/out"
mkdir -p "$out"
case "$1" in
  @*) cp "${1#@}" "$out/list"
      while IFS= read -r f; do cat "$f" >> "$out/contents"; done < "${1#@}" ;;
  *) printf '%s\n' "$1" > "$out/list"; cat "$1" > "$out/contents" ;;
esac
exit 7
)sh";

// Enough of a ZIP archive to be taken for one; the archiver that inserts
// the ad fails on it.
const std::string kArchive = std::string("PK\x03\x04", 4) + "not much of an archive";

bool strace_works() {
  ProgramRun probe;
  probe.argv = {"strace", "-o", "/dev/null", "true"};
  probe.fast_clock = false;
  return run_program(probe).exit_code == 0;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class HazardsE2E : public testing::BbsNodes {
 protected:
  HazardsE2E() : BbsNodes(kSendScript, "@FILE@", 2) {
    write_file(dir / "c/AD.TXT", "advertisement");
    write_file(dir / "c/trevask.cfg", read_file(dir / "c/trevask.cfg") +
                                          "BBS_AD_FILE C:\\AD.TXT\n"
                                          "ARCHIVER\nARC_EXT ZIP\nARC_ADD false @ARCHIVE@ @FILE@\n"
                                          "ARC_COMMENT\nARC_ERR 0\n");
    write_file(dir / "cd/files/a.zip", kArchive);
    write_file(dir / "cd/files/b.zip", kArchive + " b");
    write_file(dir / "c/node2/dl.lst", dir / "cd/files/a.zip\n" + (dir / "cd/files/b.zip\n"));
  }

  ProgramRun list_run() {
    ProgramRun run = node_run(2, "@" + (dir / "c/node2/dl.lst"));
    run.env["TREVASK_CONSOLE"] = "none";
    return run;
  }

  // strace in front of the program, injecting `injection` into the calls
  // on `path`; the clock still runs fast through it.
  static void traced(ProgramRun& run, const std::string& path, const std::string& injection) {
    run.argv.insert(run.argv.begin(),
                    {"strace", "-f", "-o", "/dev/null", "-P", path, "-e", "inject=" + injection});
    // The leak check cannot run under a tracer.
    run.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
  }
};

TEST_F(HazardsE2E, EachEndsAsAnOrdinaryRunWithNothingLeftInTheWorkArea) {
  const std::string work = dir / "c/TEMP";
  const std::string staged_a = dir / "c/TEMP/WORK2/a.zip";
  const std::string both_staged = staged_a + "\n" + (dir / "c/TEMP/WORK2/b.zip\n");
  struct Case {
    const char* what;
    bool needs_strace;
    // Sets the scene and the run; returns nothing, checks nothing.
    std::function<void(ProgramRun&)> arrange;
    int exit_code;
    std::string sent;  // the driver's list
    std::function<void(const ProgramResult&)> check;
  } cases[] = {
      {"WORK_DIR made under umask 022 keeps the group's access and the sticky bit", false,
       [&](ProgramRun& run) {
         std::filesystem::remove_all(work);
         run.argv.insert(run.argv.begin(), {"sh", "-c", "umask 022; exec \"$@\"", "sh"});
       },
       7, both_staged,
       [&](const ProgramResult&) {
         struct stat st {};
         ASSERT_EQ(stat(work.c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 01770u);
       }},
      {"standard error's reader gone: the error is still logged and the run goes on", false,
       [&](ProgramRun& run) {
         int ends[2];
         ASSERT_EQ(pipe(ends), 0);
         close(ends[0]);
         run.handed_down.push_back({ends[1], 2});
       },
       7, both_staged,
       [&](const ProgramResult&) {
         EXPECT_EQ(count_of(read_file(dir / "c/TREVASK.LOG"), "ERROR: Archiver failed"), 2u);
       }},
      {"the host refuses to flock the lock file: the file we made is the lock", true,
       [&](ProgramRun& run) { traced(run, work + "/LOCKED.0", "flock:error=ENOLCK"); }, 7,
       both_staged,
       [&](const ProgramResult&) {
         EXPECT_EQ(count_of(read_file(dir / "c/TREVASK.LOG"),
                            "ERROR: Can't flock lock file - a dead node's lock won't be taken "
                            "over"),
                   1u);
       }},
      {"a hard link planted under a copy's name keeps what it holds", false,
       [&](ProgramRun&) {
         make_dirs(work + "/WORK2");
         write_file(dir / "d/victim", "the victim's own");
         ASSERT_EQ(link((dir / "d/victim").c_str(), staged_a.c_str()), 0);
       },
       7, both_staged,
       [&](const ProgramResult&) {
         EXPECT_EQ(read_file(dir / "d/victim"), "the victim's own");
         EXPECT_EQ(read_file(dir / "out/contents"), kArchive + kArchive + " b");
       }},
      // A copy that fails ends the run before the transfer; the work
      // subdirectory stays, as after any failed copy.
      {"line ends in a requested name cannot forge a log entry", false,
       [&](ProgramRun& run) {
         run.argv[2] = "-F" + (dir / "cd/files/x.zip\r\nTrevask 1.32  Node: 9  Session: 01-01-95 ");
       },
       200, "",
       [&](const ProgramResult&) {
         const std::string log = read_file(dir / "c/TREVASK.LOG");
         EXPECT_EQ(log.find("\nTrevask 1.32  Node: 9"), std::string::npos) << log;
         EXPECT_NE(log.find("x.zip^M^JTrevask 1.32  Node: 9"), std::string::npos) << log;
         std::filesystem::remove_all(dir / "c/TEMP/WORK2");
       }},
      {"no room for one more file on the work drive: the first file goes from its drive", true,
       [&](ProgramRun& run) { traced(run, work + "/WORK2", "openat:error=ENOSPC:when=2+"); }, 7,
       dir / "cd/files/a.zip\n" + (dir / "cd/files/b.zip\n"), nullptr},
      {"the quota used up: the same", true,
       [&](ProgramRun& run) { traced(run, work + "/WORK2", "openat:error=EDQUOT:when=2+"); }, 7,
       dir / "cd/files/a.zip\n" + (dir / "cd/files/b.zip\n"), nullptr},
  };
  const bool can_trace = strace_works();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_strace && !can_trace) continue;
    std::filesystem::remove_all(dir / "out");
    std::filesystem::remove(dir / "c/TREVASK.LOG");
    std::filesystem::remove_all(work);
    make_dirs(work);
    ProgramRun run = list_run();
    c.arrange(run);
    const ProgramResult result = run_program(run);
    for (const auto& [fd, number] : run.handed_down) close(fd);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    if (!c.sent.empty()) {
      EXPECT_EQ(read_file(dir / "out/list"), c.sent);
    }
    if (c.check) c.check(result);
    EXPECT_FALSE(file_exists(work + "/WORK2")) << "the work subdirectory was left";
    EXPECT_FALSE(file_exists(work + "/LOCKED.0")) << "the lock was left";
    EXPECT_FALSE(file_exists(dir / "c/node2/TREVASK.2")) << "the new list was left";
  }
}

}  // namespace
}  // namespace trevask
