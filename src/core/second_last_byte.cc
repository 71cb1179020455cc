/*
 * Finds a file's next-to-last byte, calling back only when the start isn't whole; -1 means none.
 */
#include "core/archive_type.h"

namespace trevask {

int second_last_byte_of(const FileStart& start, const SecondLastByte& second_last_byte) {
  if (start.whole) return start.count >= 2 ? start.bytes[start.count - 2] : -1;
  return second_last_byte ? second_last_byte() : -1;
}

}  // namespace trevask
