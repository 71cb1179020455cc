// Code page 437, the character set of the text screen.
#pragma once

#include <cstdint>
#include <string>

namespace trevask {

// The glyph of a screen cell; the code 0 shows as a blank.
char32_t cp437_to_unicode(uint8_t ch);
// A plain ASCII stand-in: "+", "-" and "|" for the line-drawing characters,
// "#" for the blocks, "?" for the rest of the non-ASCII glyphs.
char cp437_to_ascii(uint8_t ch);
// The code page 437 character for a Unicode code point, or -1 when it has none.
int unicode_to_cp437(char32_t code_point);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace trevask
