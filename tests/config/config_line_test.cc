/*
 * Checks, in tables of input and expected result, the small helpers for the text of a
 * configuration line: trimming its end, reading a 16-bit number and upper-casing.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"

namespace trevask {
namespace {

TEST(TrimLine, RemovesLineFeedAndTrailingControlCharacters) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"WORK_DIR C:\\\n", "WORK_DIR C:\\"},
      {"value \t\r\n", "value"},
      {"value\x01\x1a  ", "value"},
      {"   leading kept", "   leading kept"},
      {"inner \t blanks kept", "inner \t blanks kept"},
      {"high\xff", "high\xff"},  // codes above 127 are not control characters
      {" \t\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_line(c.in), c.out) << c.in;
}

// Reading stops at the first character that is no digit, and no digits give 0. Larger values wrap:
// 70000 - 65536 = 4464, and 40000 - 65536 = -25536.
TEST(ReadNumber, DecimalWithSignKeepingTheLow16Bits) {
  struct Case {
    std::string text;
    int16_t value;
  } cases[] = {
      {"123", 123},      {"  \t42x", 42},
      {"+7", 7},         {"-7", -7},
      {"", 0},           {"abc", 0},
      {"- 5", 0},        {"12k", 12},
      {"70000", 4464},   {"40000", -25536},
      {"65535", -1},     {"-32769", 32767},
      {"65537", 1},      {"123456789012", 6676},
      {"\n\v\f\r 9", 9}, {"0x10", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(read_number(c.text), c.value) << c.text;
}

TEST(UpperCase, ChangesOnlyLettersAToZ) {
  EXPECT_EQ(upper_case("c:\\cdwork\\file.ext"), "C:\\CDWORK\\FILE.EXT");
  // The characters @ [ ` { stand just outside the two letter ranges, so a bound that is off by one
  // would change them.
  EXPECT_EQ(upper_case("\x84\xe4\xe9@[`{~"), "\x84\xe4\xe9@[`{~");
}

}  // namespace
}  // namespace trevask
