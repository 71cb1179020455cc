// The capture of a child's terminal output: any bytes, arriving in pieces
// of any size, drawn into a window of any size.
#include "fuzz_files.h"
#include "ui/window_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trevask;
  if (size < 3) return 0;
  fuzz::NoWaitClock clock;
  WindowKit kit(clock, nullptr);
  kit.start();
  // The first bytes choose the window and the size of the pieces.
  const int bottom = 2 + data[0] % 23;
  const int right = 2 + data[1] % 78;
  const size_t piece = 1 + data[2] % 64;
  kit.open({0, 0, bottom, right}, 0x07, 0x07);
  data += 3;
  size -= 3;
  {
    auto sink = kit.start_capture();
    for (size_t at = 0; at < size; at += piece) {
      sink->child_output(
          std::string_view(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at)));
    }
    sink->idle();
  }
  return 0;
}
