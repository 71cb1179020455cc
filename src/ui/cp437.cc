/*
 * Translates between code page 437 bytes and Unicode. The forward direction indexes kLow and
 * kHigh, and the reverse one searches a map built from the same tables plus a few look-alikes.
 * screen_text uses that map to turn UTF-8 into one code page byte a character, while append_utf8
 * goes the other way and encodes a code point as bytes.
 */
#include "ui/cp437.h"

#include <array>
#include <unordered_map>

namespace trevask {
namespace {

// clang-format off
constexpr std::array<char16_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
// clang-format on

// Look-alikes that children commonly write and the code page lacks.
constexpr std::array<std::pair<char32_t, uint8_t>, 6> kExtras = {{
    {0x03B2, 0xE1},  // beta, drawn as the sharp s
    {0x2126, 0xEA},  // ohm sign
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
    {0x2211, 0xE4},  // n-ary sum
    {0x00D7, 'x'},   // multiplication sign
}};

// emplace keeps the entry that came first, so the look-alikes, added last, never displace a real
// code page character. Byte 0 is left out because it shares the space with 0x20.
std::unordered_map<char32_t, uint8_t> build_reverse_table() {
  std::unordered_map<char32_t, uint8_t> map;
  for (int ch = 1; ch < 32; ++ch) map.emplace(kLow[ch], static_cast<uint8_t>(ch));
  map.emplace(0x2302, 0x7F);
  for (int ch = 0; ch < 128; ++ch) map.emplace(kHigh[ch], static_cast<uint8_t>(ch + 128));
  for (const auto& [code_point, ch] : kExtras) map.emplace(code_point, ch);
  return map;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t ch) {
  if (ch < 32) return kLow[ch];
  if (ch == 0x7F) return 0x2302;
  if (ch < 128) return ch;
  return kHigh[ch - 128];
}

char cp437_to_ascii(uint8_t ch) {
  if (ch == 0) return ' ';
  if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
  switch (ch) {
    case 0xB3:
    case 0xBA:
      return '|';
    case 0xC4:
    case 0xCD:
      return '-';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return '#';
    case 0xFF:
      return ' ';
    default:
      // The rest of the box-drawing range, corners and junctions, becomes a plus: 0xC9 gives '+'.
      // Bytes outside it that reach this point, such as 0x03 or 0x80, give '?'.
      return ch >= 0xB4 && ch <= 0xDA ? '+' : '?';
  }
}

int unicode_to_cp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  // Built on the first call that gets past the ASCII test and then kept; C++ makes the
  // initialisation of a local static thread-safe.
  static const std::unordered_map<char32_t, uint8_t> table = build_reverse_table();
  auto it = table.find(code_point);
  return it == table.end() ? -1 : it->second;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` and
// the code point it stands for; 0 when none starts there (a lone byte, an
// overlong form, a surrogate, beyond U+10FFFF).
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
  const auto byte = [&text](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  // Reads the first byte at once, so `text` must not be empty; screen_text's loop condition sees
  // to that.
  const uint8_t lead = byte(0);
  std::size_t length = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    // Four leads narrow the range of the second byte. E0 80 would begin an overlong form, and ED
    // A0 80 would give the surrogate U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence that the end of the text cuts off counts as none.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const uint8_t next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    // For C3 A9 the lead leaves 3, and 3 shifted by six bits with 0x29 added gives U+00E9.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return length;
}

}  // namespace

std::string screen_text(std::string_view text, bool utf8) {
  if (!utf8) return std::string(text);
  std::string cells;
  cells.reserve(text.size());
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence(text, code_point);
    if (length == 0) {
      // ASCII lands here too, as utf8_sequence takes only leads from C2 up. The byte is copied
      // unchanged, so stray bytes above 0x7F pass as code page characters.
      cells += text.front();
      text.remove_prefix(1);
      continue;
    }
    // Two to four bytes become one cell. U+0080 to U+009F are control codes and become a question
    // mark, like anything the code page lacks.
    const int ch = code_point < 0xA0 ? -1 : unicode_to_cp437(code_point);
    cells += ch < 0 ? '?' : static_cast<char>(ch);
    text.remove_prefix(length);
  }
  return cells;
}

// Splits the code point into six-bit groups, highest first, behind a lead that tells the length:
// 0x2500 gives E2 94 80.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace trevask
