/*
 * Fills macros into a copy of an archiver's argument vector, one swap after another, and keeps the
 * position of each argument that was replaced.
 */
#include "steps/archive.h"

namespace trevask {

int swap_argument(ArgVector& vector, std::string_view macro, const std::string& replacement) {
  for (std::size_t i = 0; i < vector.args.size(); ++i) {
    std::string& argument = vector.args[i];
    if (argument.empty()) return 0;
    if (!argument.starts_with(macro)) continue;
    // Replaced whole: whatever followed the macro in the argument is gone.
    argument = replacement;
    // Counted from 1, because 0 tells archiver_command that nothing was swapped: a hit in args[0]
    // gives 1.
    return static_cast<int>(i) + 1;
  }
  return 0;
}

ArchiverCommand archiver_command(const ArgVector& configured, const std::vector<MacroSwap>& swaps) {
  ArchiverCommand command{configured, {}};
  for (const MacroSwap& swap : swaps) {
    if (int index = swap_argument(command.vector, swap.macro, swap.replacement); index != 0) {
      command.swapped.push_back(index);
    }
  }
  return command;
}

}  // namespace trevask
