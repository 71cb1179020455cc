// Whether anyone but this node's user and root can rename a directory on
// the way to the work area. Archivers and drivers are given paths: whoever
// can rename the node's work subdirectory, WORK_DIR or a directory above
// them can put a tree of their own under the same names while a child
// works, and have another user's file sent in place of the copy. A
// directory is safe when it belongs to us or to root and, where others may
// write in it, has the sticky bit, so that only an entry's owner (us or
// root, along the whole way) can rename it. The decision is made here from
// what the host reports; the probe below asks the host.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trevask {

// One directory on the way to the work area, as lstat(2) shows it.
struct DirOnPath {
  std::string path;
  unsigned owner = 0;
  unsigned mode = 0;  // permission bits and the sticky bit
};

enum class RenameRisk {
  foreign_owner,   // another user owns it, and may rename anything in it
  open_to_others,  // writable by group or world without the sticky bit
};

struct UnsafeDir {
  std::string path;
  RenameRisk risk = RenameRisk::open_to_others;
};

// The first directory of `chain` (from "/" down to WORK_DIR, the directory
// that holds the work subdirectory) in which someone other than `our_uid`
// and root could rename what it holds; nullopt when there is none.
std::optional<UnsafeDir> find_unsafe_dir(const std::vector<DirOnPath>& chain, unsigned our_uid);

// What the sysop reads: the directory, why it is unsafe and what to change.
std::string unsafe_dir_message(const UnsafeDir& unsafe);

// The directories on the way to the host directory `dir` (itself included)
// as the host has them: its real path from "/" down, and for a symbolic
// link on the way as written, the directories that lead to the link. Empty
// when `dir` cannot be looked at (it does not exist): nothing is then
// reached through it.
std::vector<DirOnPath> dirs_on_path(const std::string& dir);

// The host's answer for the host directory `dir` that holds a work
// subdirectory, judged for the user the program runs as.
std::optional<UnsafeDir> probe_rename_safety(const std::string& dir);

}  // namespace trevask
