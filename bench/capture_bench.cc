// How fast a child's terminal output is drawn through the capture, against
// the same child writing to /dev/null, and what each redraw sends to the
// terminal.
//
// Usage: capture_bench [megabytes]   (default 20)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ports/process.h"
#include "support/fake_clock.h"
#include "ui/terminal_display.h"
#include "ui/window_kit.h"
#include "ui/windows.h"

namespace trevask {
namespace {

// The local terminal, as the program draws on it, with /dev/null behind it.
class NullTerminal : public TerminalOutput {
 public:
  NullTerminal() : fd_(open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~NullTerminal() override { close(fd_); }
  void write(std::string_view bytes) override {
    if (::write(fd_, bytes.data(), bytes.size()) < 0) std::perror("write");
    sent += bytes.size();
  }
  int rows() const override { return Framebuffer::kRows; }
  int columns() const override { return Framebuffer::kCols; }
  bool utf8() const override { return true; }

  size_t sent = 0;

 private:
  int fd_;
};

// The program's terminal display, noting what each redraw sends.
class MeasuredDisplay : public Display {
 public:
  void clear() override { display_.clear(); }
  void show(const Framebuffer& frame) override {
    const size_t before = terminal_.sent;
    display_.show(frame);
    per_show.push_back(terminal_.sent - before);
  }
  void bell() override { display_.bell(); }

  std::vector<size_t> per_show;

 private:
  NullTerminal terminal_;
  TerminalDisplay display_{terminal_};
};

// Counts and drops: the cost of the terminal pair and the pump alone.
class CountingSink : public ConsoleSink {
 public:
  void child_output(std::string_view bytes) override { bytes_ += bytes.size(); }
  void idle() override { ++idles_; }
  long long bytes_ = 0;
  long long idles_ = 0;
};

double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of a few runs, so that a stray scheduling hiccup does not count.
double best_of(int runs, const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, seconds_of(run));
  return best;
}

// One child, three ways: output thrown away, passed through the terminal
// pair to a sink that only counts, and drawn into the archiver window.
int measure(const char* name, const std::string& script) {
  const std::vector<std::string> args = {"-c", script};
  HostProcesses processes;
  constexpr int kRuns = 5;

  CountingSink probe;
  if (processes.spawn("sh", args, &probe) != 0) {
    std::fprintf(stderr, "the child failed to run: %s\n", script.c_str());
    return 1;
  }
  const double mb = probe.bytes_ / 1e6;

  const double direct = best_of(kRuns, [&] { processes.spawn("sh", args, nullptr); });
  long long idles = 0;
  const double pumped = best_of(kRuns, [&] {
    CountingSink sink;
    processes.spawn("sh", args, &sink);
    idles = sink.idles_;
  });

  std::vector<size_t> per_show;
  const double drawn = best_of(kRuns, [&] {
    testing::FakeClock clock;
    MeasuredDisplay terminal;
    WindowKit kit(clock, &terminal);
    kit.start();
    open_window(kit, WindowId::processing, 1);
    open_window(kit, WindowId::online_user, 1);
    const int window = open_window(kit, WindowId::archiver, 1);
    set_window_title(kit, window, WindowId::archiver, " BBS Advertisment Insertion ");
    terminal.per_show.clear();
    run_captured(kit, [&](ConsoleSink* console) { return processes.spawn("sh", args, console); });
    per_show = terminal.per_show;
  });

  std::printf("%s: %.1f MB of child output (best of %d runs each)\n", name, mb, kRuns);
  std::printf("  %-42s %7.3f s  %7.1f MB/s\n", "child writing to /dev/null:", direct, mb / direct);
  std::printf("  %-42s %7.3f s  %7.1f MB/s  (%.2fx, %lld redraw calls)\n",
              "through the terminal pair, counted only:", pumped, mb / pumped, pumped / direct,
              idles);
  std::printf("  %-42s %7.3f s  %7.1f MB/s  (%.2fx)\n",
              "captured into the archiver window, drawn:", drawn, mb / drawn, drawn / direct);

  size_t total = 0;
  size_t largest = 0;
  size_t changed = 0;
  for (size_t bytes : per_show) {
    total += bytes;
    largest = std::max(largest, bytes);
    if (bytes > 0) ++changed;
  }
  std::printf("  frames shown during the capture: %zu (%zu with changes)\n", per_show.size(),
              changed);
  if (changed > 0) {
    std::printf("  bytes to the terminal: %zu in all, %.0f per changed frame, %zu at most\n", total,
                static_cast<double>(total) / changed, largest);
  }
  return 0;
}

int bench(int megabytes) {
  // Lines as an archiver's progress display writes them, about 42 bytes each:
  // consecutive lines differ in a few digits.
  const long long lines = megabytes * 1000000LL / 42;
  int failed = measure("archiver-like lines",
                       "seq -f 'Adding: WORK2/FILE%.0f.DAT   deflated' 1 " + std::to_string(lines));
  // A hex dump of random bytes: every line differs everywhere, the worst case
  // for the redraw.
  failed |=
      measure("hex dump of random data", "head -c " + std::to_string(megabytes * 1000000LL / 3) +
                                             " /dev/urandom | od -An -tx1 -v");
  return failed;
}

}  // namespace
}  // namespace trevask

int main(int argc, char** argv) {
  const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  return trevask::bench(megabytes);
}
