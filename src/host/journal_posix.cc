/*
 * Sends messages to the system log as single datagrams over a local socket. write builds the whole
 * datagram first, then connects if no connection is open and sends it; the descriptor is kept in
 * fd_ for the next message, with -1 standing for none. Failures are not reported to the caller:
 * the message is dropped.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "ports/journal.h"

namespace trevask {
namespace {

constexpr int kFacilityUser = 1 << 3;
constexpr int kSeverityError = 3;
constexpr int kSeverityNotice = 5;

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%b %e %H:%M:%S", &local);
  return text;
}

}  // namespace

std::string journal_socket(const char* from_environment) {
  return from_environment != nullptr && *from_environment != '\0' ? from_environment : "/dev/log";
}

std::string syslog_datagram(Journal::Weight weight, std::string_view text, long pid,
                            std::string_view stamp) {
  const int severity = weight == Journal::Weight::error ? kSeverityError : kSeverityNotice;
  // Facility and severity share one number: 8 | 3 gives "<11>" for an error, 8 | 5 gives "<13>"
  // for a notice.
  std::string datagram = "<" + std::to_string(kFacilityUser | severity) + ">";
  datagram += stamp;
  datagram += " trevask[" + std::to_string(pid) + "]: ";
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // A line break in the text becomes a space, so one message stays one line; bytes from 0x80 up
    // pass, which keeps UTF-8 whole.
    datagram += byte < 0x20 || byte == 0x7F ? ' ' : ch;
  }
  return datagram;
}

SyslogJournal::SyslogJournal(std::string socket_path) : socket_path_(std::move(socket_path)) {}

SyslogJournal::~SyslogJournal() {
  if (fd_ >= 0) ::close(fd_);
}

bool SyslogJournal::connect_socket() {
  if (fd_ >= 0) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, as the closing NUL copied below needs the last
  // byte.
  if (socket_path_.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void SyslogJournal::write(Weight weight, std::string_view text) {
  const std::string datagram =
      syslog_datagram(weight, text, static_cast<long>(::getpid()), timestamp());
  // One try, and one more on a fresh connection when the journal was
  // restarted since: a full or missing journal never holds the run up.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!connect_socket()) return;
    if (::send(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return;
    // Only a lost peer is worth a new connection; with a full queue MSG_DONTWAIT makes send fail,
    // and we give up here.
    if (errno != ECONNREFUSED && errno != ENOTCONN) return;
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace trevask
