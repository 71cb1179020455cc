#include <algorithm>

#include "downloads/downloads.h"
#include "session/session.h"

namespace trevask {

CopyResult copy_to_work(Session& session, std::string_view source, std::string_view destination) {
  DosFs& fs = session.fs;
  DosFile in = fs.open(source, Access::read, Share::deny_write);
  DosFile out = fs.open(destination, Access::read_write, Share::deny_all, /*create=*/true,
                        /*truncate=*/true);
  if (!in.is_open() || !out.is_open()) return CopyResult::cant_open;

  std::optional<FileStamp> stamp = in.stamp();
  std::vector<uint8_t>& buffer = session.disk_buffer;
  const std::size_t chunk = std::min<std::size_t>(session.config.disk_buffer_size, buffer.size());
  for (;;) {
    // Without a buffer nothing could be read, and an empty copy must not
    // pass for a good one.
    long n = chunk == 0 ? -1 : in.read(buffer.data(), chunk);
    if (n == 0) break;
    if (n < 0) {
      // The source could not be read (a bad sector on the disc, say): the
      // file cannot be sent at all, so this counts as a failed open and no
      // partial copy is left behind.
      in.close();
      out.close();
      fs.remove_file(destination);
      return CopyResult::cant_open;
    }
    if (out.write(buffer.data(), static_cast<std::size_t>(n)) != n) {
      in.close();
      out.close();
      fs.remove_file(destination);
      return CopyResult::no_space;
    }
  }
  // Before closing, so that the close does not stamp the file anew.
  if (stamp) out.set_stamp(*stamp);
  in.close();
  out.close();
  return CopyResult::copied;
}

}  // namespace trevask
