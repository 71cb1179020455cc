// Fixtures made from the project's own example files and guides: every
// occurrence of a text replaced by another.
#pragma once

#include <string>

namespace trevask::testing {

// Left to right; what `to` brings in is not looked at again.
inline void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace trevask::testing
