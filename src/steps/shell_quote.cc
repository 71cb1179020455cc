#include <algorithm>

#include "steps/archive.h"

namespace trevask {
namespace {

// The line as it is built: the sysop's words go in as written, so that their
// redirections and pipes keep the meaning they had under the command
// processor; the file an input redirection names is a path like any other
// the program reads, and goes in as its host path, quoted.
class LineBuilder {
 public:
  explicit LineBuilder(const InputPath& input_path) : input_path_(input_path) {}

  void configured(std::string_view word) {
    std::size_t start = 0;
    while (start <= word.size()) {
      std::size_t mark = word.find('<', start);
      std::string_view piece =
          word.substr(start, mark == std::string_view::npos ? mark : mark - start);
      if (!piece.empty()) {
        if (expect_input_) {
          add(shell_quote(input_path_(piece)));
          expect_input_ = false;
        } else {
          add(piece);
        }
      }
      if (mark == std::string_view::npos) break;
      add("<");
      expect_input_ = true;
      start = mark + 1;
    }
  }

  // Outside input (a swapped-in path): one quoted word, whatever it holds.
  void data(std::string_view word) {
    add(shell_quote(word));
    expect_input_ = false;
  }

  std::string take() { return std::move(line_); }

 private:
  void add(std::string_view text) {
    if (!line_.empty()) line_ += ' ';
    line_ += text;
  }

  const InputPath& input_path_;
  std::string line_;
  bool expect_input_ = false;
};

}  // namespace

std::string shell_quote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string command_processor_line(const ArgVector& vector, const std::vector<int>& data_indexes,
                                   const InputPath& input_path) {
  LineBuilder line(input_path);
  if (vector.program) line.configured(*vector.program);
  for (std::size_t i = 0; i < vector.args.size(); ++i) {
    const std::string& argument = vector.args[i];
    if (argument.empty()) break;
    const int index = static_cast<int>(i) + 1;
    if (std::find(data_indexes.begin(), data_indexes.end(), index) != data_indexes.end()) {
      line.data(argument);
    } else {
      line.configured(argument);
    }
  }
  return line.take();
}

}  // namespace trevask
