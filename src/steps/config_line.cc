#include <cstdint>

#include "core/config.h"
#include "steps/config_lines.h"

namespace trevask {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

namespace config_detail {

KeyValue split_key_value(std::string_view line) {
  KeyValue result;
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end])) ++end;
  result.key = std::string(line.substr(start, end - start));
  // Skip the blank or tab that ended the key, then any more of them.
  std::size_t value_start = end;
  while (value_start < line.size() && is_blank(line[value_start])) ++value_start;
  result.value = std::string(line.substr(value_start));
  return result;
}

std::string cut(std::string_view text, std::size_t width) {
  return std::string(text.substr(0, width));
}

LineResult LineReader::next(std::string& line_out) {
  std::string piece;
  bool hit_end = false;
  bool got = file_.read_text(piece, kLineLimit + 1, &hit_end);
  // A last line without a line end is a line like any other; the read after
  // it meets the end with nothing in hand.
  if (hit_end && !got) return LineResult::end;
  if (!got) return LineResult::error;
  if (at_line_start_) ++line_number_;
  at_line_start_ = !piece.empty() && piece.back() == '\n';
  // The line is a zero-terminated text: whatever follows a NUL is not part of it.
  std::size_t nul = piece.find('\0');
  if (nul != std::string::npos) piece.resize(nul);
  line_out = trim_line(piece);
  return LineResult::line;
}

}  // namespace config_detail
}  // namespace trevask
