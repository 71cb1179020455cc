#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "ports/lock_file.h"

namespace trevask {
namespace {

// A lock file that vanishes between our creation attempt and our look at it
// was just released: we try again at once, a bounded number of times, and
// only then count it as held for this poll.
constexpr int kVanishedRetries = 64;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

LockFile::LockFile(LockFile&& other) noexcept
    : fd_(other.fd_),
      flocked_(other.flocked_),
      path_(std::move(other.path_)),
      hold_(std::move(other.hold_)) {
  other.fd_ = -1;
}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    flocked_ = other.flocked_;
    path_ = std::move(other.path_);
    hold_ = std::move(other.hold_);
    other.fd_ = -1;
  }
  return *this;
}

void LockFile::release() {
  hold_.reset();
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

void LockFile::adopt(std::unique_ptr<LockHold> hold) {
  release();
  hold_ = std::move(hold);
}

LockTake LockFile::take(const std::string& host_path, unsigned mode, LockFile& lock) {
  const char* path = host_path.c_str();
  for (int attempt = 0; attempt < kVanishedRetries; ++attempt) {
    // Never through a link: a planted link is a name that is taken, nothing
    // we create, empty or delete through.
    bool created = true;
    int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                    static_cast<mode_t>(mode));
    if (fd < 0) {
      if (errno == EINTR) continue;
      // Only a name that exists means "wait"; any other failure is a lock
      // file that cannot be made here at all.
      if (errno != EEXIST) return LockTake::cannot_create;
      created = false;
      fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd < 0) {
        if (errno == ENOENT || errno == EINTR) continue;  // released meanwhile
        return LockTake::held;                            // a link, or a file we may not read
      }
    }
    if (created) ::fchmod(fd, static_cast<mode_t>(mode));

    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      // A directory or a device of that name is a taken lock that never
      // comes free, not something to take over.
      ::close(fd);
      return LockTake::held;
    }
    switch (claim(fd, host_path, lock, created)) {
      case Claim::taken:
        return LockTake::taken;
      case Claim::busy:
        return LockTake::held;
      case Claim::renamed:
        break;
    }
  }
  return LockTake::held;
}

LockFile::Claim LockFile::claim(int fd, const std::string& host_path, LockFile& lock,
                                bool created) {
  // A live holder keeps its flock: we wait. Having the flock means that no
  // live node holds this file, even one we created ourselves a moment ago
  // (a waiter may have taken it over before our flock; it is then its).
  int result;
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  // Where the host cannot flock at all, the file's existence is the lock,
  // as it always was: the one we made is ours, any other is held.
  const bool cannot_flock = result != 0 && errno != EWOULDBLOCK;
  struct stat opened;
  if ((result != 0 && !(cannot_flock && created)) || ::fstat(fd, &opened) != 0) {
    ::close(fd);
    return Claim::busy;
  }
  // The flock only counts while the file still bears the name: a holder
  // deletes it before dropping its flock, so a file we got the flock on
  // after its release no longer does, and a newer lock may stand there.
  struct stat named;
  if (::lstat(host_path.c_str(), &named) != 0 || !same_file(opened, named)) {
    ::close(fd);
    return Claim::renamed;
  }
  lock.release();
  lock.fd_ = fd;
  lock.flocked_ = result == 0;
  lock.path_ = host_path;
  return Claim::taken;
}

}  // namespace trevask
