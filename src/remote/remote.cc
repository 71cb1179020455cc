#include "remote/remote.h"

#include <string>

#include "session/session.h"

namespace trevask {
namespace {

constexpr int kRoomWaitMs = 200;
constexpr int kRoomWaits = 10;

// The kit's write block: all of `text` or, when it does not fit, nothing.
int write_block(Line& line, std::string_view text) {
  if (static_cast<int>(text.size()) > line.transmit_free()) return -1;
  line.write(text);
  return line.transmit_free();
}

// The whole text must fit with a byte to spare.
int16_t send_uart(Session& session, Line& line, std::string_view text) {
  if (!line.carrier()) return 0;
  const int length = static_cast<int>(text.size());
  for (int waits = 0; line.transmit_free() <= length; ++waits) {
    if (waits == kRoomWaits) return -1;
    session.kit.delay(kRoomWaitMs);
  }
  write_block(line, text);
  line.purge_input();
  return 0;
}

// Room for one character is enough; what the line does not take is not sent.
int16_t send_fossil(Session& session, Line& line, std::string_view text) {
  if (!line.carrier()) return 0;
  for (int waits = 0; line.transmit_free() == 0; ++waits) {
    if (waits == kRoomWaits) return -1;
    session.kit.delay(kRoomWaitMs);
  }
  line.write(text);
  line.purge_input();
  return 0;
}

}  // namespace

int16_t remote_send(Session& session, std::string_view text) {
  const uint8_t mode = session.comm_mode;
  if (mode == kNoLink) return 0;
  if (session.online_window != 0) session.kit.print(session.online_window, text);
  if (!session.line) return 0;
  if (mode == kUartOpen) return send_uart(session, *session.line, text);
  if (mode == kFossilOpen) return send_fossil(session, *session.line, text);
  return 0;
}

void send_prompt(Session& session, std::string_view prompt) {
  if (prompt.empty() || prompt.front() != '%') {
    remote_send(session, prompt);
    return;
  }
  DosFile file = session.fs.open(prompt.substr(1), Access::read, Share::deny_write);
  if (!file.is_open()) {
    report_error(session, "ERROR: Can't open prompt text file",
                 "prompt file " + session.fs.why_not_opened(prompt.substr(1), Access::read));
    return;
  }
  // Pieces of at most 126 characters, each sent as soon as it is read.
  std::string piece;
  while (file.read_text(piece, 127)) remote_send(session, piece);
  file.close();
}

}  // namespace trevask
