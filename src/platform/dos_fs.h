// The DOS file services the program relies on, on top of the host file system.
//
// Paths given here are DOS paths and are resolved through the DriveMap.
// Sharing modes are enforced between processes with flock(2): deny-all, and
// deny-write with write access, hold an exclusive lock; a read-only
// deny-write open holds a shared lock. A conflicting open fails at once.
// Files in the node's own held directory take no flock, as no other process
// opens them: their sharing modes are kept among our own open files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_map.h"
#include "platform/file_io.h"
#include "platform/lock_file.h"
#include "platform/private_dir.h"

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

// A file's last-written stamp at full host precision.
struct FileStamp {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

struct OpenFiles;

// An open file; closed when destroyed. Move-only.
class DosFile {
 public:
  DosFile() = default;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  bool is_open() const { return fd_ >= 0; }

  // Raw reads and writes: the count transferred, 0 at end of file, -1 on error.
  long read(void* buffer, std::size_t count);
  long write(const void* data, std::size_t count);
  // A raw read at `offset` from the start, in one call, that leaves the
  // position (and what text reads have read ahead) as it was.
  long read_at(void* buffer, std::size_t count, int64_t offset);
  // Moves up to `count` bytes from `source`'s position to ours inside the
  // kernel, both positions advancing: the count moved, 0 when the kernel
  // reports the source's end, -1 when it did not move them (these two files
  // or this kernel do not allow it, or a read or write failed): the caller
  // then reads and writes itself, which tells those apart.
  long copy_from(DosFile& source, std::size_t count);

  // Text-mode read, as fgets with a buffer of `limit` bytes: at most limit-1
  // characters, ending after a line feed (kept). CR LF arrives as LF alone and
  // Ctrl-Z ends the file. Returns false when nothing could be read. `hit_end`
  // is set when the read ran into the end of the file (as feof after fgets).
  bool read_text(std::string& piece, std::size_t limit, bool* hit_end = nullptr);

  bool seek(int64_t offset);  // from the start of the file
  int64_t size() const;       // -1 on error
  bool truncate(int64_t size);

  std::optional<FileStamp> stamp() const;
  bool set_stamp(const FileStamp& stamp);

  // 0 when closed cleanly.
  int close();

 private:
  friend class DosFs;
  DosFile(int fd, FileIo& io, std::shared_ptr<OpenFiles> registry);
  void take_over(DosFile& other) noexcept;
  // Gives back the bytes read ahead for text reads, so that raw reads and
  // writes carry on where the text reads stopped.
  void drop_read_ahead();
  // The byte `ahead` places past the text read position; -1 at end of file.
  int peek_text(std::size_t ahead);
  int fd_ = -1;
  // The sharing lock this open holds (LOCK_SH or LOCK_EX, 0 for none) and
  // the file it holds it on, so that our own opens are judged among
  // themselves as flock would judge them.
  int lock_ = 0;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  FileIo* io_ = nullptr;
  std::shared_ptr<OpenFiles> registry_;
  // Text-mode read-ahead: raw bytes, translated as they are taken.
  std::string text_buffer_;
  std::size_t text_pos_ = 0;
  bool text_eof_ = false;
};

class DosFs {
 public:
  // `io` carries the bytes of every file opened here.
  explicit DosFs(DriveMap drives, FileIo& io = posix_file_io());

  const DriveMap& drives() const { return drives_; }
  char current_drive() const { return drives_.current_drive(); }

  // Host path of a DOS path (nullopt when its drive does not exist).
  std::optional<std::string> host_path(std::string_view dos_path) const;
  // The path as a host program or the sysop is given it: the host path, or
  // the path as written when its drive does not exist (a program then fails
  // on it, and a message shows what was written).
  std::string host_text(std::string_view dos_path) const;

  // Why `dos_path` could not be opened (or, with `create`, made) for
  // `access`, looked at anew after the failure: the host path and the
  // system's reason ("/bbs/ad.txt: No such file or directory"), the missing
  // drive, or another holder of the file. For the sysop, not for decisions.
  std::string why_not_opened(std::string_view dos_path, Access access, bool create = false) const;

  // Opens a file. `create` makes a missing file with `create_mode` (applied
  // whatever the umask), `truncate` empties an existing one. A file opened
  // for anything but reading is never reached through a link. A failed open
  // returns a closed file.
  DosFile open(std::string_view dos_path, Access access, Share share, bool create = false,
               bool truncate = false, unsigned create_mode = kPrivateFileMode,
               bool only_new = false);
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
  DosFile open_to_examine(std::string_view dos_path);

  // Makes or takes over the node's own directory and holds it for the rest
  // of the run (see PrivateDir): from then on, files in it are created,
  // opened, listed and deleted only through the held directory.
  DirHold hold_private_dir(std::string_view dos_path);
  // Whether `dos_path` is the directory held so.
  bool holds_private_dir(std::string_view dos_path) const { return is_held_dir(dos_path); }

  // One attempt at a lock file shared between nodes (see LockFile).
  LockTake take_lock(std::string_view dos_path, LockFile& lock);

  // A directory the nodes share, made with `mode` whatever the umask.
  bool make_dir(std::string_view dos_path, unsigned mode = kSharedDirMode);
  bool remove_dir(std::string_view dos_path);
  // A read-only file (no owner write permission) cannot be deleted, as on DOS.
  bool remove_file(std::string_view dos_path);
  // Any directory entry of that name, a directory too.
  bool exists(std::string_view dos_path);
  // Creates an empty file in one step that fails when the name exists.
  bool create_new(std::string_view dos_path);

  // Find-first/find-next with search attribute 0: the names of the ordinary
  // files (read-only ones too) that match the last component of `pattern`
  // ("*.*", "*", "?" wildcards, case-insensitive); not directories, not hidden
  // files (names beginning with "."). Host order.
  std::vector<std::string> find_files(std::string_view pattern);

  // Closes every file still open; 0 when all of them closed cleanly.
  int close_all();
  std::size_t open_count() const;

 private:
  // The name `dos_path` gives in the held directory, as written, when it
  // names an entry there.
  bool held_name(std::string_view dos_path, std::string& name) const;
  // The entry of the held directory that `dos_path` names, when it names one.
  bool in_held_dir(std::string_view dos_path, std::string& entry) const;
  bool is_held_dir(std::string_view dos_path) const;

  DriveMap drives_;
  FileIo& io_;
  std::shared_ptr<OpenFiles> registry_;
  PrivateDir held_;
  std::string held_dos_;  // its DOS path, upper case with backslashes
};

}  // namespace trevask
