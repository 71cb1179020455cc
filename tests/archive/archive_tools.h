// Running the real archivers and `file` from tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "archive/archive.h"
#include "config/config.h"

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

// An ARCHIVER entry as the configuration reader builds it from its lines.
inline ArchiverDef archiver_entry(const std::string& type, const std::string& add,
                                  const std::string& comment, int16_t success_code = 0) {
  ArchiverDef def;
  def.type = type;
  def.known_type = true;
  def.success_code = success_code;
  def.add_command = add;
  def.comment_command = comment;
  def.add_vector = split_command(add);
  def.comment_vector = split_command(comment);
  def.comment_direct = comment.find('<') == std::string::npos;
  return def;
}

}  // namespace trevask::testing
