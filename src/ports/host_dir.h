// The few host directory queries that the path logic needs, kept apart so
// that the drive map itself stays free of system calls.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ports/dir_names.h"

namespace trevask::host {

// Names in a host directory ("." and ".." left out), in the host's order;
// nullopt when it cannot be read (missing, not a directory, no permission).
std::optional<std::vector<std::string>> list_dir(const std::string& path);

// Whether a directory entry of that name exists (a dangling link counts).
bool entry_exists(const std::string& path);

// The process's working directory; "/" when it cannot be read.
std::string working_dir();

// A directory's names, found by their form folded as DOS folds them (a to
// z): of the names that fold alike only the lowest in byte order is kept,
// and it stands for them all. With them, the directory's modification time
// when they were taken: they are good while that time stays what it was.
struct FoldedNames {
  struct Stamp {
    long long seconds = -1;
    long nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  // Hashes and compares names as folded, so that each name is kept once,
  // as it is on the disk: a long list staged into one directory holds no
  // second, folded copy of every name. (Not throwing, the hash is not
  // stored beside each name.)
  struct FoldedHash {
    std::size_t operator()(const std::string& name) const noexcept;
  };
  struct FoldedEqual {
    bool operator()(const std::string& a, const std::string& b) const noexcept;
  };
  Stamp stamp;
  std::unordered_set<std::string, FoldedHash, FoldedEqual> lowest;

  void add(const std::string& entry);
  std::optional<std::string> find(const std::string& name) const;
};

// The case lookups of host directories, so that finding the entry that a
// name stands for in another case does not list the directory every time.
// A directory's names are kept while its modification time is unchanged,
// and take in the names we make ourselves.
class CaseIndex {
 public:
  // The entry of `dir` that differs from `name` only in the case of a to z,
  // the lowest in byte order when several do; nullopt when there is none or
  // the directory cannot be read.
  std::optional<std::string> variant(const std::string& dir, const std::string& name);
  // The same for a directory not yet known to be there, in the one look
  // that the index takes at it anyway: false, with nothing found, when `dir`
  // is not a directory that can be read.
  bool look_up(const std::string& dir, const std::string& name, std::optional<std::string>& found);
  // We have just made `name` in `dir`: names of `dir` that were good take it
  // in and stay good.
  void made(const std::string& dir, const std::string& name);

 private:
  std::unordered_map<std::string, FoldedNames> dirs_;
};

// The host's directories, as a path is resolved through them.
class HostDirNames final : public DirNames {
 public:
  bool exists(const std::string& path) override { return entry_exists(path); }
  std::optional<std::string> variant(const std::string& dir, const std::string& name) override {
    return index_.variant(dir, name);
  }
  bool look_up(const std::string& dir, const std::string& name,
               std::optional<std::string>& found) override {
    return index_.look_up(dir, name, found);
  }
  void made(const std::string& dir, const std::string& name) override { index_.made(dir, name); }

 private:
  CaseIndex index_;
};

}  // namespace trevask::host
