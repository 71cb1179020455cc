/*
 * Finds a file's second-last byte, from the bytes already held when they are the whole file, else
 * by one read; -1 means none.
 */
#include "ports/dos_fs.h"
#include "steps/archive.h"

namespace trevask {

int second_last_byte(DosFile& file, const FileStart& start) {
  if (start.whole) return start.count >= 2 ? start.bytes[start.count - 2] : -1;
  int64_t length = file.size();
  if (length < 2) return -1;
  uint8_t byte = 0;
  if (file.read_at(&byte, 1, length - 2) != 1) return -1;
  return byte;
}

}  // namespace trevask
