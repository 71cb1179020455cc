#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "ports/private_dir.h"

#include "core/dos_text.h"

namespace trevask {
namespace {

// A directory replaced under us between our look and our open is looked at
// again, a few times.
constexpr int kAttempts = 8;

bool plain_entry(std::string_view entry) {
  return !entry.empty() && entry != "." && entry != ".." &&
         entry.find('/') == std::string_view::npos;
}

}  // namespace

PrivateDir::PrivateDir(PrivateDir&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), names_(std::move(other.names_)) {
  other.fd_ = -1;
}

PrivateDir& PrivateDir::operator=(PrivateDir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    names_ = std::move(other.names_);
    other.fd_ = -1;
  }
  return *this;
}

PrivateDir::~PrivateDir() {
  if (fd_ >= 0) ::close(fd_);
}

DirHold PrivateDir::hold(const std::string& host_path, unsigned mode, PrivateDir& dir) {
  const char* path = host_path.c_str();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A directory that already exists is fine: it may be ours from a run
    // that ended early, and it is checked below.
    if (::mkdir(path, static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return DirHold::unusable;
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // removed by its last holder meanwhile
      return DirHold::unusable;       // a link, or not a directory
    }
    int locked;
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    // A host that cannot flock here (no lock daemon) cannot keep a second
    // session out: the directory is still ours by its owner.
    if (locked != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      return DirHold::in_use;
    }
    // The directory we hold must still be the one of that name: its last
    // holder removes it before letting go.
    struct stat opened;
    struct stat named;
    if (::fstat(fd, &opened) != 0 || ::lstat(path, &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    // Someone else's directory is nothing we write into or delete from.
    if (opened.st_uid != ::geteuid()) {
      ::close(fd);
      return DirHold::unusable;
    }
    if ((opened.st_mode & 07777 & ~static_cast<mode_t>(mode)) != 0 &&
        ::fchmod(fd, opened.st_mode & static_cast<mode_t>(mode)) != 0) {
      ::close(fd);
      return DirHold::unusable;
    }
    if (dir.fd_ >= 0) ::close(dir.fd_);
    dir.fd_ = fd;
    dir.path_ = host_path;
    dir.names_ = {};
    return DirHold::held;
  }
  return DirHold::unusable;
}

std::string PrivateDir::entry_for(std::string_view name) const {
  std::string wanted(name);
  if (fd_ < 0 || !plain_entry(name)) return wanted;
  struct stat st;
  if (::fstatat(fd_, wanted.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return wanted;
  const std::optional<host::FoldedNames::Stamp> now = stamp();
  if (!now) return wanted;
  if (!(names_.stamp == *now)) {
    // Listed after its time was read: a change made meanwhile shows as a
    // newer time at the next look, and the directory is listed again.
    names_.lowest.clear();
    for (const std::string& entry : plain_files(true)) names_.add(entry);
    names_.stamp = *now;
  }
  return names_.find(wanted).value_or(wanted);
}

std::optional<host::FoldedNames::Stamp> PrivateDir::stamp() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return host::FoldedNames::Stamp{static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

int PrivateDir::open_file(const std::string& entry, int flags, unsigned mode) const {
  if (fd_ < 0 || !plain_entry(entry)) return -1;
  int fd;
  do fd = ::openat(fd_, entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  while (fd < 0 && errno == EINTR);
  // A plain file of our making: names that were good take it in.
  if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL)) {
    const int saved = errno;
    const std::optional<host::FoldedNames::Stamp> now = stamp();
    if (now && names_.stamp.seconds >= 0) {
      names_.add(entry);
      names_.stamp = *now;
    }
    errno = saved;
  }
  return fd;
}

bool PrivateDir::remove_file(const std::string& entry) const {
  if (fd_ < 0 || !plain_entry(entry)) return false;
  struct stat st;
  if (::fstatat(fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) return false;
  return ::unlinkat(fd_, entry.c_str(), 0) == 0;
}

std::vector<std::string> PrivateDir::plain_files(bool with_hidden) const {
  std::vector<std::string> names;
  if (fd_ < 0) return names;
  // A directory stream of its own, from the start, over the held directory.
  int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(copy), ::closedir);
  if (!stream) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(stream.get())) {
    std::string_view name = entry->d_name;
    if (!plain_entry(name) || (!with_hidden && name.front() == '.')) continue;
    struct stat st;
    if (::fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    names.emplace_back(name);
  }
  return names;
}

bool PrivateDir::remove_self() const {
  if (fd_ < 0) return false;
  struct stat opened;
  struct stat named;
  if (::fstat(fd_, &opened) != 0 || ::lstat(path_.c_str(), &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return false;
  }
  return ::rmdir(path_.c_str()) == 0;
}

}  // namespace trevask
