// A caller's line for unit tests: what was sent, how much room the line
// has, and a caller who reads at a steady pace as the fake clock goes on.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/line.h"
#include "support/fake_clock.h"

namespace trevask::testing {

struct FakeLineState {
  explicit FakeLineState(FakeClock& clock_in) : clock(clock_in) {}

  FakeClock& clock;
  bool carrier = true;
  int capacity = kTransmitBufferSize;  // what the line can hold at most
  long long read_per_ms = 1000;        // how fast the caller takes bytes; 0: not at all
  std::vector<std::string> writes;     // each write as the line took it
  int purges = 0;
  bool closed = false;

  std::string received() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
  // Bytes not yet read by the caller, as of the clock's time.
  int queued() {
    const long long read = (clock.elapsed_ms - last_ms) * read_per_ms;
    queued_ = static_cast<int>(std::max<long long>(0, queued_ - read));
    last_ms = clock.elapsed_ms;
    return queued_;
  }
  void add(int bytes) {
    queued();
    queued_ += bytes;
  }

 private:
  int queued_ = 0;
  long long last_ms = 0;
};

class FakeLine : public Line {
 public:
  explicit FakeLine(FakeLineState& state) : state_(state) {}
  bool carrier() override { return state_.carrier; }
  int transmit_free() override { return std::max(0, state_.capacity - state_.queued()); }
  bool transmit_empty() override { return state_.queued() == 0; }
  std::size_t write(std::string_view bytes) override {
    const std::size_t taken = std::min(bytes.size(), static_cast<std::size_t>(transmit_free()));
    state_.writes.emplace_back(bytes.substr(0, taken));
    state_.add(static_cast<int>(taken));
    return taken;
  }
  void purge_input() override { ++state_.purges; }
  void close() override { state_.closed = true; }

 private:
  FakeLineState& state_;
};

// Opens fake lines over one state, and notes what it was asked for.
class FakeLineOpener : public LineOpener {
 public:
  explicit FakeLineOpener(FakeLineState& state) : state_(state) {}
  std::unique_ptr<Line> open(const LineEntry& entry, const LineFormat* format) override {
    opened_entry = entry;
    opened_format = format ? std::optional<LineFormat>(*format) : std::nullopt;
    if (refuse) return nullptr;
    return std::make_unique<FakeLine>(state_);
  }

  bool refuse = false;
  std::optional<LineEntry> opened_entry;
  std::optional<LineFormat> opened_format;

 private:
  FakeLineState& state_;
};

}  // namespace trevask::testing
