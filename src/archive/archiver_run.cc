#include "archive/archive.h"
#include "screen/windows.h"
#include "session/session.h"

namespace trevask {
namespace {

struct SwapRecord {
  std::string previous;
  int index = 0;  // 0: nothing was replaced
};

std::vector<std::string> arguments_of(const ArgVector& command) {
  std::vector<std::string> args;
  for (const std::string& argument : command.args) {
    if (argument.empty() || args.size() == kMaxArgs) break;
    args.push_back(argument);
  }
  return args;
}

}  // namespace

void run_archiver(Session& session, ArgVector& command, std::string_view title,
                  const std::vector<MacroSwap>& swaps, bool direct, int16_t success_code,
                  std::string_view failure_message) {
  WindowKit& kit = session.kit;
  const int window = open_window(kit, WindowId::archiver, session.config.screen_base_row);
  set_window_title(kit, window, WindowId::archiver, title);

  std::vector<SwapRecord> records(swaps.size());
  std::vector<int> swapped;
  for (std::size_t i = 0; i < swaps.size(); ++i) {
    swap_argument(command, swaps[i].macro, swaps[i].replacement, &records[i].previous,
                  &records[i].index);
    if (records[i].index != 0) swapped.push_back(records[i].index);
  }

  const int exit_code = run_captured(kit, [&](ConsoleSink* console) {
    if (direct) return session.processes.spawn(*command.program, arguments_of(command), console);
    return session.processes.run_command_line(command_processor_line(command, swapped), console);
  });

  // Undone last swap first, so that a slot swapped twice ends as configured.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->index != 0) restore_argument(command, it->index, it->previous);
  }

  if (exit_code != success_code) report_error(session, failure_message);
  kit.close(window);
}

}  // namespace trevask
