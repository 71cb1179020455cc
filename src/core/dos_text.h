// Letters as DOS folds them: only a to z change case, every other byte is
// kept. The one place the program upper-cases or compares names.
#pragma once

#include <string>
#include <string_view>

namespace trevask {

constexpr char dos_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char dos_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string upper_case(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = dos_upper(c);
  return result;
}

// Equal but for the case of a to z.
constexpr bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (dos_lower(a[i]) != dos_lower(b[i])) return false;
  }
  return true;
}

}  // namespace trevask
