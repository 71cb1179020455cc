// Runs a program to its end for whole-program tests: its exit code and what it
// printed on standard output and standard error (no terminal: it runs headless),
// or with the caller's line handed over as a BBS hands it.
#pragma once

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
  // protocol on a pseudo-terminal (which becomes the controlling terminal, as
  // forkpty makes it) or a socket; nothing is then captured. -1: none.
  int stdio_fd = -1;
  // Descriptors handed down open: {the test's descriptor, its number in the
  // program}, as a BBS hands down its socket.
  std::vector<std::pair<int, int>> handed_down;
};

ProgramResult run_program(const ProgramRun& run);

}  // namespace trevask::testing
