// A child's terminal output captured into the archiver window and drawn on a
// terminal (here /dev/null), against a bare pseudo-terminal reader: forkpty
// and a read loop with a buffer of the same size, throwing the bytes away.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ports/process.h"
#include "speed/rows.h"
#include "speed/sandbox.h"
#include "support/fake_clock.h"
#include "ui/terminal_display.h"
#include "ui/window_kit.h"
#include "ui/windows.h"

namespace trevask::bench {
namespace {

// A terminal of the framebuffer's own size that takes UTF-8. Each write is a real system call, so
// the drawing side pays for its calls though the bytes go nowhere. The descriptor belongs to the
// object and is closed with it.
class NullTerminal : public TerminalOutput {
 public:
  NullTerminal() : fd_(open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~NullTerminal() override { close(fd_); }
  void write(std::string_view bytes) override {
    if (::write(fd_, bytes.data(), bytes.size()) < 0) fail("cannot write /dev/null");
  }
  int rows() const override { return Framebuffer::kRows; }
  int columns() const override { return Framebuffer::kCols; }
  bool utf8() const override { return true; }

 private:
  int fd_;
};

class CountingSink : public ConsoleSink {
 public:
  void child_output(std::string_view bytes) override { bytes_ += bytes.size(); }
  long long bytes_ = 0;
};

// Runs argv on a new pseudo-terminal, discards its output and returns the seconds from before the
// fork until the child is reaped.
double bare_reader(const std::vector<std::string>& argv) {
  // execvp wants pointers to writable characters, so the words are copied. The copies must stay
  // unchanged from here on, as args points into them.
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  // execvp finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  const double start = seconds_now();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) fail("forkpty failed");
  if (pid == 0) {
    execvp(args[0], args.data());
    // Reached only if execvp failed; the 127 fails the parent's status check.
    _exit(127);
  }
  static char buffer[65536];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) continue;
    // A read interrupted by a signal is repeated, not taken for the end of the output.
    if (got < 0 && errno == EINTR) continue;
    break;  // EIO: the child's side is closed
  }
  // Closed before the wait, so that a child still writing cannot block on a full terminal while
  // waitpid waits for it.
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the bare reader's child failed");
  return seconds_now() - start;
}

}  // namespace

Row capture_row(const Sizes& sizes) {
  // Lines as an archiver's progress display writes them, about 42 bytes
  // each: consecutive lines differ in a few digits.
  const long long lines = sizes.capture_megabytes * 1000000LL / 42;
  // With 20 megabytes asked for, seq writes 20000000 / 42 = 476190 lines.
  const std::vector<std::string> args = {
      "-c", "seq -f 'Adding: WORK2/FILE%.0f.DAT   deflated' 1 " + std::to_string(lines)};
  HostProcesses processes;
  // An untimed run that counts the bytes actually delivered; both rates are worked out from this
  // count instead of the size asked for.
  CountingSink probe;
  if (processes.spawn("sh", args, &probe) != 0) fail("the capture's child failed");
  const double megabytes = static_cast<double>(probe.bytes_) / 1e6;

  // The bare reader needs the program name as its first word, while spawn takes it apart from the
  // arguments.
  std::vector<std::string> argv = {"sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  SideBySide t = alternate(
      sizes.capture_runs,
      [&] {
        // Every run gets a fresh kit and display, so nothing drawn earlier carries over.
        testing::FakeClock clock;
        NullTerminal terminal;
        TerminalDisplay display(terminal);
        WindowKit kit(clock, &display);
        kit.start();
        open_window(kit, WindowId::processing, 1);
        open_window(kit, WindowId::online_user, 1);
        const int window = open_window(kit, WindowId::archiver, 1);
        set_window_title(kit, window, WindowId::archiver, " BBS Advertisment Insertion ");
        // The clock starts once the windows are open, leaving their setup out of the time. The
        // capture and the child's start are in it.
        const double start = seconds_now();
        const int code = run_captured(
            kit, [&](ConsoleSink* console) { return processes.spawn("sh", args, console); });
        if (code != 0) fail("the capture's child failed");
        return seconds_now() - start;
      },
      [&] { return bare_reader(argv); });

  Row row;
  char text[96];
  row.measure = "capture of a child's output (" + std::to_string(sizes.capture_megabytes) +
                " MB of archiver lines) vs a bare pty reader";
  std::snprintf(text, sizeof text, "%.1f MB/s", megabytes / t.ours);
  row.ours = text;
  std::snprintf(text, sizeof text, "%.1f MB/s forkpty + read", megabytes / t.reference);
  row.reference = text;
  // The rate is megabytes over seconds, so the ratio of the rates is the times turned over: 0.20 s
  // for the reader and 0.16 s for the capture give 1.25, and anything from 1.0 up meets the goal.
  const double of_rate = t.reference / t.ours;
  row.ratio = times(of_rate) + " of its rate";
  row.goal = ">= 1.00x";
  row.met = of_rate >= 1.0;
  return row;
}

}  // namespace trevask::bench
