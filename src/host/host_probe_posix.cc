// The host's answers for the setup check: looks only, nothing made or changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/host_probe_posix.h"

namespace trevask {

PathState PosixProbe::state(const std::string& path) const {
  PathState result;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    result.error = errno;
    return result;
  }
  result.directory = S_ISDIR(info.st_mode);
  result.regular = S_ISREG(info.st_mode);
  result.others_write = (info.st_mode & S_IWOTH) != 0;
  return result;
}

int PosixProbe::access(const std::string& path, int mode) const {
  const int asked = ((mode & kMayRead) != 0 ? R_OK : 0) | ((mode & kMayWrite) != 0 ? W_OK : 0) |
                    ((mode & kMayRun) != 0 ? X_OK : 0);
  return ::faccessat(AT_FDCWD, path.c_str(), asked, AT_EACCESS) == 0 ? 0 : errno;
}

int PosixProbe::open_terminal(const std::string& path) const {
  // Non-blocking, so that a line that waits for its carrier does not hold
  // the check up.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const bool terminal = ::isatty(fd) != 0;
  ::close(fd);
  return terminal ? 0 : ENOTTY;
}

std::optional<UnsafeDir> PosixProbe::rename_risk(const std::string& dir) const {
  return probe_rename_safety(dir);
}

}  // namespace trevask
