// Nodes that share a work directory, lock files and a log, through the built
// program: the lock taken even when its file vanishes under us, a second
// session with the same node number refused, and the file the BBS named sent
// whatever its case.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <thread>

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
using testing::TempDir;
using testing::write_file;

// The protocol driver keeps what it was given to send under out/<node>.
constexpr const char* kSendScript = R"sh(#!/bin/sh
out="$(dirname "$0")/out/$2"
mkdir -p "$out"
case "$1" in
  @*) cp "${1#@}" "$out/list"
      while IFS= read -r f; do cat "$f" >> "$out/contents"; done < "${1#@}" ;;
  *) cat "$1" > "$out/contents" ;;
esac
exit 7
)sh";

class NodesE2E : public testing::BbsNodes {
 protected:
  NodesE2E() : BbsNodes(kSendScript, "@FILE@ @PORT@", 2) { make_dirs(dir / "c/TEMP"); }

  // Each node on a port of its own: the driver keeps what it sent apart.
  ProgramRun node_run(int node, const std::string& download_spec) {
    ProgramRun run = BbsNodes::node_run(node, download_spec);
    run.argv.push_back("-P" + std::to_string(node));
    return run;
  }
};

TEST_F(NodesE2E, ALockFileThatVanishesAsItIsMadeIsStillTaken) {
  // The creation is told the name exists (as when another node held it at
  // that moment), and the file is gone when looked at again (that node let
  // go): the lock must still be taken, not the copy made without one.
  write_file(dir / "cd/files/a.zip", "archive a");
  ProgramRun probe;
  probe.argv = {"strace", "-o", "/dev/null", "true"};
  probe.fast_clock = false;
  if (run_program(probe).exit_code != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const std::string lock = dir / "c/TEMP/LOCKED.0";
  const std::string trace = dir / "trace";
  ProgramRun run = node_run(1, dir / "cd/files/a.zip");
  run.fast_clock = false;
  run.env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak check cannot run under a tracer
  run.argv.insert(run.argv.begin(),
                  {"strace", "-f", "-o", trace, "-P", lock, "-e", "trace=openat,unlink", "-e",
                   "inject=openat:error=EEXIST:when=1"});
  ProgramResult result = run_program(run);
  EXPECT_EQ(result.exit_code, 7) << result.output;
  const std::string calls = read_file(trace);
  EXPECT_NE(calls.find("(INJECTED)"), std::string::npos) << calls;
  // Made by a later attempt, and deleted again on release: it was held.
  const std::size_t made = calls.find("0660) = ", calls.find("(INJECTED)"));
  ASSERT_NE(made, std::string::npos) << calls;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(calls[made + 8]))) << calls;
  EXPECT_NE(calls.find("unlink(\"" + lock + "\") = 0"), std::string::npos) << calls;
  EXPECT_EQ(read_file(dir / "out/1/contents"), "archive a");
}

TEST_F(NodesE2E, TheSameNodeNumberTwiceIsRefusedBeforeAnythingIsTouched) {
  write_file(dir / "cd/files/a.zip", "archive a");
  write_file(dir / "cd/files/b.zip", "archive b");
  // The first session is still at work: its driver holds on until told.
  write_file(dir / "wait.sh", "#!/bin/sh\ntouch " + (dir / "started") + "\nwhile [ ! -e " +
                                  (dir / "go") + " ]; do sleep 0.05; done\n");
  std::filesystem::permissions(dir / "wait.sh", std::filesystem::perms::owner_all);
  write_file(dir / "c/trevask.cfg", read_file(dir / "c/trevask.cfg") + "PROTOCOL W\nPROT_SEND " +
                                        (dir / "wait.sh") + "\n");
  ProgramRun first = node_run(4, dir / "cd/files/a.zip");
  first.argv[3] = "-TW";
  first.fast_clock = false;
  ProgramResult first_result;
  std::thread first_node([&] { first_result = run_program(first); });
  for (int i = 0; i < 400 && !file_exists(dir / "started"); ++i) usleep(25000);
  EXPECT_TRUE(file_exists(dir / "started"));
  const std::string staged = read_file(dir / "c/TEMP/WORK4/a.zip");

  ProgramResult second = run_program(node_run(4, dir / "cd/files/b.zip"));
  write_file(dir / "go", "");
  first_node.join();

  EXPECT_EQ(second.exit_code, 200) << second.output;
  EXPECT_NE(
      read_file(dir / "c/TREVASK.LOG").find("ERROR: Node 4 is already running in another session"),
      std::string::npos);
  EXPECT_EQ(staged, "archive a");
  EXPECT_FALSE(file_exists(dir / "out/4"));
  EXPECT_EQ(first_result.exit_code, 0) << first_result.output;
  EXPECT_FALSE(file_exists(dir / "c/TEMP/WORK4")) << "the first session cleaned up as usual";
}

TEST_F(NodesE2E, TheFileSentIsTheOneInTheCaseTheBbsWrote) {
  write_file(dir / "cd/files/a.zip", "lower");
  write_file(dir / "cd/files/A.ZIP", "upper");
  ProgramResult result = run_program(node_run(1, dir / "cd/files/a.zip"));
  EXPECT_EQ(result.exit_code, 7) << result.output;
  EXPECT_EQ(read_file(dir / "out/1/contents"), "lower");
}

TEST_F(NodesE2E, AFileSizeLimitIsAFullDiskNotTheEnd) {
  // Past the limit the copy fails as on a full disk: the file goes from its
  // drive, and nothing is left behind.
  write_file(dir / "cd/files/big.zip", std::string(256 << 10, 'b'));
  write_file(dir / "cd/files/small.zip", "small");
  write_file(dir / "c/node2/dl.lst", dir / "cd/files/big.zip\n" + (dir / "cd/files/small.zip\n"));
  ProgramRun run = node_run(2, "@" + (dir / "c/node2/dl.lst"));
  run.argv.insert(run.argv.begin(), {"prlimit", "--fsize=65536"});
  ProgramResult result = run_program(run);
  EXPECT_EQ(result.exit_code, 7) << result.output;
  // (The driver runs under the limit too: what it was given is what counts.)
  EXPECT_EQ(read_file(dir / "out/2/list"),
            dir / "cd/files/big.zip\n" + (dir / "c/TEMP/WORK2/small.zip\n"));
  EXPECT_FALSE(file_exists(dir / "c/TEMP/LOCKED.0"));
  EXPECT_FALSE(file_exists(dir / "c/TEMP/WORK2"));
}

// What a directory holds: every entry's name, kind, mode and content.
std::string snapshot(const std::string& root) {
  std::string text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    text += entry.path().string() + " " + std::to_string(st.st_mode) + " " +
            std::to_string(st.st_size) + "\n";
    if (S_ISREG(st.st_mode)) text += read_file(entry.path()) + "\n";
  }
  return text;
}

// Links planted by another user of the BBS group where Trevask creates,
// empties or deletes (same user here: what matters is that no link is
// followed): nothing outside the work area changes, whatever the run does.
TEST_F(NodesE2E, PlantedLinksChangeNothingOutsideTheWorkArea) {
  struct Case {
    const char* what;
    const char* link;   // under c/
    bool to_directory;  // to the victim directory, else to its file
    int exit_code;
  } cases[] = {
      {"the work subdirectory", "TEMP/WORK2", true, 200},
      {"a file in it", "TEMP/WORK2/a.zip", false, 200},
      {"the new download list", "node2/TREVASK.2", false, 200},
      {"the log", "TREVASK.LOG", false, 7},
      {"the lock file", "TEMP/LOCKED.0", false, 122},
  };
  write_file(dir / "cd/files/a.zip", "from the CD");
  write_file(dir / "c/node2/dl.lst", dir / "cd/files/a.zip\n");
  // A prompt text file that is missing: every run has an error to log.
  write_file(dir / "c/trevask.cfg",
             read_file(dir / "c/trevask.cfg") + "PROC_PROMPT %C:\\MISSING.TXT\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir / "c/TEMP");
    std::filesystem::remove(dir / "c/node2/TREVASK.2");
    std::filesystem::remove(dir / "c/TREVASK.LOG");
    std::filesystem::remove_all(dir / "victim");
    write_file(dir / "victim/a.zip", "not ours");
    write_file(dir / "victim/other.txt", "not ours either");
    make_dirs(dir / "c/TEMP");
    // A work subdirectory left open to the group by an older version.
    if (std::string(c.link).rfind("TEMP/WORK2/", 0) == 0) {
      make_dirs(dir / "c/TEMP/WORK2");
      chmod((dir / "c/TEMP/WORK2").c_str(), 0777);
    }
    const std::string target = c.to_directory ? dir / "victim" : dir / "victim/a.zip";
    ASSERT_EQ(symlink(target.c_str(), (dir / ("c/" + std::string(c.link))).c_str()), 0);
    const std::string before = snapshot(dir / "victim");

    ProgramResult result = run_program(node_run(2, "@" + (dir / "c/node2/dl.lst")));
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_EQ(snapshot(dir / "victim"), before);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ("c/" + std::string(c.link))) ||
                !std::filesystem::exists(dir / ("c/" + std::string(c.link))));
    EXPECT_FALSE(file_exists(dir / "c/TEMP/LOCKED.0") && std::string(c.link) != "TEMP/LOCKED.0");
  }
}

}  // namespace
}  // namespace trevask
