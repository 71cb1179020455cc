// What an error report looks like in the shared log and in its window.
#pragma once

#include <string>

#include "support/test_session.h"

namespace trevask::testing {

// The rule after an entry's header line.
inline std::string rule() {
  return std::string("\xC3") + std::string(27, '\xC4');
}

// One entry of the log, header and message.
inline std::string entry(const std::string& date, int node, const std::string& message) {
  return "Trevask 1.32  Node: " + std::to_string(node) + "  Session: " + date + " " + rule() +
         "\r\n   " + message + "\r\n";
}

// The error window's interior lines (default base row 1: rows 12 and 13).
inline std::string window_line(TestSession& t, int row) {
  return t.kit().screen().text(row, 10, 68);
}

inline std::string centred(const std::string& text, int width = 59) {
  std::string line(width, ' ');
  line.replace((width - text.size()) / 2, text.size(), text);
  return line;
}

}  // namespace trevask::testing
