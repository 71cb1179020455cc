// The directory look-ups that resolving a path takes: the host's
// directories in the program (host::HostDirNames), a tree kept in memory in
// tests. Paths here are host paths, absolute.
#pragma once

#include <optional>
#include <string>

namespace trevask {

class DirNames {
 public:
  virtual ~DirNames() = default;
  // Whether a directory entry of that name exists (a dangling link counts).
  virtual bool exists(const std::string& path) = 0;
  // The entry of `dir` that differs from `name` only in the case of a to z,
  // the lowest in byte order when several do; nullopt when there is none or
  // the directory cannot be read.
  virtual std::optional<std::string> variant(const std::string& dir, const std::string& name) = 0;
  // The same for a directory not yet known to be there: false, with
  // nothing found, when `dir` is not a directory that can be read.
  virtual bool look_up(const std::string& dir, const std::string& name,
                       std::optional<std::string>& found) = 0;
  // We have just made `name` in `dir`.
  virtual void made(const std::string& dir, const std::string& name) = 0;
};

}  // namespace trevask
