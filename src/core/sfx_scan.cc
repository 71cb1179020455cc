#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/archive_type.h"

namespace trevask {
namespace {

constexpr uint32_t kScanLimit = 20000;
// Each chunk after the first begins this far before the end of the one
// before, so that a mark across the boundary is seen whole.
constexpr std::size_t kOverlap = 20;
// The longest test looks 10 bytes ahead of its position.
constexpr std::size_t kMarkReach = 10;
constexpr uint32_t kEndless = std::numeric_limits<uint32_t>::max();

// A self-extractor mark and the scan counts at which it counts, from `from`
// up to `to` (both included). The windows keep each mark to where its stub
// puts it. No two marks begin with the same byte, so no two can stand at
// the same position.
struct Mark {
  const char* type;
  std::string_view bytes;
  uint32_t from;
  uint32_t to;
};
constexpr std::array<Mark, 5> kMarks = {{
    {"ZIP", {"PK\x03\x04", 4}, 0, 3499},
    {"ZIP", {"PK\x03\x04", 4}, 12701, kEndless},
    {"ARJ", "aRJsfX", 0, 1023},
    {"LZH", "'s SFX", 0, 99},
    {"SQZ", "SQZ", 18001, kEndless},
}};

bool sqz_tail(const uint8_t* at) {
  return std::memcmp(at + 7, "SFX", 3) == 0;
}

// The first position in [first, last] of `chunk` at which `mark` stands
// whole, or `none`. The bytes up to last + kMarkReach are all in the chunk.
std::size_t find_mark(const uint8_t* chunk, std::size_t first, std::size_t last, const Mark& mark,
                      std::size_t none) {
  // Just long enough that a mark found in it begins at `last` at the latest.
  const std::string_view scanned(reinterpret_cast<const char*>(chunk), last + mark.bytes.size());
  for (std::size_t at = scanned.find(mark.bytes, first); at != std::string_view::npos;
       at = scanned.find(mark.bytes, at + 1)) {
    if (mark.bytes != "SQZ" || sqz_tail(chunk + at)) return at;
  }
  return none;
}

// Examines the chunk's positions 0 to n - kMarkReach, position k counting
// `counter` + k, up to the first mark or the first count above the scan
// limit. Returns the position at which the examination stopped (n - 9 when
// it ran through) and sets `type` to the mark's type, or nullptr.
std::size_t examine(const uint8_t* chunk, std::size_t n, uint32_t counter, const char*& type) {
  type = nullptr;
  if (n < kMarkReach) return 0;
  const std::size_t through = n - kMarkReach + 1;
  // The count kScanLimit + 1 is still tested, and ends the examination.
  const std::size_t window_end = kScanLimit + 1 - counter;
  const std::size_t last = std::min(through - 1, window_end);
  const std::size_t stop = last == window_end ? window_end : through;

  std::size_t best = through;
  for (const Mark& mark : kMarks) {
    if (mark.from > counter + last || mark.to < counter) continue;
    const std::size_t first = mark.from > counter ? mark.from - counter : 0;
    const std::size_t until = std::min<std::size_t>(last, mark.to - counter);
    if (first >= best) continue;
    const std::size_t at = find_mark(chunk, first, std::min(until, best - 1), mark, best);
    if (at < best) {
      best = at;
      type = mark.type;
    }
  }
  return type != nullptr ? best : stop;
}

}  // namespace

std::size_t self_extractor_reach(std::size_t chunk) {
  // A chunk begins at most at the count the scan stops at, as the count
  // never falls behind the offset.
  return kScanLimit + chunk;
}

int scan_self_extractor(const Config& config, const FileStart& start, std::size_t chunk,
                        const SecondLastByte& second_last_byte) {
  int result = kUnknownArchive;
  int64_t offset = 0;
  // Advanced by the positions examined, not by the file offset: it runs 11
  // ahead for every chunk boundary crossed, and the windows are judged by it.
  uint32_t counter = 0;

  // Each chunk is what one read where it begins would give, taken from the
  // file's start, which holds every chunk the scan can reach (see
  // self_extractor_reach). The file's end needs no asking: a chunk read
  // short is the last one.
  while (counter <= kScanLimit) {
    const auto at = static_cast<std::size_t>(offset);
    // A chunk the start does not hold (a first read that failed) ends the
    // scan as the end of the file would.
    if (!start.whole && at + chunk > start.count) break;
    const uint8_t* bytes = start.bytes + std::min(at, start.count);
    const std::size_t n = at < start.count ? std::min(chunk, start.count - at) : 0;
    if (n == 0) break;

    const char* type = nullptr;
    const std::size_t stop = examine(bytes, n, counter, type);
    if (type != nullptr) {
      result = find_archiver(config, type);
      if (result != kUnknownArchive) break;
    }
    // A buffer of 20 bytes or less could not move past the overlap: its
    // first chunk is all that is scanned.
    if (n < chunk || chunk <= kOverlap) break;
    offset += static_cast<int64_t>(n - kOverlap);
    counter += static_cast<uint32_t>(stop);
  }

  if (result == kUnknownArchive && second_last_byte_of(start, second_last_byte) == 0xFE) {
    result = find_archiver(config, "PAK");
  }
  return result;
}

}  // namespace trevask
