// The setup check's few questions to the host, so that each finding can be
// tried with a stand-in host.
#pragma once

#include <optional>
#include <string>

#include "ports/rename_safety.h"

namespace trevask {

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

}  // namespace trevask
