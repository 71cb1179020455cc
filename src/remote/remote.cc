#include "remote/remote.h"

#include <string>

#include "session/session.h"

namespace trevask {

int16_t remote_send(Session& session, std::string_view text) {
  if (session.config.comm_mode == 0) return 0;
  if (session.online_window != 0) session.kit.print(session.online_window, text);
  // No serial line is driven yet: with the link asked for but not open
  // (comm_mode 1) the caller's text is only shown locally.
  return 0;
}

void send_prompt(Session& session, std::string_view prompt) {
  if (prompt.empty() || prompt.front() != '%') {
    remote_send(session, prompt);
    return;
  }
  DosFile file = session.fs.open(prompt.substr(1), Access::read, Share::deny_write);
  if (!file.is_open()) {
    report_error(session, "ERROR: Can't open prompt text file");
    return;
  }
  // Pieces of at most 126 characters, each sent as soon as it is read.
  std::string piece;
  while (file.read_text(piece, 127)) remote_send(session, piece);
  file.close();
}

}  // namespace trevask
