/*
 * Replaces the first occurrence of a macro in one argument. An empty result means nothing was
 * replaced, and `no_memory` tells a failed allocation from a macro that does not occur.
 */
#include <new>

#include "steps/transfer.h"

namespace trevask {

std::optional<std::string> substitute_macro(std::string_view text, std::string_view macro,
                                            const std::optional<std::string>& value,
                                            const ArgumentReserve& reserve, bool& no_memory) {
  no_memory = false;
  const std::size_t at = text.find(macro);
  if (at == std::string_view::npos) return std::nullopt;

  // A missing value counts as empty text: the macro is cut out and the argument still counts as
  // replaced.
  const std::string_view fill = value ? std::string_view(*value) : std::string_view();
  // For example, 6 characters with a 2-character macro and a 5-character value give 6 - 2 + 5 = 9.
  const std::size_t size = text.size() - macro.size() + fill.size();
  std::string result;
  try {
    if (reserve) {
      reserve(result, size);
    } else {
      result.reserve(size);
    }
    result.append(text.substr(0, at));
    result.append(fill);
    result.append(text.substr(at + macro.size()));
  } catch (const std::bad_alloc&) {
    no_memory = true;
    return std::nullopt;
  }
  return result;
}

std::optional<std::string> substitute_macro(std::string_view text, std::string_view macro,
                                            const std::optional<std::string>& value) {
  bool no_memory = false;
  return substitute_macro(text, macro, value, nullptr, no_memory);
}

}  // namespace trevask
