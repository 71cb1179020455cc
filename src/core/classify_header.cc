#include <algorithm>
#include <cstring>

#include "core/archive_type.h"

namespace trevask {
namespace {

constexpr uint8_t kArcMark = 0x1A;
constexpr int kPakTrailer = 0xFE;

// True when `bytes` stand at `at`, all of them among the bytes read.
bool holds(const uint8_t* header, std::size_t count, std::size_t at, std::string_view bytes) {
  return count >= at + bytes.size() && std::memcmp(header + at, bytes.data(), bytes.size()) == 0;
}

// The stored name's field, 13 bytes, holds one terminating zero. DOS arc
// left whatever followed the terminator; today's arc pads the field with
// zeros, and a padded name is one terminated name all the same.
bool arc_name_field(const uint8_t* field) {
  constexpr int kFieldSize = 13;
  const uint8_t* end = field + kFieldSize;
  if (std::count(field, end, 0) == 1) return true;
  const uint8_t* terminator = std::find(field, end, 0);
  return terminator != field && std::all_of(terminator, end, [](uint8_t b) { return b == 0; });
}

}  // namespace

int classify_header(const Config& config, const FileStart& start,
                    const SecondLastByte& second_last_byte) {
  const uint8_t* h = start.bytes;
  const std::size_t count = std::min<std::size_t>(start.count, 16);
  if (holds(h, count, 0, "PK\x03\x04")) return find_archiver(config, "ZIP");
  if (holds(h, count, 0, "\x60\xEA")) return find_archiver(config, "ARJ");
  if (holds(h, count, 2, "-lh")) return find_archiver(config, "LZH");

  if (count >= 1 && h[0] == kArcMark) {
    // Every remaining test of a file that begins with 1A needs byte 1.
    if (count < 2) return kUnknownArchive;
    int method = static_cast<int8_t>(h[1]);
    if (method >= 2 && method <= 11) {
      if (second_last_byte_of(start, second_last_byte) == kPakTrailer) {
        return find_archiver(config, "PAK");
      }
      if (method <= 9 && count >= 15 && arc_name_field(h + 2)) return find_archiver(config, "ARC");
      return kUnknownArchive;
    }
    if (holds(h, count, 1, "HP") || holds(h, count, 1, "ST")) return find_archiver(config, "HYP");
    return kUnknownArchive;
  }

  if (holds(h, count, 0, "ZOO 2.")) return find_archiver(config, "ZOO");
  if (holds(h, count, 0, "HLSQZ")) return find_archiver(config, "SQZ");
  if (holds(h, count, 0, "GIF8")) {
    if (holds(h, count, 4, "7a")) return kGif87a;
    if (holds(h, count, 4, "9a")) return kGif89a;
  }
  return kUnknownArchive;
}

}  // namespace trevask
