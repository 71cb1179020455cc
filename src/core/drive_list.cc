#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/config.h"

namespace trevask {
namespace {

bool is_separator(char c) {
  return c == ' ' || c == ';' || c == ',';
}

// Drive letters compare as signed bytes: codes 128 to 255 sort first.
signed char as_signed(char c) {
  return static_cast<signed char>(c);
}

}  // namespace

std::string parse_drive_list(std::string_view value) {
  const std::string upper = upper_case(value);
  std::string letters;
  // The field holds 26 letters: what the list gives beyond them, in the order
  // written, is dropped before sorting.
  auto append = [&letters](char c) {
    if (letters.size() < kMaxDriveLetters) letters += c;
  };
  std::size_t pos = 0;
  while (pos < upper.size()) {
    while (pos < upper.size() && is_separator(upper[pos])) ++pos;
    std::size_t end = pos;
    while (end < upper.size() && !is_separator(upper[end])) ++end;
    if (end > pos) {
      std::string_view token(upper.data() + pos, end - pos);
      if (token.find('-') != std::string_view::npos) {
        const int first = static_cast<unsigned char>(token.front());
        const int last = static_cast<unsigned char>(token.back());
        for (int c = first; c <= last && letters.size() < kMaxDriveLetters; ++c) {
          append(static_cast<char>(c));
        }
      } else {
        append(token.front());
      }
    }
    pos = end;
  }
  sort_drive_letters(letters);
  return letters;
}

void sort_drive_letters(std::string& letters) {
  for (std::size_t i = 0; i + 1 < letters.size(); ++i) {
    for (std::size_t j = i + 1; j < letters.size(); ++j) {
      if (as_signed(letters[j]) < as_signed(letters[i])) std::swap(letters[i], letters[j]);
    }
  }
}

}  // namespace trevask
