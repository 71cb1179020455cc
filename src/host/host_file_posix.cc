#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/dos_fs_posix.h"
#include "ports/host_file.h"

namespace trevask::host {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool read_all(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Rewrite rewrite_file(const std::string& path,
                     const std::function<std::string(const std::string&)>& edit) {
  // O_NOFOLLOW: a link planted in the file's place is not followed;
  // O_NONBLOCK: a FIFO there cannot hold the node up.
  Fd in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Rewrite::not_rewritten;
  }
  std::string text;
  if (!read_all(in.get(), text)) return Rewrite::not_rewritten;
  const std::string edited = edit(text);
  if (edited == text) return Rewrite::unchanged;

  // mkstemp creates the new file exclusively: never an existing name, never
  // through a link.
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  Fd out(::mkostemp(name.data(), O_CLOEXEC));
  if (out.get() < 0) return Rewrite::not_rewritten;
  temp = name.data();
  const bool written = write_all(out.get(), edited) &&
                       ::fchmod(out.get(), st.st_mode & 0777) == 0 && ::fsync(out.get()) == 0 &&
                       ::close(out.release()) == 0;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return Rewrite::not_rewritten;
  }
  return Rewrite::rewritten;
}

}  // namespace trevask::host

namespace trevask {

host::Rewrite HostDosFs::rewrite_file(std::string_view dos_path,
                                      const std::function<std::string(const std::string&)>& edit) {
  // As written: the program that wrote the file was given that very name.
  const std::optional<std::string> path = drives_.as_written(dos_path);
  if (!path) return host::Rewrite::not_rewritten;
  return host::rewrite_file(*path, edit);
}

}  // namespace trevask
