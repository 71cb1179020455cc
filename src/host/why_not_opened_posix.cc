/*
 * Finds the words for an open that has already failed by testing the host file afresh. The tests
 * run from drive mapping through existence and file type to permissions, and the first that fails
 * gives the answer. When all of them pass, another process holding the file is named as the cause.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/dos_text.h"
#include "host/dos_fs_posix.h"

namespace trevask {
namespace {

std::string reason(const std::string& host, int error) {
  return host + ": " + std::strerror(error);
}

// The drive letter a DOS path names (the current drive's when it names none).
char drive_of(std::string_view dos_path, char current) {
  return dos_path.size() >= 2 && dos_path[1] == ':' ? dos_upper(dos_path[0]) : current;
}

// "/d/x" gives "/d"; "/x" gives "/", since cutting at slash 0 would leave an empty string.
std::string parent_of(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : host.substr(0, slash);
}

}  // namespace

std::string HostDosFs::explain_failed_open(std::string_view dos_path, Access access,
                                           bool create) const {
  const std::optional<std::string> host = host_path(dos_path);
  if (!host) {
    const char drive = drive_of(dos_path, current_drive());
    return std::string(dos_path) + ": drive " + drive + ": is not mapped (TREVASK_DRIVE_" + drive +
           " is not set)";
  }
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) {
    // Copied at once, because the later stat and faccessat calls overwrite errno.
    const int error = errno;
    if (error != ENOENT || !create) return reason(*host, error);
    // A file to be made: its directory must be there and take new names.
    const std::string dir = parent_of(*host);
    if (::stat(dir.c_str(), &st) != 0) return reason(dir, errno);
    if (!S_ISDIR(st.st_mode)) return reason(dir, ENOTDIR);
    // A new name needs both write and search permission on the directory. AT_EACCESS tests the
    // effective user, as open does, where plain access tests the real one.
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return reason(dir, errno);
    return reason(*host, error);
  }
  if (S_ISDIR(st.st_mode)) return reason(*host, EISDIR);
  if (!S_ISREG(st.st_mode)) return *host + ": not a plain file";
  const int mode = access == Access::read         ? R_OK
                   : access == Access::read_write ? R_OK | W_OK
                                                  : W_OK;
  if (::faccessat(AT_FDCWD, host->c_str(), mode, AT_EACCESS) != 0) return reason(*host, errno);
  return *host + ": in use by another process, which holds it against this open";
}

}  // namespace trevask
