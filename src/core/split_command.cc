/*
 * Cuts a command line at spaces and tabs into a program and its arguments; quotes get no special
 * treatment.
 */
#include <cstddef>
#include <string>
#include <string_view>

#include "core/config.h"

namespace trevask {

ArgVector split_command(std::string_view command) {
  ArgVector vector;
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t pos = 0;
  while (true) {
    while (pos < command.size() && is_blank(command[pos])) ++pos;
    if (pos == command.size()) break;
    std::size_t end = pos;
    while (end < command.size() && !is_blank(command[end])) ++end;
    std::string token(command.substr(pos, end - pos));
    // The first token becomes the program, so " a  b" gives program "a" and args {"b"}; a blank
    // line leaves it unset.
    if (!vector.program) {
      vector.program = std::move(token);
    } else {
      vector.args.push_back(std::move(token));
    }
    pos = end;
  }
  return vector;
}

}  // namespace trevask
