// The one way tests run a shell command: real archivers, `file`, tmux.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "steps/archive.h"

namespace trevask::testing {

struct ShellResult {
  int status = -1;     // exit status, -1 when the shell did not end normally
  std::string output;  // standard output and standard error
};

// Runs `command` through /bin/sh in `dir`.
inline ShellResult shell(const std::string& dir, const std::string& command) {
  ShellResult result;
  const std::string line = "cd " + shell_quote(dir) + " && { " + command + " ; } 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  while (std::size_t got = fread(chunk, 1, sizeof chunk, pipe)) result.output.append(chunk, got);
  int status = pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace trevask::testing
