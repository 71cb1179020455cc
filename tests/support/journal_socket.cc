/*
 * Binds a Unix datagram socket at a given path and hands over the syslog-style lines sent to it.
 * Datagrams wait in the kernel until take() drains them.
 */
#include "support/journal_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <stdexcept>

namespace trevask::testing {

JournalSocket::JournalSocket(std::string path) : path_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An equal length is refused too, since the terminating zero must also fit.
  if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind " + path_);
  }
}

JournalSocket::~JournalSocket() {
  if (fd_ >= 0) ::close(fd_);
  ::unlink(path_.c_str());
}

std::vector<JournalLine> JournalSocket::take() {
  // For example, "<11>Jul  4 14:03:22 name: text" splits into 11, "name" and "text".
  static const std::regex form(R"(<(\d+)>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d ([^ :]+): (.*))");
  std::vector<JournalLine> lines;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    // With MSG_DONTWAIT an empty queue gives -1, which ends the loop; an empty datagram gives 0
    // and is kept.
    if (got < 0) break;
    const std::string datagram(buffer, static_cast<std::size_t>(got));
    std::smatch parts;
    if (std::regex_match(datagram, parts, form)) {
      lines.push_back({std::stoi(parts[1]), parts[2], parts[3]});
    } else {
      // A datagram of another form is kept whole under -1, so a test can see it.
      lines.push_back({-1, "", datagram});
    }
  }
  return lines;
}

}  // namespace trevask::testing
