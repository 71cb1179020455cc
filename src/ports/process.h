// Child programs: archivers and protocol drivers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.h"
#include "core/line_entry.h"

namespace trevask {

// Receives what a child writes to its terminal (standard output, standard
// error and /dev/tty) while it runs.
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void child_output(std::string_view bytes) = 0;
  // The child has gone quiet for a moment, or has kept writing for a while:
  // a good time to redraw.
  virtual void idle() {}
  // Size of the area the output is drawn into (the child's terminal size).
  virtual int columns() const { return 80; }
  virtual int rows() const { return 25; }
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts `program` (searched on PATH unless it holds a "/") with `args` and
  // waits for it. Its exit code, or -1 when it could not be started. With a
  // console, the child's terminal is a pseudo-terminal whose output goes to
  // it; without one its output is discarded.
  virtual int spawn(const std::string& program, const std::vector<std::string>& args,
                    ConsoleSink* console) = 0;
  // Runs `line` through the command processor: COMSPEC when set, else
  // /bin/sh, given "-c" and the line. The processor's exit code (the
  // command's own), or -1 when it could not be started. A line the shell
  // would run as one program on PATH with fixed words and at most "< file"
  // may be started directly, as the shell would have started it.
  virtual int run_command_line(const std::string& line, ConsoleSink* console) = 0;
  // Starts the protocol driver as spawn() does; when the caller is on our
  // standard input/output, the driver gets that line as its own and only
  // its standard error reaches `console`.
  virtual int spawn_driver(const std::string& program, const std::vector<std::string>& args,
                           ConsoleSink* console) {
    return spawn(program, args, console);
  }
  // Why the last start that gave -1 failed: the system's reason ("No such
  // file or directory"); empty when it is not known.
  virtual std::string start_failure() const { return {}; }
};

class HostProcesses : public Processes {
 public:
  // `keyboard_fd`: the local terminal's input, forwarded to the child while it
  // runs; -1 when there is no local terminal (the child reads end of input).
  // `handed_down`: the descriptors the BBS handed down (ascending), which
  // every child inherits; all others of ours are closed on exec.
  // `environment`: where PATH and COMSPEC are read.
  explicit HostProcesses(int keyboard_fd = -1, std::vector<int> handed_down = {},
                         const Environment& environment = {})
      : keyboard_fd_(keyboard_fd),
        handed_down_(std::move(handed_down)),
        path_(copy_of(environment.get("PATH"))),
        comspec_(copy_of(environment.get("COMSPEC"))) {}
  int spawn(const std::string& program, const std::vector<std::string>& args,
            ConsoleSink* console) override;
  int run_command_line(const std::string& line, ConsoleSink* console) override;
  int spawn_driver(const std::string& program, const std::vector<std::string>& args,
                   ConsoleSink* console) override;
  // The caller is on standard input/output: the driver is given the line.
  void set_driver_line(const ChildLine& line) { driver_line_ = line; }
  std::string start_failure() const override { return start_failure_; }

 private:
  // `input_fd` >= 0: the child's standard input. Keeps the reason of a
  // failed start.
  int run(const std::string& program, const std::vector<std::string>& args, ConsoleSink* console,
          const ChildLine* line, int input_fd = -1);
  int start_and_wait(const std::string& program, const std::vector<std::string>& args,
                     ConsoleSink* console, const ChildLine* line, int input_fd = -1);

  static std::optional<std::string> copy_of(const std::string* value) {
    return value ? std::optional<std::string>(*value) : std::nullopt;
  }
  const std::string* path() const { return path_ ? &*path_ : nullptr; }

  int keyboard_fd_;
  std::vector<int> handed_down_;
  std::optional<std::string> path_;
  std::optional<std::string> comspec_;
  std::optional<ChildLine> driver_line_;
  std::string start_failure_;
};

}  // namespace trevask
