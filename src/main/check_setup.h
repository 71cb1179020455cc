// `trevask --check`: the sysop's setup read as a run would read it, and
// everything that would make a run fail (or do other than the sysop meant)
// found before the first caller does. The findings are decided here from
// the configuration and a few questions to the host, so that each can be
// tried with a stand-in host; nothing is ever made or changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/config.h"
#include "core/environment.h"
#include "ports/drive_map.h"
#include "ports/host_probe.h"
#include "ports/rename_safety.h"

namespace trevask {

struct Finding {
  // A fault makes a run fail; a note is worth knowing but a run works.
  enum class Kind { fault, note };
  Kind kind = Kind::fault;
  std::string setting;    // a key, an option ("-T") or a variable
  int line = 0;           // of the configuration file; 0 when not from it
  std::string host_path;  // what the setting resolves to; empty when none
  std::string problem;
  bool operator==(const Finding&) const = default;
};

struct CheckInput {
  const CommandLine& command_line;
  const DriveMap& drives;
  const Environment& environment;
  const HostProbe& probe;
};

// Everything found about `config` (read with code 0) and the environment,
// in the order of the file's own settings, then the programs, the ports.
std::vector<Finding> check_setup(const Config& config, const CheckInput& input);

// One finding as the check prints it, and the closing line for them all.
std::string format_finding(const Finding& finding);
std::string format_summary(const std::vector<Finding>& findings, const std::string& config_path);

// Pieces of the check, each for its own settings.
void check_paths(const Config& config, const CheckInput& input, std::vector<Finding>& out);
void check_commands(const Config& config, const CheckInput& input, std::vector<Finding>& out);
void check_ports(const Config& config, const CheckInput& input, std::vector<Finding>& out);

// Where a program named in a command is found as the run would start it:
// searched on `path_list` (PATH; the system's default when unset) unless the
// name holds a "/". The problem when it cannot be started, else nullopt;
// `found` is the file it would run, or the first one that stood in the way.
std::optional<std::string> program_problem(const std::string& program, const std::string* path_list,
                                           const HostProbe& probe, std::string& found);

// The file a command's input redirection ("< file") names, as written;
// empty when it has none.
std::string redirected_input(const std::string& command);

}  // namespace trevask
