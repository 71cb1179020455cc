/*
 * Joins a split command into one shell line, quoting its words so that the shell takes them
 * literally, while a "<" written in the configured command still redirects input. Arguments listed
 * in data_indexes are quoted whole, so a "<" inside a file name stays text.
 */
#include <algorithm>

#include "archive/archive.h"

namespace trevask {
namespace {

// A word of the configured command: each "<" in it stands as a redirection
// word of its own, the pieces around it are quoted.
void append_configured_word(std::string& line, std::string_view word) {
  bool first = true;
  std::size_t start = 0;
  while (start <= word.size()) {
    std::size_t mark = word.find('<', start);
    std::string_view piece =
        word.substr(start, mark == std::string_view::npos ? mark : mark - start);
    // An empty piece adds no word: "<list" becomes < 'list', with no '' in front.
    if (!piece.empty()) {
      if (!first) line += ' ';
      line += shell_quote(piece);
      first = false;
    }
    if (mark == std::string_view::npos) break;
    if (!first) line += ' ';
    line += '<';
    first = false;
    start = mark + 1;
  }
}

}  // namespace

std::string shell_quote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    // Nothing can be escaped inside single quotes, so the quote closes them, stands escaped and
    // opens them again: it's becomes 'it'\''s'.
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string command_processor_line(const ArgVector& vector, const std::vector<int>& data_indexes) {
  std::string line;
  if (vector.program) append_configured_word(line, *vector.program);
  for (std::size_t i = 0; i < vector.args.size() && i < kMaxArgs; ++i) {
    const std::string& argument = vector.args[i];
    if (argument.empty()) break;
    line += ' ';
    const int index = static_cast<int>(i) + 1;
    // The indexes count from 1, as swap_argument reports them.
    if (std::find(data_indexes.begin(), data_indexes.end(), index) != data_indexes.end()) {
      line += shell_quote(argument);
    } else {
      append_configured_word(line, argument);
    }
  }
  return line;
}

}  // namespace trevask
