// The system journal: each error, with what the sysop needs to mend it, and
// one line per session, kept where the host keeps its own messages. It
// outlives the shared log file: a log that cannot be written still leaves
// its message here.
#pragma once

#include <string>
#include <string_view>

namespace trevask {

class Journal {
 public:
  enum class Weight { error, notice };
  virtual ~Journal() = default;
  // One line; its sender (ident and process) is added by the journal.
  virtual void write(Weight weight, std::string_view text) = 0;
};

// The host's syslog socket (journald and rsyslog both read /dev/log), ident
// "trevask", facility user. A socket that is not there, or that does not
// take the line, loses it without a word: the journal is never a reason
// for a run to fail.
class SyslogJournal : public Journal {
 public:
  explicit SyslogJournal(std::string socket_path);
  ~SyslogJournal() override;
  SyslogJournal(const SyslogJournal&) = delete;
  SyslogJournal& operator=(const SyslogJournal&) = delete;
  void write(Weight weight, std::string_view text) override;

 private:
  bool connect_socket();
  std::string socket_path_;
  int fd_ = -1;
};

// The socket the journal is sent to: TREVASK_JOURNAL when set (a test's own
// socket, a container's), else /dev/log.
std::string journal_socket(const char* from_environment);

// One syslog datagram: "<priority>Mmm dd hh:mm:ss trevask[pid]: text",
// with line ends and other control bytes in the text shown as blanks.
std::string syslog_datagram(Journal::Weight weight, std::string_view text, long pid,
                            std::string_view stamp);

}  // namespace trevask
