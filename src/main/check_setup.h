// `trevask --check`: the sysop's setup read as a run would read it, and
// everything that would make a run fail (or do other than the sysop meant)
// found before the first caller does. The findings are decided here from
// the configuration and a few questions to the host, so that each can be
// tried with a stand-in host; nothing is ever made or changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/drive_map.h"
#include "platform/environment.h"
#include "platform/rename_safety.h"
#include "session/command_line.h"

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

// What the host says about a path; each answer is 0 or an errno value.
struct PathState {
  int error = 0;  // stat's; 0 when the path exists
  bool directory = false;
  bool regular = false;
  bool others_write = false;  // other users may write to it
};

// What access() asks of a path; a question of several is their bitwise or.
constexpr int kMayRead = 4;
constexpr int kMayWrite = 2;
constexpr int kMayRun = 1;  // a program run, a directory searched

class HostProbe {
 public:
  virtual ~HostProbe() = default;
  virtual PathState state(const std::string& path) const = 0;
  // Whether this user (its effective ids) may do all that `mode` asks of
  // `path` (kMayRead, kMayWrite, kMayRun).
  virtual int access(const std::string& path, int mode) const = 0;
  // Opens `path` as a terminal and closes it again: 0, its errno, or ENOTTY.
  virtual int open_terminal(const std::string& path) const = 0;
  // The first directory on the way to the existing directory `dir` in which
  // someone else than this user and root could rename what it holds.
  virtual std::optional<UnsafeDir> rename_risk(const std::string& dir) const = 0;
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
