#include <array>
#include <memory>

#include "ports/dos_fs.h"
#include "steps/archive.h"

namespace trevask {
namespace {

// The bytes of a read that most files need, kept on the stack.
constexpr std::size_t kSmallStart = 4096;

}  // namespace

int detect_archive_type(const Config& config, DosFs& fs, std::vector<uint8_t>& disk_buffer,
                        std::string_view path) {
  DosFile file = fs.open_to_examine(path);
  if (!file.is_open()) return kUnknownArchive;

  // One read serves every test; the byte before the last is read apart only
  // when a test needs it of a file that read did not take whole.
  const std::string extension = extension_of(path);
  const std::size_t chunk = disk_buffer.size();
  const std::size_t wanted = archive_start_size(extension, chunk);
  std::array<uint8_t, kSmallStart> small;
  std::unique_ptr<uint8_t[]> large;
  uint8_t* bytes = small.data();
  if (wanted > small.size()) {
    large = std::make_unique_for_overwrite<uint8_t[]>(wanted);
    bytes = large.get();
  }
  const long got = file.read(bytes, wanted);
  FileStart start;
  start.bytes = bytes;
  start.count = got > 0 ? static_cast<std::size_t>(got) : 0;
  start.whole = got >= 0 && start.count < wanted;

  const int result = archive_type(config, extension, start, chunk, [&file]() -> int {
    const int64_t length = file.size();
    if (length < 2) return -1;
    uint8_t byte = 0;
    if (file.read_at(&byte, 1, length - 2) != 1) return -1;
    return byte;
  });
  file.close();
  return result;
}

}  // namespace trevask
