#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "core/dos_text.h"
#include "core/dos_wildcard.h"
#include "host/dos_fs_posix.h"
#include "ports/host_dir.h"

namespace trevask {

namespace {

int retry_open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path.c_str(), flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The lock that stands for a DOS sharing mode: exclusive when others may not
// write while we may (or may not even read), shared when we only read and
// others may not write; compatibility mode takes none.
// A DOS path as a key for comparing directories: upper case, backslashes,
// no closing separator.
std::string dos_key(std::string_view dos_path) {
  std::string key;
  for (char c : dos_path) key += c == '/' ? '\\' : dos_upper(c);
  while (key.size() > 1 && key.back() == '\\' && key[key.size() - 2] != ':') key.pop_back();
  return key;
}

int lock_operation(Access access, Share share) {
  switch (share) {
    case Share::deny_all:
      return LOCK_EX;
    case Share::deny_write:
      return access == Access::read ? LOCK_SH : LOCK_EX;
    case Share::compatibility:
      break;
  }
  return 0;
}

int open_flags(Access access, bool create) {
  int flags = O_CLOEXEC | O_NOCTTY;  // children must not inherit our locks
  switch (access) {
    case Access::read:
      flags |= O_RDONLY;
      break;
    case Access::write:
      flags |= O_WRONLY;
      break;
    case Access::read_write:
      flags |= O_RDWR;
      break;
    case Access::append:
      flags |= O_WRONLY | O_APPEND;
      break;
  }
  if (create) flags |= O_CREAT;
  return flags;
}

}  // namespace

class HostOpenFile;

// The files a HostDosFs has opened and that are still open: the exit
// routine closes whatever a failure path left behind, and our own opens'
// sharing modes are judged among them.
struct HostOpenFiles {
  std::set<HostOpenFile*> files;
};

// An open file on the host: a descriptor whose bytes pass through `io`.
class HostOpenFile final : public OpenFile {
 public:
  HostOpenFile(int fd, FileIo& io, std::shared_ptr<HostOpenFiles> registry)
      : fd_(fd), io_(io), registry_(std::move(registry)) {
    registry_->files.insert(this);
  }
  HostOpenFile(const HostOpenFile&) = delete;
  HostOpenFile& operator=(const HostOpenFile&) = delete;
  ~HostOpenFile() override { close(); }

  int fd() const { return fd_; }
  // The sharing lock this open holds (LOCK_SH or LOCK_EX, 0 for none) and
  // the file it holds it on, so that our own opens are judged among
  // themselves as flock would judge them.
  int lock = 0;
  uint64_t device = 0;
  uint64_t inode = 0;

  bool is_open() const override { return fd_ >= 0; }
  long read(void* buffer, std::size_t count) override {
    return fd_ < 0 ? -1 : io_.read(fd_, buffer, count);
  }
  long write(const void* data, std::size_t count) override {
    return fd_ < 0 ? -1 : io_.write(fd_, data, count);
  }
  long read_at(void* buffer, std::size_t count, int64_t offset) override {
    return fd_ < 0 ? -1 : io_.read_at(fd_, buffer, count, offset);
  }
  long copy_from(OpenFile& source, std::size_t count) override {
    // Only between two host files does the kernel move the bytes.
    auto* host = dynamic_cast<HostOpenFile*>(&source);
    if (fd_ < 0 || !host || host->fd_ < 0) return -1;
    return io_.copy(host->fd_, fd_, count);
  }
  bool seek(int64_t offset) override {
    return fd_ >= 0 &&
           ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
  }
  bool step_back(int64_t count) override {
    return fd_ >= 0 && ::lseek(fd_, -static_cast<off_t>(count), SEEK_CUR) >= 0;
  }
  int64_t size() const override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }
  bool truncate(int64_t size) override {
    if (fd_ < 0) return false;
    int result;
    do result = ::ftruncate(fd_, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    return result == 0;
  }
  std::optional<FileStamp> stamp() const override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return FileStamp{static_cast<int64_t>(st.st_mtim.tv_sec),
                     static_cast<int64_t>(st.st_mtim.tv_nsec)};
  }
  bool set_stamp(const FileStamp& stamp) override {
    if (fd_ < 0) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the last-access time is not ours to set
    times[1].tv_sec = static_cast<time_t>(stamp.seconds);
    times[1].tv_nsec = static_cast<long>(stamp.nanoseconds);
    return ::futimens(fd_, times) == 0;
  }
  int close() override {
    if (fd_ < 0) return -1;
    registry_->files.erase(this);
    const int result = io_.close(fd_);
    fd_ = -1;
    lock = 0;
    return result == 0 ? 0 : -1;
  }

 private:
  int fd_;
  FileIo& io_;
  std::shared_ptr<HostOpenFiles> registry_;
};

HostDosFs::HostDosFs(DriveMap drives, FileIo& io)
    : drives_(std::move(drives)), io_(io), registry_(std::make_shared<HostOpenFiles>()) {}

std::optional<std::string> HostDosFs::host_path(std::string_view dos_path) const {
  std::string entry;
  if (in_held_dir(dos_path, entry)) return held_.host_path() + "/" + entry;
  if (is_held_dir(dos_path)) return held_.host_path();
  return drives_.to_host(dos_path);
}

DosFile HostDosFs::open_file(std::string_view dos_path, Access access, Share share, bool create,
                             bool truncate, unsigned create_mode, bool only_new) {
  std::string name;
  const bool held = held_name(dos_path, name);
  // Not blocking, so that a FIFO named in place of a file cannot hold us up.
  // What we write to is never reached through a link that someone planted;
  // what we only read may be (CD-ROM trees use links).
  int flags = open_flags(access, false) | O_NONBLOCK;
  if (access != Access::read) flags |= O_NOFOLLOW;
  // `where` is the entry in the held directory, or the host path.
  auto open_at = [&](const std::string& where, int extra) {
    return held ? held_.open_file(where, flags | extra, create_mode)
                : retry_open(where, flags | extra, static_cast<mode_t>(create_mode));
  };
  int fd = -1;
  bool made = false;
  if (create) {
    // A name to make is first matched against what is there in another case.
    std::optional<std::string> where = held ? held_.entry_for(name) : host_path(dos_path);
    if (!where) return {};  // the drive is not ready
    // Made here, or there already: only a file we made gets our mode.
    fd = open_at(*where, O_CREAT | O_EXCL);
    made = fd >= 0;
    // The case lookups of its directory take it in.
    if (made && !held) drives_.made(*where);
    if (fd < 0 && errno == EEXIST && !only_new) fd = open_at(*where, 0);
  } else {
    // A file there as written is opened at once: that is the one a match
    // in any case would find. Only when it is not is the path matched.
    std::optional<std::string> written = held ? name : drives_.as_written(dos_path);
    if (!written) return {};  // the drive is not ready
    fd = open_at(*written, 0);
    if (fd < 0) {
      std::optional<std::string> found = held ? held_.entry_for(name) : drives_.to_host(dos_path);
      if (found && *found != *written) fd = open_at(*found, 0);
    }
  }
  if (fd < 0) return {};
  auto file = std::make_unique<HostOpenFile>(fd, io_, registry_);
  if (made) ::fchmod(fd, static_cast<mode_t>(create_mode));

  // Only plain files: a directory, a FIFO or a device (endless /dev/zero)
  // is nothing a DOS program could have opened as a file.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // Blocking from here on. F_SETFL takes only the status flags (append,
  // non-blocking and the like) from what it is given and leaves the access
  // mode and the open-time flags alone, so the flags the file was opened
  // with, less O_NONBLOCK, are its flags as they stand: no need to ask.
  if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
  if (int operation = lock_operation(access, share)) {
    // Our own open files are judged as flock judges them; that is all the
    // held directory's files need, as no other process opens them (the
    // directory is the node's own and held against a second session).
    const uint64_t device = st.st_dev;
    const uint64_t inode = st.st_ino;
    for (const HostOpenFile* other : registry_->files) {
      if (other != file.get() && other->lock != 0 && other->device == device &&
          other->inode == inode && (operation == LOCK_EX || other->lock == LOCK_EX)) {
        return {};
      }
    }
    if (!held) {
      int result;
      do result = ::flock(fd, operation | LOCK_NB);
      while (result < 0 && errno == EINTR);
      // Another holder's sharing mode refuses us; a host that cannot flock
      // here at all leaves the file unshared, as on DOS without SHARE.
      if (result != 0 && errno == EWOULDBLOCK) return {};
    }
    file->lock = operation;
    file->device = device;
    file->inode = inode;
  }
  // Only now that the file is ours: emptying it before the lock would
  // destroy a file that another process holds. A file that is already empty
  // (one just made) is left alone: on ext4 emptying a file makes its close
  // start writing it out, and deleting it then waits for that.
  if (truncate && !made) {
    if (::fstat(fd, &st) != 0) return {};
    if (st.st_size > 0 && ::ftruncate(fd, 0) != 0) return {};
  }
  return DosFile(std::move(file));
}

DosFile HostDosFs::open_to_examine(std::string_view dos_path) {
  std::string name;
  if (!held_name(dos_path, name)) return open(dos_path, Access::read, Share::deny_all);
  // The held directory's files are the run's own copies, which no other
  // process opens and which are never left open while they are examined: a
  // sharing lock would keep nobody out. Nor need the kind of file be asked:
  // opened non-blocking (which a plain file's reads take no notice of) and
  // never through a link, a FIFO or a directory here would give no bytes at
  // all, and only root could make a device.
  const int flags = open_flags(Access::read, false) | O_NONBLOCK;
  int fd = held_.open_file(name, flags, 0);
  if (fd < 0) {
    const std::string entry = held_.entry_for(name);
    if (entry != name) fd = held_.open_file(entry, flags, 0);
  }
  if (fd < 0) return {};
  return DosFile(std::make_unique<HostOpenFile>(fd, io_, registry_));
}

DirHold HostDosFs::hold_private_dir(std::string_view dos_path) {
  auto path = host_path(dos_path);
  if (!path) return DirHold::unusable;
  DirHold result = PrivateDir::hold(*path, kPrivateDirMode, held_);
  if (result == DirHold::held) held_dos_ = dos_key(dos_path);
  return result;
}

LockTake HostDosFs::take_lock(std::string_view dos_path, LockFile& lock) {
  auto path = host_path(dos_path);
  if (!path) return LockTake::cannot_create;
  return LockFile::take(*path, kSharedFileMode, lock);
}

bool HostDosFs::held_name(std::string_view dos_path, std::string& name) const {
  if (!held_.held()) return false;
  std::size_t cut = dos_path.find_last_of("\\/");
  if (cut == std::string_view::npos || dos_key(dos_path.substr(0, cut)) != held_dos_) return false;
  name = dos_path.substr(cut + 1);
  return true;
}

bool HostDosFs::in_held_dir(std::string_view dos_path, std::string& entry) const {
  std::string name;
  if (!held_name(dos_path, name)) return false;
  entry = held_.entry_for(name);
  return true;
}

bool HostDosFs::is_held_dir(std::string_view dos_path) const {
  return held_.held() && dos_key(dos_path) == held_dos_;
}

bool HostDosFs::make_directory(std::string_view dos_path, unsigned mode) {
  auto path = host_path(dos_path);
  if (!path || ::mkdir(path->c_str(), static_cast<mode_t>(mode & 0777)) != 0) return false;
  drives_.made(*path);
  // mkdir takes the umask's bits away (and the sticky bit, on some
  // systems): the mode is set again on the directory just made, when it is
  // still the one of ours that stands under the name.
  const int fd = retry_open(*path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st;
  const bool set = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                   ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  ::close(fd);
  return set;
}

bool HostDosFs::remove_dir(std::string_view dos_path) {
  if (is_held_dir(dos_path)) return held_.remove_self();
  auto path = host_path(dos_path);
  return path && ::rmdir(path->c_str()) == 0;
}

bool HostDosFs::remove_file(std::string_view dos_path) {
  std::string entry;
  if (in_held_dir(dos_path, entry)) return held_.remove_file(entry);
  auto path = host_path(dos_path);
  if (!path) return false;
  // A link is deleted itself, never what it points to.
  struct stat st;
  if (::lstat(path->c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return false;
  }
  return ::unlink(path->c_str()) == 0;
}

bool HostDosFs::exists(std::string_view dos_path) {
  auto path = host_path(dos_path);
  return path && host::entry_exists(*path);
}

bool HostDosFs::create_new(std::string_view dos_path) {
  auto path = host_path(dos_path);
  if (!path) return false;
  int fd = retry_open(*path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      kSharedFileMode);
  if (fd < 0) return false;
  drives_.made(*path);
  ::close(fd);
  return true;
}

std::vector<std::string> HostDosFs::find_files(std::string_view pattern) {
  // The directory part keeps its closing separator (or is just the drive),
  // so that it resolves to the directory itself.
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    cut = pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0;
  } else {
    ++cut;
  }
  std::string_view name_pattern = pattern.substr(cut);
  if (cut > 0 && is_held_dir(pattern.substr(0, cut - 1))) {
    std::vector<std::string> found;
    for (std::string& name : held_.plain_files(false)) {
      if (dos_wildcard_match(name_pattern, name)) found.push_back(std::move(name));
    }
    return found;
  }
  auto dir = host_path(pattern.substr(0, cut));
  if (!dir) return {};
  auto entries = host::list_dir(*dir);
  if (!entries) return {};

  std::vector<std::string> found;
  const std::string prefix = *dir == "/" ? *dir : *dir + "/";
  for (const auto& name : *entries) {
    if (name.empty() || name.front() == '.') continue;  // hidden
    if (!dos_wildcard_match(name_pattern, name)) continue;
    struct stat st;
    if (::stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found.push_back(name);
  }
  return found;
}

int HostDosFs::close_all() {
  // close() takes each file out of the registry, so walk a copy.
  std::set<HostOpenFile*> files = registry_->files;
  int result = 0;
  for (HostOpenFile* file : files) {
    if (file->close() != 0) result = -1;
  }
  return result;
}

std::size_t HostDosFs::open_count() const {
  return registry_->files.size();
}

}  // namespace trevask
