// The node's own directory (its work subdirectory) in a directory that the
// nodes share. It is made fresh, or taken over only when it is a real
// directory (not a link) owned by us, and it is held open for the whole run:
// whatever is created, emptied, deleted or listed in it goes through that
// descriptor, so that a link planted in its place is never followed. An
// exclusive flock on it keeps a second session with the same node number out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/host_dir.h"

namespace trevask {

enum class DirHold {
  held,      // ours for the rest of the run
  in_use,    // another session holds it (the same node number twice)
  unusable,  // cannot be made, a link, not a directory, or not ours
};

class PrivateDir {
 public:
  PrivateDir() = default;
  PrivateDir(PrivateDir&& other) noexcept;
  PrivateDir& operator=(PrivateDir&& other) noexcept;
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir();

  // Modes: a directory we make gets `mode`; one we take over loses any
  // permission bits beyond it.
  static DirHold hold(const std::string& host_path, unsigned mode, PrivateDir& dir);

  bool held() const { return fd_ >= 0; }
  const std::string& host_path() const { return path_; }

  // The entry that the DOS name `name` stands for: one of exactly that
  // name, else one that differs only in the case of a to z, else `name`.
  std::string entry_for(std::string_view name) const;
  // openat(2) inside the directory, never through a link; -1 on failure.
  int open_file(const std::string& entry, int flags, unsigned mode) const;
  // Deletes a file (not a directory, not a read-only file, as on DOS); a
  // link is deleted itself, never what it points to.
  bool remove_file(const std::string& entry) const;
  // Names of the plain files in it (no links, no directories), hidden
  // ones (a leading ".") only when asked for.
  std::vector<std::string> plain_files(bool with_hidden) const;
  // Removes the directory when it is empty and still the one we hold.
  bool remove_self() const;

 private:
  // The held directory's time, for its names' index.
  std::optional<host::FoldedNames::Stamp> stamp() const;

  int fd_ = -1;
  std::string path_;
  // Its plain files by their folded names, so that a new name does not list
  // the directory each time: kept while its time is unchanged, and taking
  // in the files we make in it.
  mutable host::FoldedNames names_;
};

}  // namespace trevask
