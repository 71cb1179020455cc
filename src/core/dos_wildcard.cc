#include "core/dos_wildcard.h"

#include "core/dos_text.h"

namespace trevask {
namespace {

// Glob matching with one backtracking point: on a mismatch the last "*"
// takes one more character, which keeps the work linear in practice and
// never exponential.
bool glob(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || dos_lower(pattern[p]) == dos_lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  if (glob(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return glob(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

}  // namespace trevask
