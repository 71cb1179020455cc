// The DOS file services the program relies on, whatever they stand on: the
// host file system in the program (HostDosFs), a tree in memory in tests.
//
// Paths given here are DOS paths and are resolved through the DriveMap.
// Sharing modes are judged as flock(2) judges them: deny-all, and deny-write
// with write access, are exclusive; a read-only deny-write open is shared
// with other such opens. A conflicting open fails at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/dos_file.h"
#include "ports/drive_map.h"
#include "ports/host_file.h"
#include "ports/lock_file.h"
#include "ports/private_dir.h"

namespace trevask {

enum class Access { read, write, read_write, append };

// What the program creates: its own files are the node's alone; the files
// the nodes share (the log, the lock files) keep access for the group, whose
// members are the other nodes; nothing is ever open to the world.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateDirMode = 0700;
inline constexpr unsigned kSharedFileMode = 0660;
inline constexpr unsigned kSharedDirMode = 0770;
// WORK_DIR: shared, and sticky, so that only its owner (and root) can
// rename or delete a node's work subdirectory or lock file in it.
inline constexpr unsigned kWorkDirMode = 01770;
enum class Share { compatibility, deny_write, deny_all };

class DosFs {
 public:
  virtual ~DosFs() = default;
  DosFs() = default;
  DosFs(const DosFs&) = delete;
  DosFs& operator=(const DosFs&) = delete;

  virtual const DriveMap& drives() const = 0;
  char current_drive() const { return drives().current_drive(); }

  // Host path of a DOS path (nullopt when its drive does not exist).
  virtual std::optional<std::string> host_path(std::string_view dos_path) const = 0;
  // The path as a host program or the sysop is given it: the host path, or
  // the path as written when its drive does not exist (a program then fails
  // on it, and a message shows what was written).
  std::string host_text(std::string_view dos_path) const {
    return host_path(dos_path).value_or(std::string(dos_path));
  }

  // Why `dos_path` could not be opened (or, with `create`, made) for
  // `access`, looked at anew after the failure: the host path and the
  // system's reason ("/bbs/ad.txt: No such file or directory"), the missing
  // drive, or another holder of the file. For the sysop, not for decisions.
  std::string why_not_opened(std::string_view dos_path, Access access, bool create = false) const {
    return explain_failed_open(dos_path, access, create);
  }

  // Opens a file. `create` makes a missing file with `create_mode` (applied
  // whatever the umask), `truncate` empties an existing one. A file opened
  // for anything but reading is never reached through a link. A failed open
  // returns a closed file.
  DosFile open(std::string_view dos_path, Access access, Share share, bool create = false,
               bool truncate = false, unsigned create_mode = kPrivateFileMode,
               bool only_new = false) {
    return open_file(dos_path, access, share, create, truncate, create_mode, only_new);
  }
  // A new file of that name, for reading and writing, deny-all: a plain
  // file under the name that open() could have emptied is deleted first
  // (so that a hard link planted there keeps what it holds), and the file
  // is created in one step that fails if the name is taken again
  // meanwhile. A closed file on failure, with errno telling why (ENOSPC or
  // EDQUOT: no room for the file).
  DosFile create_fresh(std::string_view dos_path, unsigned mode = kPrivateFileMode);
  // A file opened only to be read through once and closed again (the
  // archive tests of a staged copy). In the held directory that is the open
  // alone; elsewhere it is open(dos_path, read, deny_all).
  virtual DosFile open_to_examine(std::string_view dos_path) = 0;

  // Makes or takes over the node's own directory and holds it for the rest
  // of the run (see PrivateDir): from then on, files in it are created,
  // opened, listed and deleted only through the held directory.
  virtual DirHold hold_private_dir(std::string_view dos_path) = 0;
  // Whether `dos_path` is the directory held so.
  virtual bool holds_private_dir(std::string_view dos_path) const = 0;

  // One attempt at a lock file shared between nodes (see LockFile).
  virtual LockTake take_lock(std::string_view dos_path, LockFile& lock) = 0;

  // A directory the nodes share, made with `mode` whatever the umask.
  bool make_dir(std::string_view dos_path, unsigned mode = kSharedDirMode) {
    return make_directory(dos_path, mode);
  }
  virtual bool remove_dir(std::string_view dos_path) = 0;
  // A read-only file (no owner write permission) cannot be deleted, as on DOS.
  virtual bool remove_file(std::string_view dos_path) = 0;
  // Any directory entry of that name, a directory too.
  virtual bool exists(std::string_view dos_path) = 0;
  // Creates an empty file in one step that fails when the name exists.
  virtual bool create_new(std::string_view dos_path) = 0;

  // Rewrites a small file that another program left for the BBS (a
  // driver's log) as host::rewrite_file does: `edit` given its text, the
  // edited text put in its place in one step, a link or anything but a plain
  // file left alone. The file is named as written, the name the program that
  // wrote it was given; a host path ("/...") is the host's own.
  virtual host::Rewrite rewrite_file(
      std::string_view dos_path, const std::function<std::string(const std::string&)>& edit) = 0;

  // Find-first/find-next with search attribute 0: the names of the ordinary
  // files (read-only ones too) that match the last component of `pattern`
  // ("*.*", "*", "?" wildcards, case-insensitive); not directories, not hidden
  // files (names beginning with "."). Host order.
  virtual std::vector<std::string> find_files(std::string_view pattern) = 0;

  // Closes every file still open; 0 when all of them closed cleanly.
  virtual int close_all() = 0;
  virtual std::size_t open_count() const = 0;

 protected:
  // What the calls above with defaults come to, so that an implementation
  // does not repeat the defaults.
  virtual std::string explain_failed_open(std::string_view dos_path, Access access,
                                          bool create) const = 0;
  virtual DosFile open_file(std::string_view dos_path, Access access, Share share, bool create,
                            bool truncate, unsigned create_mode, bool only_new) = 0;
  virtual bool make_directory(std::string_view dos_path, unsigned mode) = 0;
};

}  // namespace trevask
