#include "archive/archive.h"

namespace trevask {

void swap_argument(ArgVector& vector, std::string_view macro, const std::string& replacement,
                   std::string* previous, int* index) {
  for (std::size_t i = 0; i < vector.args.size() && i < kMaxArgs; ++i) {
    std::string& argument = vector.args[i];
    if (argument.empty()) return;
    if (!argument.starts_with(macro)) continue;
    if (previous != nullptr && index != nullptr) {
      *previous = argument;
      *index = static_cast<int>(i) + 1;
    }
    // Replaced whole: whatever followed the macro in the argument is gone.
    argument = replacement;
    return;
  }
}

}  // namespace trevask
