// Sixteen nodes at once on one lock group, through the built program: no
// two nodes ever hold the group's lock at once and every copy is made under
// its node's own hold, every node's log entry arrives whole, every driver
// gets its own node's files, and everything is cleaned; and again with one
// node killed with -9 in the middle of its copy, whose lock the others take
// over.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/buffered_source.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::file_exists;
using testing::make_dirs;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr int kNodes = 16;

// The driver keeps the contents of what it was given under out/<port>.
constexpr const char* kSendScript = R"sh(#!/bin/sh
out="$(dirname "$0")/out/$2"
mkdir -p "$out"
while IFS= read -r f; do cat "$f" >> "$out/contents"; done < "${1#@}"
exit 7
)sh";

// A program started in a session of its own (so that its process group can
// be killed whole), its output into a file.
pid_t start(const testing::ProgramRun& run, const std::string& output) {
  const testing::ChildExec child(run);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out, 1);
    dup2(out, 2);
    setsid();
    child.exec();
  }
  return pid;
}

int wait_code(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool strace_works() {
  testing::ProgramRun probe;
  probe.argv = {"strace", "-o", "/dev/null", "true"};
  probe.fast_clock = false;
  return wait_code(start(probe, "/dev/null")) == 0;
}

// One log entry of a node that found no prompt text file: its header line
// and its message, nothing cut.
const std::regex kEntry(
    "Trevask 1\\.32  Node: (\\d+)  Session: \\d\\d-\\d\\d-\\d+ \\d\\d:\\d\\d:\\d\\d "
    "\xC3\xC4{27}\r\n   ERROR: Can't open prompt text file\r\n");

// The nodes whose entries make up the whole log, each counted; a log that
// holds anything else (a cut entry) gives nothing.
std::map<int, int> whole_entries(const std::string& log) {
  std::map<int, int> entries;
  std::size_t whole = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), kEntry); it != std::sregex_iterator();
       ++it) {
    if (it->position() != static_cast<long>(whole)) return {};
    whole += static_cast<std::size_t>(it->length());
    ++entries[std::stoi((*it)[1])];
  }
  if (whole != log.size()) return {};
  return entries;
}

class LoadE2E : public ::testing::Test {
 protected:
  LoadE2E() {
    make_dirs(dir / "cd/files");
    make_dirs(dir / "c/TEMP");
    write_file(dir / "send.sh", kSendScript);
    std::filesystem::permissions(dir / "send.sh", std::filesystem::perms::owner_all);
    // The prompt names a text file that is not there: every node reports
    // it at the start, all at about the same moment, and goes on. The long
    // time-out outlasts every other node's turn.
    write_file(dir / "c/trevask.cfg", config("DISK_BUFFER 512\nPROC_PROMPT %C:\\MISSING.TXT\n"));
    for (int n = 1; n <= kNodes; ++n) {
      const std::string id = std::to_string(n);
      make_dirs(dir / ("c/node" + id));
      std::string list;
      for (const char* part : {"a", "b"}) {
        const std::string file = dir / ("cd/files/n" + id + part + ".bin");
        write_file(file, std::string(64 << 10, static_cast<char>('A' + n)) + id + part);
        list += file + "\n";
      }
      write_file(dir / ("c/node" + id + "/dl.lst"), list);
    }
  }

  std::string config(const std::string& extra) const {
    return "WORK_DIR C:\\TEMP\\\n"
           "LOG_FILE C:\\TREVASK.LOG\n"
           "PROC_DRIVE E\n"
           "LOCK_DRIVE E\n"
           "ABORT_TIME 8000\n"
           "PROTOCOL Z\n"
           "PROT_SEND " +
           (dir / "send.sh") + " @FILE@ @PORT@\n" + extra;
  }

  // Node `n`'s run in its own directory, on a clock sped up tenfold: the
  // pauses pass quickly, and the log's retries stay far enough apart for
  // sixteen nodes.
  testing::ProgramRun node_run(int n, const std::string& config_file = "TREVASK.CFG",
                               bool fast_clock = true) const {
    const std::string id = std::to_string(n);
    testing::ProgramRun run;
    if (fast_clock) run.argv = {"faketime", "-f", "+0 x10"};
    for (const std::string& a :
         {std::string(TREVASK_BINARY), "-CC:\\" + config_file,
          "-F@" + (dir / ("c/node" + id + "/dl.lst")), std::string("-TZ"), "-N" + id, "-P" + id}) {
      run.argv.push_back(a);
    }
    run.env = {{"TREVASK_DRIVE_C", dir / "c"},
               {"TREVASK_DRIVE_E", dir / "cd"},
               {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
    run.cwd = dir / ("c/node" + id);
    run.fast_clock = false;  // its own pace, above
    return run;
  }
  std::string own_contents(int n) const {
    const std::string id = std::to_string(n);
    return read_file(dir / ("cd/files/n" + id + "a.bin")) +
           read_file(dir / ("cd/files/n" + id + "b.bin"));
  }
  std::string output(int n) const { return read_file(dir / ("output." + std::to_string(n))); }

  TempDir dir;
};

// What one node's trace shows of the lock: each hold, from the flock that
// made the file ours to its deletion, and the moments the node opened its
// source files.
struct NodeTrace {
  std::vector<std::pair<double, double>> holds;
  std::vector<double> source_opens;
};

NodeTrace read_trace(const std::string& trace, const std::string& lock) {
  NodeTrace result;
  // "<pid> <seconds> <call>(AT_FDCWD<dir>, "<path>"...", "<call>("<path>"..." or
  // "<call>(<fd><<path>>...", one line a call, the result at its end.
  static const std::regex line(
      R"re(^\d+ +(\d+\.\d+) (\w+)\((?:AT_FDCWD(?:<[^>]*>)?, "([^"]*)"|"([^"]*)"|(\d+)<([^>]*)>)(.*)$)re");
  double held_since = -1;
  std::size_t at = 0;
  while (at < trace.size()) {
    std::size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    const std::string text = trace.substr(at, end - at);
    at = end + 1;
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    const double t = std::stod(m[1]);
    const std::string call = m[2];
    const std::string path = m[3].matched ? m[3].str() : m[4].matched ? m[4].str() : m[6].str();
    const std::string rest = m[7];
    const bool succeeded =
        rest.find(" = 0") != std::string::npos ||
        (rest.find(" = ") != std::string::npos && rest.find(" = -1") == std::string::npos);
    if (!succeeded) continue;
    if (call == "flock" && path == lock) {
      held_since = t;
    } else if (call == "unlink" && path == lock && held_since >= 0) {
      result.holds.emplace_back(held_since, t);
      held_since = -1;
    } else if (call == "openat" && path != lock) {
      result.source_opens.push_back(t);
    }
  }
  return result;
}

TEST_F(LoadE2E, SixteenNodesTakeTurnsLogWholeAndGetTheirOwnFiles) {
  if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
  const std::string lock = dir / "c/TEMP/LOCKED.0";
  std::vector<pid_t> pids;
  for (int n = 1; n <= kNodes; ++n) {
    const std::string id = std::to_string(n);
    // Descriptors are shown with their paths, so that the flock on the
    // lock file can be told from any other.
    std::vector<std::string> argv = {"strace",
                                     "--seccomp-bpf",
                                     "-f",
                                     "-ttt",
                                     "-yy",
                                     "-o",
                                     dir / ("trace." + id),
                                     "-e",
                                     "trace=openat,flock,unlink",
                                     "-P",
                                     lock,
                                     "-P",
                                     dir / ("cd/files/n" + id + "a.bin"),
                                     "-P",
                                     dir / ("cd/files/n" + id + "b.bin")};
    testing::ProgramRun run = node_run(n);
    run.argv.insert(run.argv.begin(), argv.begin(), argv.end());
    pids.push_back(start(run, dir / ("output." + id)));
  }
  for (int n = 1; n <= kNodes; ++n) EXPECT_EQ(wait_code(pids[n - 1]), 7) << output(n);

  std::vector<std::pair<double, double>> all;
  for (int n = 1; n <= kNodes; ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    const NodeTrace trace = read_trace(read_file(dir / ("trace." + std::to_string(n))), lock);
    // One hold a file, and each of its source files opened within one.
    EXPECT_EQ(trace.holds.size(), 2u);
    EXPECT_GE(trace.source_opens.size(), 2u);
    for (double opened : trace.source_opens) {
      bool within = false;
      for (const auto& [from, to] : trace.holds)
        within = within || (from <= opened && opened <= to);
      EXPECT_TRUE(within) << "a source opened without the lock at " << opened;
    }
    all.insert(all.end(), trace.holds.begin(), trace.holds.end());
  }
  std::sort(all.begin(), all.end());
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_GE(all[i].first, all[i - 1].second) << "two nodes held the lock at once";
  }

  const std::map<int, int> entries = whole_entries(read_file(dir / "c/TREVASK.LOG"));
  EXPECT_EQ(entries.size(), static_cast<std::size_t>(kNodes)) << read_file(dir / "c/TREVASK.LOG");
  for (const auto& [node, count] : entries) EXPECT_EQ(count, 1) << "node " << node;

  for (int n = 1; n <= kNodes; ++n) {
    EXPECT_EQ(read_file(dir / ("out/" + std::to_string(n) + "/contents")), own_contents(n))
        << "node " << n;
    EXPECT_FALSE(
        file_exists(dir / ("c/node" + std::to_string(n) + "/TREVASK." + std::to_string(n))));
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir / "c/TEMP")) {
    ADD_FAILURE() << "left in WORK_DIR: " << entry.path();
  }
}

TEST_F(LoadE2E, OneNodeKilledMidCopyDoesNotStopTheOthers) {
  // Node 1 copies a byte at a time through its buffer (the kernel will not
  // copy its file), so that it is caught in its copy, and has no prompt to
  // report: it runs on the real clock, with no pause.
  write_file(dir / "c/node1.cfg", config("DISK_BUFFER 1\n"));
  const std::string big = dir / "cd/files/n1a.bin";
  write_file(big, std::string(4 << 20, 'k'));
  const testing::BufferedSource slow(big);
  ASSERT_TRUE(slow.elsewhere()) << "/dev/shm is no other file system here";
  const std::string staged = dir / "c/TEMP/WORK1/n1a.bin";
  std::vector<pid_t> pids;
  pids.push_back(start(node_run(1, "NODE1.CFG", false), dir / "output.1"));
  auto copying = [&] {
    struct stat st {};
    return stat(staged.c_str(), &st) == 0 && st.st_size > 0 && st.st_size < (4 << 20);
  };
  for (int i = 0; i < 30000 && !copying(); ++i) usleep(1000);
  ASSERT_TRUE(copying()) << output(1);

  // The others start while node 1 holds the lock, and wait for it; once
  // each has logged its report it is past its start. Then node 1 dies
  // holding the lock.
  for (int n = 2; n <= kNodes; ++n) {
    const std::string id = std::to_string(n);
    pids.push_back(start(node_run(n), dir / ("output." + id)));
  }
  for (int i = 0; i < 3000 && whole_entries(read_file(dir / "c/TREVASK.LOG")).size() < kNodes - 1;
       ++i) {
    usleep(10000);
  }
  EXPECT_EQ(whole_entries(read_file(dir / "c/TREVASK.LOG")).size(), kNodes - 1u);
  ASSERT_TRUE(copying()) << "node 1 ended its copy before it could be killed";
  kill(-pids[0], SIGKILL);
  EXPECT_EQ(wait_code(pids[0]), 128 + SIGKILL);

  for (int n = 2; n <= kNodes; ++n) {
    EXPECT_EQ(wait_code(pids[n - 1]), 7) << output(n);
    EXPECT_EQ(read_file(dir / ("out/" + std::to_string(n) + "/contents")), own_contents(n))
        << "node " << n;
  }
  EXPECT_FALSE(file_exists(dir / "c/TEMP/LOCKED.0")) << "the dead node's lock stayed";
  // Only what the dead node could not clean up stays.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "c/TEMP")) {
    EXPECT_EQ(entry.path().filename(), "WORK1");
  }
}

}  // namespace
}  // namespace trevask
