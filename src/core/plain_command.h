// Command lines that need no shell: one program with fixed words and at most
// one input redirection, which the program can start itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevask {

struct PlainCommand {
  std::vector<std::string> words;    // the program first, then its arguments
  std::optional<std::string> input;  // the file after "<"
};

// What a POSIX shell would run for `line` when the line is nothing but
// words of plain characters (letters, digits and _-./:@%+,=) and single-quoted
// text (with \' for a quote), and at most one "<" word followed by the file
// to read: the words as the program would receive them and that file.
// nullopt for anything else (any other character that means something to
// the shell, a second redirection, an assignment, a reserved word or a
// command the shell runs itself), which the shell has to run.
std::optional<PlainCommand> plain_command(std::string_view line);

}  // namespace trevask
