#include "steps/remote.h"

#include <string>

#include "ports/clock.h"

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

}  // namespace

// The whole text must fit with a byte to spare.
int16_t CallerTalk::send_uart(std::string_view text) {
  Line& line = *line_;
  if (!line.carrier()) return 0;
  const int length = static_cast<int>(text.size());
  for (int waits = 0; line.transmit_free() <= length; ++waits) {
    if (waits == kRoomWaits) return -1;
    clock_.delay(kRoomWaitMs);
  }
  write_block(line, text);
  line.purge_input();
  return 0;
}

// Room for one character is enough; what the line does not take is not sent.
int16_t CallerTalk::send_fossil(std::string_view text) {
  Line& line = *line_;
  if (!line.carrier()) return 0;
  for (int waits = 0; line.transmit_free() == 0; ++waits) {
    if (waits == kRoomWaits) return -1;
    clock_.delay(kRoomWaitMs);
  }
  line.write(text);
  line.purge_input();
  return 0;
}

int16_t CallerTalk::remote_send(std::string_view text) {
  const uint8_t mode = comm_mode_;
  if (mode == kNoLink) return 0;
  progress_.caller_told(text);
  if (!line_) return 0;
  if (mode == kUartOpen) return send_uart(text);
  if (mode == kFossilOpen) return send_fossil(text);
  return 0;
}

void CallerTalk::send_prompt(std::string_view prompt) {
  if (prompt.empty() || prompt.front() != '%') {
    remote_send(prompt);
    return;
  }
  DosFile file = fs_.open(prompt.substr(1), Access::read, Share::deny_write);
  if (!file.is_open()) {
    reporter_.report_error("ERROR: Can't open prompt text file",
                           "prompt file " + fs_.why_not_opened(prompt.substr(1), Access::read));
    return;
  }
  // Pieces of at most 126 characters, each sent as soon as it is read.
  std::string piece;
  while (file.read_text(piece, 127)) remote_send(piece);
  file.close();
}

}  // namespace trevask
