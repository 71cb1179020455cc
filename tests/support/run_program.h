// Runs a program to its end for whole-program tests: its exit code and what it
// printed on standard output and standard error (no terminal: it runs headless),
// or with the caller's line handed over as a BBS hands it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trevask::testing {

struct ProgramResult {
  int exit_code = -1;  // 128 + signal when killed
  std::string output;  // standard output and standard error together
};

struct ProgramRun {
  std::vector<std::string> argv;           // argv[0] is the program (PATH searched)
  std::map<std::string, std::string> env;  // added to (or replacing) the environment
  std::vector<std::string> unset;          // removed from the environment
  std::string cwd;                         // empty: the test's own
  // Run under faketime with sleeps sped up fifty-fold, so error pauses pass quickly.
  bool fast_clock = true;
  std::string fake_date;  // e.g. "2003-07-04 14:03:22" (with fast_clock)
  // The caller's line on standard input, output and error, as a BBS starts a
  // protocol on a pseudo-terminal or a socket; nothing is then captured but
  // what `capture_stderr` keeps. -1: none.
  int stdio_fd = -1;
  // With stdio_fd: standard error comes back to the test instead, as from a
  // BBS that keeps a protocol's messages off the caller's line.
  bool capture_stderr = false;
  // With stdio_fd on a terminal: it becomes the controlling terminal, as
  // forkpty makes it. false: the program has none at all, as when a BBS
  // starts it in a session of its own.
  bool controlling_terminal = true;
  // Descriptors handed down open: {the test's descriptor, its number in the
  // program}, as a BBS hands down its socket. Every other descriptor of the
  // test's is closed in the program, whether close-on-exec or not.
  std::vector<std::pair<int, int>> handed_down;
  // Run as another user (the test must be root): these ids, with `groups`
  // as the supplementary groups. -1: the test's own.
  int uid = -1;
  int gid = -1;
  std::vector<unsigned> groups;
};

ProgramResult run_program(const ProgramRun& run);

// A run's argument vector (faketime first, with fast_clock), environment and
// directory, made ready before fork for whoever forks (run_program, or a
// test that starts a program in the background or on a terminal of its
// own): a child forked from a test with other threads must not allocate,
// since one of them may hold the allocator's lock at that moment, and the
// child would wait for it for ever. The descriptors are the forker's.
class ChildExec {
 public:
  explicit ChildExec(const ProgramRun& run);
  ChildExec(const ChildExec&) = delete;
  ChildExec& operator=(const ChildExec&) = delete;

  // In the child: into the run's directory, then the program; exit code 126
  // or 127 when either fails. Never returns.
  [[noreturn]] void exec() const;

 private:
  std::vector<std::string> argv_;
  std::vector<std::string> env_;
  std::string cwd_;
  int uid_ = -1;
  int gid_ = -1;
  std::vector<gid_t> groups_;
  std::vector<char*> args_;
  std::vector<char*> envp_;
};

}  // namespace trevask::testing
