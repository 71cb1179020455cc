#include <cstdint>
#include <new>
#include <string>

#include "steps/remote.h"

namespace trevask {

int16_t CallerTalk::fail(const std::string& message) {
  reporter_.report_error(message);
  return kCommPortExit;
}

// A line object that cannot be had is the old ring buffer that could not
// be allocated.
std::unique_ptr<Line> CallerTalk::open_line(bool& no_memory) {
  if (lines_ == nullptr || !line_decided_.entry) return nullptr;
  try {
    return lines_->open(*line_decided_.entry,
                        line_decided_.format ? &*line_decided_.format : nullptr);
  } catch (const std::bad_alloc&) {
    no_memory = true;
    return nullptr;
  }
}

int16_t CallerTalk::open_uart() {
  bool no_memory = false;
  std::unique_ptr<Line> line = open_line(no_memory);
  if (no_memory) return fail("ERROR: Insufficient memory (ring buffer)");
  if (!line) return fail(line_decided_.cannot_open);
  line_ = std::move(line);
  comm_mode_ = kUartOpen;
  return 0;
}

// FOSSIL port N is COM N+1; its settings stay as the BBS made them.
int16_t CallerTalk::open_fossil() {
  bool no_memory = false;
  std::unique_ptr<Line> line;
  if (!line_decided_.failure) line = open_line(no_memory);
  if (!line) return fail(line_decided_.cannot_open);
  line_ = std::move(line);
  comm_mode_ = kFossilOpen;
  return 0;
}

int16_t CallerTalk::open_remote_link() {
  if (comm_mode_ == kNoLink) return 0;
  switch (line_decided_.mode) {
    case CallerLine::Mode::none:
      reporter_.report_error(line_decided_.failure->message);
      comm_mode_ = kNoLink;
      return 0;
    case CallerLine::Mode::uart:
      if (line_decided_.failure) return fail(line_decided_.failure->message);
      return open_uart();
    case CallerLine::Mode::fossil:
      return open_fossil();
  }
  return 0;
}

}  // namespace trevask
