#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/config.h"
#include "core/config_lines.h"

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

namespace {

constexpr char kCtrlZ = '\x1a';

// What a text-mode read gives of the bytes: nothing from a Ctrl-Z on, and
// CR LF as LF alone.
std::string as_text(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kCtrlZ));
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

}  // namespace

LineReader::LineReader(std::string_view bytes) : text_(as_text(bytes)) {}

bool LineReader::next(std::string& line_out) {
  if (position_ >= text_.size()) return false;
  // As fgets into a buffer of kLineLimit + 1: up to and with the line end,
  // but no more than kLineLimit characters.
  std::size_t end = std::min(text_.size(), position_ + kLineLimit);
  const std::size_t line_end = text_.find('\n', position_);
  if (line_end < end) end = line_end + 1;
  std::string_view piece(text_.data() + position_, end - position_);
  position_ = end;
  if (at_line_start_) ++line_number_;
  at_line_start_ = piece.back() == '\n';
  // The line is a zero-terminated text: whatever follows a NUL is not part of it.
  piece = piece.substr(0, piece.find('\0'));
  line_out = trim_line(piece);
  return true;
}

}  // namespace config_detail
}  // namespace trevask
