// The options the BBS passes on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/environment.h"

namespace trevask {

inline constexpr const char* kProgramVersion = "1.32";
inline constexpr const char* kVersionSuffix = "";

// An error as the sysop is told it: the message as the program has always
// worded it, and what to mend (the argument, the path and the system's
// reason, the setting).
struct ErrorReport {
  std::string message;
  std::string detail;
};

struct CommandLine {
  std::optional<std::string> config_path;    // -C, upper-cased
  std::optional<std::string> download_spec;  // -F, upper-cased
  // -F as the BBS wrote it: host names are looked up by it first, so that
  // of a.zip and A.ZIP the one the BBS named is the one sent.
  std::optional<std::string> download_spec_as_given;
  char protocol_letter = 0;                  // -T
  int16_t node_number = 0;                   // -N
  std::optional<std::string> port_spec;      // -P, else DSZPORT
  int16_t fossil_port = 200;                 // -X; 200: none given
  std::optional<std::string> dte_speed;      // -S
  std::optional<std::string> carrier_speed;  // -E
  std::optional<std::string> upload_dir;     // -U
  // The argument that ended the reading, and why: for the journal.
  std::optional<ErrorReport> failure;
};

// Reads the arguments (program name excluded). Returns 0, or the exit code
// (99, 101, 117, 125) after printing its message to `out`, followed by a
// line that shows the argument and what is wrong with it (both also kept
// in `failure`; the usage text of 99 is no such error).
int16_t parse_command_line(const std::vector<std::string>& args, const Environment& environment,
                           CommandLine& command_line, std::ostream& out);

// Reads the arguments as parse_command_line does, whichever of them are
// given: 0, or the exit code after its message.
int16_t parse_arguments(const std::vector<std::string>& args, CommandLine& command_line,
                        std::ostream& out);

void print_usage(std::ostream& out);

// A user at a shell asking `trevask --help` or `trevask --version` (or -h,
// -V) as the only argument: prints the answer and returns 0, the exit code.
// nullopt for any other command line, which then goes to
// parse_command_line (a lone argument of any other kind gets the usage and 99).
std::optional<int16_t> answer_info_request(const std::vector<std::string>& args, std::ostream& out);

}  // namespace trevask
