// Child programs: archivers and protocol drivers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  // command's own), or -1 when it could not be started.
  virtual int run_command_line(const std::string& line, ConsoleSink* console) = 0;
};

class HostProcesses : public Processes {
 public:
  // `keyboard_fd`: the local terminal's input, forwarded to the child while it
  // runs; -1 when there is no local terminal (the child reads end of input).
  explicit HostProcesses(int keyboard_fd = -1) : keyboard_fd_(keyboard_fd) {}
  int spawn(const std::string& program, const std::vector<std::string>& args,
            ConsoleSink* console) override;
  int run_command_line(const std::string& line, ConsoleSink* console) override;

 private:
  int keyboard_fd_;
};

}  // namespace trevask
