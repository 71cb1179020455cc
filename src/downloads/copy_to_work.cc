#include <algorithm>
#include <cerrno>

#include "downloads/downloads.h"
#include "session/session.h"

namespace trevask {
namespace {

constexpr std::size_t kPage = 4096;

// What a piece of the copy returns in place of a count.
constexpr long kSourceUnreadable = -1;  // the copy cannot be made at all
constexpr long kDiskFull = -2;          // the destination took less than was read

// The next piece of the copy, at most `chunk` bytes: moved by the kernel
// while it will, else read into the buffer and written from it. The count
// read (0 at the end), kSourceUnreadable or kDiskFull.
long copy_piece(DosFile& in, DosFile& out, std::vector<uint8_t>& buffer, std::size_t chunk,
                bool& kernel_copies) {
  if (kernel_copies) {
    // The kernel moves whole pages fastest: its pieces are cut to whole
    // pages where DISK_BUFFER holds one (65535 moves 61440 at a time),
    // and never exceed it.
    const std::size_t pages = chunk >= kPage ? chunk / kPage * kPage : chunk;
    long moved = out.copy_from(in, pages);
    if (moved > 0) return moved;
    // Refused, failed or at the end: the buffer takes over from here. It
    // tells a failed read from a failed write, and it reads on where the
    // kernel saw an end that is none (a file whose size it cannot see).
    kernel_copies = false;
  }
  long n = chunk == 0 ? kSourceUnreadable : in.read(buffer.data(), chunk);
  if (n < 0) return kSourceUnreadable;
  if (n == 0) return 0;
  if (out.write(buffer.data(), static_cast<std::size_t>(n)) != n) return kDiskFull;
  return n;
}

}  // namespace

CopyResult copy_to_work(Session& session, std::string_view source, std::string_view destination) {
  DosFs& fs = session.fs;
  DosFile in = fs.open(source, Access::read, Share::deny_write);
  // Made new: a file linked in under the copy's name keeps what it holds.
  DosFile out = fs.create_fresh(destination);
  // No room for one more file (no blocks, no inodes, the quota used up) is
  // a full work drive: the file goes from its own drive.
  if (in.is_open() && !out.is_open() && (errno == ENOSPC || errno == EDQUOT)) {
    return CopyResult::no_space;
  }
  if (!in.is_open() || !out.is_open()) return CopyResult::cant_open;

  std::optional<FileStamp> stamp = in.stamp();
  std::vector<uint8_t>& buffer = session.disk_buffer;
  // DISK_BUFFER stays the most that one call moves, the sysop's tuning for
  // the drive, whether the kernel or the buffer moves it.
  const std::size_t chunk = std::min<std::size_t>(session.config.disk_buffer_size, buffer.size());
  bool kernel_copies = chunk > 0;
  for (;;) {
    if (stop_requested()) {
      // Asked to stop (INT, TERM, HUP): no partial copy stays behind.
      in.close();
      out.close();
      fs.remove_file(destination);
      stop_if_asked(session);
      return CopyResult::cant_open;
    }
    // Without a buffer nothing could be read, and an empty copy must not
    // pass for a good one.
    long n = copy_piece(in, out, buffer, chunk, kernel_copies);
    if (n == 0) break;
    if (n == kSourceUnreadable) {
      // The source could not be read (a bad sector on the disc, say): the
      // file cannot be sent at all, so this counts as a failed open and no
      // partial copy is left behind.
      in.close();
      out.close();
      fs.remove_file(destination);
      return CopyResult::cant_open;
    }
    if (n == kDiskFull) {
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
