#include "host/line_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/serial_settings_posix.h"

namespace trevask {
namespace {

using line_posix::SerialSettings;

enum class FdType { terminal, socket, pipe, other };

FdType type_of(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return FdType::other;
  if (S_ISSOCK(st.st_mode)) return FdType::socket;
  if (S_ISFIFO(st.st_mode)) return FdType::pipe;
  if (isatty(fd)) return FdType::terminal;
  return FdType::other;
}

bool writable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The line's two sides: where bytes go out and where the caller's typing
// comes in (the same descriptor but for standard input/output).
struct Ends {
  int out = -1;
  int in = -1;
  FdType out_type = FdType::other;
  FdType in_type = FdType::other;
  bool owned = false;  // opened here, so non-blocking already and closed here
  int tuned = -1;      // the terminal whose settings are put back on close
};

class HostLine : public Line {
 public:
  HostLine(Ends ends, std::unique_ptr<SerialSettings> settings)
      : ends_(ends), settings_(std::move(settings)) {}
  ~HostLine() override { close(); }

  bool carrier() override {
    pump();
    if (gone_) return false;
    int modem = 0;
    if (ends_.out_type == FdType::terminal && ioctl(ends_.out, TIOCMGET, &modem) == 0) {
      return (modem & TIOCM_CD) != 0;
    }
    // No modem lines: the caller is there while the other end is open.
    pollfd fd = {ends_.out, static_cast<short>(POLLOUT | POLLRDHUP), 0};
    if (poll(&fd, 1, 0) < 0) return true;
    short lost = POLLHUP | POLLERR | POLLNVAL;
    if (ends_.out_type == FdType::socket) lost |= POLLRDHUP;
    if (fd.revents & lost) gone_ = true;
    return !gone_;
  }

  int transmit_free() override {
    pump();
    return std::max(0, kTransmitBufferSize - held());
  }

  bool transmit_empty() override {
    pump();
    return held() == 0;
  }

  std::size_t write(std::string_view bytes) override {
    pump();
    const std::size_t room = static_cast<std::size_t>(std::max(0, kTransmitBufferSize - held()));
    const std::size_t taken = std::min(room, bytes.size());
    pending_.append(bytes.substr(0, taken));
    pump();
    return taken;
  }

  void purge_input() override {
    if (ends_.in < 0) return;
    if (ends_.in_type == FdType::terminal) {
      tcflush(ends_.in, TCIFLUSH);
      return;
    }
    if (ends_.in_type != FdType::socket && ends_.in_type != FdType::pipe) return;
    char sink[512];
    for (int round = 0; round < 64; ++round) {
      int ready = 0;
      if (ends_.in_type == FdType::pipe && (ioctl(ends_.in, FIONREAD, &ready) != 0 || ready <= 0)) {
        return;
      }
      // A pipe gives no more than it holds, so this read cannot wait.
      const std::size_t want = ends_.in_type == FdType::pipe
                                   ? std::min(sizeof sink, static_cast<std::size_t>(ready))
                                   : sizeof sink;
      const ssize_t got = ends_.in_type == FdType::socket ? recv(ends_.in, sink, want, MSG_DONTWAIT)
                                                          : read(ends_.in, sink, want);
      if (got <= 0) return;
    }
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    if (settings_) settings_->restore(ends_.tuned);
    if (ends_.owned) ::close(ends_.out);
  }

 private:
  // Bytes still on their way: what the kernel holds and what it has not
  // taken yet.
  int held() {
    int queued = 0;
    const unsigned long request = ends_.out_type == FdType::pipe ? FIONREAD : TIOCOUTQ;
    if (ends_.out_type == FdType::other || ioctl(ends_.out, request, &queued) != 0) queued = 0;
    return std::max(0, queued) + static_cast<int>(pending_.size());
  }

  // Hands the kernel what it takes now, without waiting.
  void pump() {
    while (!pending_.empty() && !gone_ && !closed_) {
      const ssize_t put = put_now(pending_.data(), pending_.size());
      if (put > 0) {
        pending_.erase(0, static_cast<std::size_t>(put));
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        gone_ = true;  // EPIPE, EIO, ECONNRESET: the caller has hung up
        pending_.clear();
      }
      return;
    }
  }

  ssize_t put_now(const char* data, std::size_t size) {
    if (ends_.out_type == FdType::socket) {
      return send(ends_.out, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    if (ends_.owned) return ::write(ends_.out, data, size);
    // A handed-down terminal or pipe: its file status is shared with the
    // BBS and the driver, so it is non-blocking only for this one write, and
    // a pipe without a reader must not end the program.
    const int flags = fcntl(ends_.out, F_GETFL);
    if (flags < 0) return -1;
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    if (!(flags & O_NONBLOCK)) fcntl(ends_.out, F_SETFL, flags | O_NONBLOCK);
    const ssize_t put = ::write(ends_.out, data, size);
    const int saved_errno = errno;
    if (!(flags & O_NONBLOCK)) fcntl(ends_.out, F_SETFL, flags);
    if (put < 0 && saved_errno == EPIPE) {
      const timespec now{0, 0};
      sigtimedwait(&pipe_signal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = saved_errno;
    return put;
  }

  Ends ends_;
  std::unique_ptr<SerialSettings> settings_;
  std::string pending_;
  bool gone_ = false;
  bool closed_ = false;
};

std::unique_ptr<Line> open_device(const std::string& path, const LineFormat* format) {
  // Non-blocking, so that neither a missing carrier nor a full queue can
  // hold the program; not our controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd)) {
    ::close(fd);
    return nullptr;
  }
  auto settings = std::make_unique<SerialSettings>();
  const bool set = settings->save(fd) && (format != nullptr ? settings->apply(fd, *format)
                                                            : settings->apply_raw_bytes(fd));
  if (!set) {
    settings->restore(fd);
    ::close(fd);
    return nullptr;
  }
  Ends ends{fd, fd, FdType::terminal, FdType::terminal, true, fd};
  return std::make_unique<HostLine>(ends, std::move(settings));
}

bool same_file(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_file(int fd, int other) {
  struct stat a {
  }, b{};
  return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && same_file(a, b);
}

}  // namespace

bool reaches_caller(int fd, const std::optional<LineEntry>& line) {
  return line && is_caller_line(fd, *line);
}

bool reaches_caller(StandardStream stream, const std::optional<LineEntry>& line) {
  return reaches_caller(stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO, line);
}

bool is_caller_line(int fd, const LineEntry& entry) {
  struct stat st {};
  switch (entry.kind) {
    case LineEntry::Kind::stdio:
      return same_file(fd, STDOUT_FILENO) || same_file(fd, STDIN_FILENO);
    case LineEntry::Kind::descriptor:
      return same_file(fd, entry.fd);
    case LineEntry::Kind::device: {
      struct stat own {};
      return stat(entry.device.c_str(), &st) == 0 && fstat(fd, &own) == 0 && same_file(st, own);
    }
  }
  return false;
}

std::unique_ptr<Line> open_host_line(const LineEntry& entry, const LineFormat* format) {
  Ends ends;
  switch (entry.kind) {
    case LineEntry::Kind::device:
      return open_device(entry.device, format);
    case LineEntry::Kind::descriptor:
      ends.out = ends.in = entry.fd;
      break;
    case LineEntry::Kind::stdio:
      ends.out = STDOUT_FILENO;
      ends.in = STDIN_FILENO;
      break;
  }
  if (ends.out < 0 || !writable(ends.out)) return nullptr;
  ends.out_type = type_of(ends.out);
  if (fcntl(ends.in, F_GETFD) < 0) ends.in = -1;
  if (ends.in >= 0) ends.in_type = type_of(ends.in);
  // A handed-down line keeps the format the BBS gave it. A terminal (the
  // pseudo-terminal a BBS runs its doors on) is only made to carry raw bytes
  // until Trevask ends: left as it is, it would echo the caller's bytes back
  // and take a caller's Ctrl-C for an interrupt.
  std::unique_ptr<SerialSettings> settings;
  const int terminal = ends.in_type == FdType::terminal    ? ends.in
                       : ends.out_type == FdType::terminal ? ends.out
                                                           : -1;
  if (terminal >= 0) {
    settings = std::make_unique<SerialSettings>();
    if (settings->save(terminal) && settings->apply_raw_bytes(terminal)) {
      ends.tuned = terminal;
    } else {
      settings.reset();
    }
  }
  return std::make_unique<HostLine>(ends, std::move(settings));
}

HostLineOpener::HostLineOpener(std::vector<int> handed_down)
    : handed_down_(std::move(handed_down)) {}

std::unique_ptr<Line> HostLineOpener::open(const LineEntry& entry, const LineFormat* format) {
  if (entry.kind == LineEntry::Kind::descriptor && entry.fd > STDERR_FILENO &&
      !std::binary_search(handed_down_.begin(), handed_down_.end(), entry.fd)) {
    return nullptr;
  }
  return open_host_line(entry, format);
}

}  // namespace trevask
