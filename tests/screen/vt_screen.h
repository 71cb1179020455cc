// A small terminal for tests: applies the cursor, colour and text bytes that
// the renderer sends, so that tests compare what a terminal would show.
#pragma once

#include <algorithm>
#include <ostream>

#include <string>
#include <string_view>
#include <vector>

namespace trevask::testing {

// Colours are kept as the numbers that 'm' sequences carry, with 39 and 49 for the defaults, so a
// blank on a coloured background does not equal a plain blank.
struct VtCell {
  // A string, because one character may take up to 4 bytes and still fills a single cell.
  std::string glyph = " ";
  int fg = 39;  // default colours
  int bg = 49;
  bool operator==(const VtCell&) const = default;
  friend void PrintTo(const VtCell& cell, std::ostream* os) {
    *os << '"' << cell.glyph << "\" " << cell.fg << ";" << cell.bg;
  }
};

class VtScreen {
 public:
  VtScreen(int rows, int cols) : rows_(rows), cols_(cols), cells_(rows * cols) {}

  const VtCell& at(int row, int col) const { return cells_[row * cols_ + col]; }
  // The glyphs of one row, columns left to right.
  std::string text(int row, int left, int right) const {
    std::string out;
    for (int col = left; col <= right; ++col) out += at(row, col).glyph;
    return out;
  }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  // Characters written outside the terminal, or sequences it did not know.
  int faults() const { return faults_; }

  void apply(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = bytes[i];
      // An escape byte without '[' after it falls through to the control-byte branch below and
      // counts as one fault.
      if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        // No half-read sequence is kept for the next call, so each must arrive whole; a cut-off
        // one ends this call.
        if (end == bytes.size()) {
          ++faults_;
          return;
        }
        control(std::string(bytes.substr(i + 2, end - i - 2)), bytes[end]);
        i = end + 1;
      } else if (b == '\r') {
        col_ = 0;
        ++i;
      } else if (b == '\n') {
        row_ = std::min(row_ + 1, rows_ - 1);
        ++i;
      } else if (b < 0x20) {
        ++faults_;
        ++i;
      } else {
        size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        put(std::string(bytes.substr(i, length)));
        i += length;
      }
    }
  }

 private:
  // An empty field becomes -1, so the list is never empty: "" gives {-1} and "5;" gives {5, -1}.
  // That is why control() can read n[0] without a size check.
  std::vector<int> numbers(const std::string& params) {
    std::vector<int> out;
    int value = 0;
    bool any = false;
    for (char c : params) {
      if (c == ';') {
        out.push_back(any ? value : -1);
        value = 0;
        any = false;
      } else {
        value = value * 10 + (c - '0');
        any = true;
      }
    }
    out.push_back(any ? value : -1);
    return out;
  }

  void control(const std::string& params, char final_byte) {
    std::vector<int> n = numbers(params);
    switch (final_byte) {
      case 'H':
        // Positions arrive counted from 1, and a missing or zero one means 1: "3;10" becomes row
        // 2, column 9.
        row_ = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
        col_ = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
        pending_wrap_ = false;
        if (row_ >= rows_ || col_ >= cols_) ++faults_;
        break;
      case 'C':
        col_ = std::min(col_ + (n[0] > 0 ? n[0] : 1), cols_ - 1);
        pending_wrap_ = false;
        break;
      case 'J':
        // The blanks take the colours in force, so a colour set before the erase fills the whole
        // screen. The cursor stays where it is.
        for (VtCell& cell : cells_) cell = VtCell{" ", fg_, bg_};
        break;
      case 'm':
        for (int p : n) {
          // The -1 of an empty field lands here too, so a bare 'm' resets the colours just as "0m"
          // does.
          if (p <= 0) {
            fg_ = 39;
            bg_ = 49;
          } else if (p == 39) {
            fg_ = 39;
          } else if (p == 49) {
            bg_ = 49;
          } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
            fg_ = p;
          } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
            bg_ = p;
          } else {
            ++faults_;
          }
        }
        break;
      default:
        ++faults_;
    }
  }

  void put(std::string glyph) {
    // The wrap is delayed: in 80 columns the 80th glyph leaves the cursor at column 79, and only
    // the 81st moves it to column 0 of the next row. On the last row that glyph overwrites the
    // same row, as nothing scrolls.
    if (pending_wrap_) {
      col_ = 0;
      row_ = std::min(row_ + 1, rows_ - 1);
      pending_wrap_ = false;
    }
    if (row_ >= rows_ || col_ >= cols_) {
      ++faults_;
      return;
    }
    cells_[row_ * cols_ + col_] = VtCell{std::move(glyph), fg_, bg_};
    if (col_ + 1 == cols_) {
      pending_wrap_ = true;
    } else {
      ++col_;
    }
  }

  int rows_, cols_;
  std::vector<VtCell> cells_;
  int row_ = 0, col_ = 0;
  bool pending_wrap_ = false;
  int fg_ = 39, bg_ = 49;
  int faults_ = 0;
};

}  // namespace trevask::testing
