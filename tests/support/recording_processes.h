// The one stand-in for child programs in unit tests: it records every run
// and answers with the exit codes it is given (-1: the program could not be
// started, for the reason in `start_failure_reason`).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ports/process.h"

namespace trevask::testing {

class RecordingProcesses : public Processes {
 public:
  struct Run {
    bool direct = false;  // spawned, not run through the command processor
    std::string program;
    std::vector<std::string> args;
    std::string line;  // the command processor's line
  };

  int spawn(const std::string& program, const std::vector<std::string>& args,
            ConsoleSink* console) override {
    runs.push_back({true, program, args, ""});
    return answer(console);
  }
  int run_command_line(const std::string& line, ConsoleSink* console) override {
    runs.push_back({false, "", {}, line});
    return answer(console);
  }

  std::string start_failure() const override { return start_failure_reason; }

  std::vector<Run> runs;
  std::vector<bool> captured;                  // per run: whether a console took its output
  std::vector<int> exit_codes;                 // one per run; 0 beyond them
  std::function<void()> during;                // while the child "runs"
  std::string output = "archiver output\r\n";  // what the child writes
  std::string start_failure_reason;            // as the system would give it

 private:
  int answer(ConsoleSink* console) {
    captured.push_back(console != nullptr);
    if (console && !output.empty()) console->child_output(output);
    if (during) during();
    std::size_t i = runs.size() - 1;
    return i < exit_codes.size() ? exit_codes[i] : 0;
  }
};

}  // namespace trevask::testing
