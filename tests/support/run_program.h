// Runs a program to its end for whole-program tests: its exit code and what it
// printed on standard output and standard error (no terminal: it runs headless).
#pragma once

#include <map>
#include <string>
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
};

ProgramResult run_program(const ProgramRun& run);

}  // namespace trevask::testing
