// A stand-in for the host's syslog socket: a datagram socket of the test's
// own, to which a run is pointed through TREVASK_JOURNAL, and the lines it
// was sent.
#pragma once

#include <string>
#include <vector>

namespace trevask::testing {

struct JournalLine {
  int priority = -1;  // facility * 8 + severity
  std::string ident;  // "trevask[1234]" as sent
  std::string text;   // after "ident: "
};

class JournalSocket {
 public:
  // Bound at `path` (removed again when destroyed).
  explicit JournalSocket(std::string path);
  ~JournalSocket();
  JournalSocket(const JournalSocket&) = delete;
  JournalSocket& operator=(const JournalSocket&) = delete;

  const std::string& path() const { return path_; }
  // Everything received so far, in order, split into its parts; a
  // datagram not in the form "<n>Mmm dd hh:mm:ss ident: text" has priority -1
  // and the whole datagram as its text.
  std::vector<JournalLine> take();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace trevask::testing
