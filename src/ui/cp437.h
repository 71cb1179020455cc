// Code page 437, the character set of the text screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevask {

// The glyph of a screen cell; the code 0 shows as a blank.
char32_t cp437_to_unicode(uint8_t ch);
// A plain ASCII stand-in: "+", "-" and "|" for the line-drawing characters,
// "#" for the blocks, "?" for the rest of the non-ASCII glyphs.
char cp437_to_ascii(uint8_t ch);
// The code page 437 character for a Unicode code point, or -1 when it has none.
int unicode_to_cp437(char32_t code_point);

void append_utf8(std::string& out, char32_t code_point);

// The screen characters a text of ours fills, one byte a cell. Each byte is
// its code page 437 character; on a console that reads UTF-8 (`utf8`), a
// well-formed UTF-8 sequence is instead the one character it stands for
// ("?" where the code page has none), so that a host file name shows as
// the host shows it. Bytes that form no sequence keep their code page 437
// meaning.
std::string screen_text(std::string_view text, bool utf8);

}  // namespace trevask
