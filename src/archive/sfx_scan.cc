#include <cstring>

#include "archive/archive.h"
#include "platform/dos_fs.h"

namespace trevask {
namespace {

constexpr uint32_t kScanLimit = 20000;
// Each chunk after the first begins this far before the end of the one
// before, so that a mark across the boundary is seen whole.
constexpr std::size_t kOverlap = 20;
// The longest test looks 10 bytes ahead of its position.
constexpr std::size_t kMarkReach = 10;

bool at(const uint8_t* p, std::string_view bytes) {
  return std::memcmp(p, bytes.data(), bytes.size()) == 0;
}

// The type whose self-extractor mark stands at `p` with scan count `count`,
// or nullptr. The windows keep each mark to where its stub puts it.
const char* mark_type(const uint8_t* p, uint32_t count) {
  if ((count < 3500 || count > 12700) && at(p, "PK\x03\x04")) return "ZIP";
  if (count < 1024 && at(p, "aRJsfX")) return "ARJ";
  if (count < 100 && at(p, "'s SFX")) return "LZH";
  if (count > 18000 && at(p, "SQZ") && at(p + 7, "SFX")) return "SQZ";
  return nullptr;
}

}  // namespace

int scan_self_extractor(const Config& config, DosFile& file, std::vector<uint8_t>& disk_buffer) {
  const std::size_t chunk = disk_buffer.size();
  const int64_t length = file.size();
  int result = kUnknownArchive;
  int64_t offset = 0;
  // Advanced by the positions examined, not by the file offset: it runs 11
  // ahead for every chunk boundary crossed, and the windows are judged by it.
  uint32_t counter = 0;

  bool positioned = file.seek(0);
  while (positioned && offset < length && counter <= kScanLimit) {
    long got = file.read(disk_buffer.data(), chunk);
    // A failed read ends the scan as the end of the file would.
    if (got <= 0) break;
    const std::size_t n = static_cast<std::size_t>(got);

    std::size_t stop = n >= kMarkReach ? n - kMarkReach + 1 : 0;
    bool matched = false;
    for (std::size_t k = 0; k + kMarkReach <= n; ++k) {
      const uint32_t count = counter + static_cast<uint32_t>(k);
      if (const char* type = mark_type(&disk_buffer[k], count)) {
        result = find_archiver(config, type);
        matched = true;
        stop = k;
        break;
      }
      if (count > kScanLimit) {
        stop = k;
        break;
      }
    }
    if (matched && result != kUnknownArchive) break;
    // A buffer of 20 bytes or less could not move past the overlap: its
    // first chunk is all that is scanned.
    if (n < chunk || chunk <= kOverlap) break;
    offset += static_cast<int64_t>(n - kOverlap);
    positioned = file.seek(offset);
    counter += static_cast<uint32_t>(stop);
  }

  if (result == kUnknownArchive && second_last_byte(file) == 0xFE) {
    result = find_archiver(config, "PAK");
  }
  return result;
}

}  // namespace trevask
