// Line-level pieces shared by the configuration parser and its block readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/config.h"

namespace trevask::config_detail {

// The longest line the reader takes in one piece; the rest of a longer line
// arrives as a line of its own.
inline constexpr std::size_t kLineLimit = 253;

// A line split into its first token and the text after it.
struct KeyValue {
  std::string key;    // empty when the line holds no token
  std::string value;  // leading blanks and tabs skipped
};

// Splits an already trimmed line. The key is left as written.
KeyValue split_key_value(std::string_view line);

// The first `width` characters of `text`.
std::string cut(std::string_view text, std::size_t width);

// Hands out the lines of the configuration file's bytes as a DOS program
// read them in text mode: CR LF is a line end and Ctrl-Z ends the file. A
// last line without a line end is a line too. A NUL byte ends a line's text.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes);
  // The next line, trimmed; false at the end of the text.
  bool next(std::string& line_out);
  // The file's line the last piece came from, counted from 1: the pieces of
  // a line longer than the reader takes share its number.
  int line_number() const { return line_number_; }

 private:
  std::string text_;
  std::size_t position_ = 0;
  int line_number_ = 0;
  bool at_line_start_ = true;
};

// Read the rest of a block whose opening line has just been read: 0, or
// 108/109 for a malformed or unfinished block. A block beyond the table's
// room is checked but not stored.
int16_t read_archiver_block(LineReader& reader, int opening_line, Config& config);
int16_t read_protocol_block(LineReader& reader, std::string_view value, Config& config);

// Splits every stored command into its vector, once the file has been read.
void build_command_vectors(Config& config);

}  // namespace trevask::config_detail
