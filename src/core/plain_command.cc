#include "core/plain_command.h"

#include <algorithm>
#include <array>

namespace trevask {
namespace {

bool plain_character(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("_-./:@%+,=").find(c) != std::string_view::npos;
}

// Words the shell takes as its own: reserved words, and the commands it
// runs itself (dash's), which no program on PATH may stand in for.
bool shell_word(std::string_view word) {
  static constexpr std::array<std::string_view, 56> kWords = {
      "!",       "{",        "}",        "case",   "do",    "done",    "elif",   "else",
      "esac",    "fi",       "for",      "if",     "in",    "then",    "until",  "while",
      ".",       ":",        "[",        "alias",  "bg",    "break",   "cd",     "chdir",
      "command", "continue", "echo",     "eval",   "exec",  "exit",    "export", "false",
      "fc",      "fg",       "getopts",  "hash",   "jobs",  "kill",    "local",  "printf",
      "pwd",     "read",     "readonly", "return", "set",   "shift",   "test",   "times",
      "trap",    "true",     "type",     "ulimit", "umask", "unalias", "unset",  "wait",
  };
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

// One word from `at`: plain characters, single-quoted text and \' run
// together up to a blank or the end. False for anything else.
bool take_word(std::string_view line, std::size_t& at, std::string& word, bool& has_equals) {
  word.clear();
  while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
    const char c = line[at];
    if (c == '\'') {
      const std::size_t close = line.find('\'', at + 1);
      if (close == std::string_view::npos) return false;
      word.append(line.substr(at + 1, close - at - 1));
      at = close + 1;
    } else if (c == '\\' && at + 1 < line.size() && line[at + 1] == '\'') {
      word += '\'';
      at += 2;
    } else if (plain_character(c)) {
      if (c == '=') has_equals = true;
      word += c;
      ++at;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<PlainCommand> plain_command(std::string_view line) {
  PlainCommand command;
  bool expect_input = false;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size()) break;
    if (line[at] == '<' && (at + 1 == line.size() || line[at + 1] == ' ' || line[at + 1] == '\t')) {
      if (expect_input || command.input) return std::nullopt;
      expect_input = true;
      ++at;
      continue;
    }
    std::string word;
    bool has_equals = false;
    if (!take_word(line, at, word, has_equals)) return std::nullopt;
    if (expect_input) {
      command.input = std::move(word);
      expect_input = false;
    } else {
      // A first word with "=" may be an assignment, not a program.
      if (command.words.empty() && (word.empty() || has_equals || shell_word(word))) {
        return std::nullopt;
      }
      command.words.push_back(std::move(word));
    }
  }
  if (expect_input || command.words.empty()) return std::nullopt;
  return command;
}

}  // namespace trevask
