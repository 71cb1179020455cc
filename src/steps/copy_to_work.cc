#include <algorithm>
#include <cerrno>

#include "steps/downloads.h"

namespace trevask {
namespace {

constexpr std::size_t kPage = 4096;

// What a piece of the copy returns in place of a count.
constexpr long kSourceUnreadable = -1;  // the copy cannot be made at all
constexpr long kDiskFull = -2;          // the destination took less than was read

// The kernel's pieces, sized by the time they take. A stop (INT, TERM, HUP)
// is looked at between pieces and must be acted on within about a tenth of
// a second even from a slow drive, while a fast one is best served by large
// pieces: each piece aims at a fiftieth of a second at the pace the last
// one went. The first is small, since nothing is known of the drive yet,
// and a fast drive's pieces grow fourfold at a time.
class KernelPieces {
 public:
  static constexpr std::size_t kSmallest = std::size_t{64} << 10;
  static constexpr std::size_t kLargest = std::size_t{8} << 20;
  static constexpr int64_t kAimMicroseconds = 20000;

  std::size_t next() const { return size_; }
  // `moved` bytes went in `microseconds`.
  void went(std::size_t moved, int64_t microseconds) {
    // A short piece (the file's end) tells little of the pace.
    if (moved < size_ / 2) return;
    std::size_t wanted = size_ * 4;
    if (microseconds > 0) {
      const double paced =
          static_cast<double>(moved) * kAimMicroseconds / static_cast<double>(microseconds);
      if (paced < static_cast<double>(wanted)) wanted = static_cast<std::size_t>(paced);
    }
    size_ = std::clamp(wanted / kPage * kPage, kSmallest, kLargest);
  }

 private:
  std::size_t size_ = kSmallest;
};

// The next piece of the copy: moved by the kernel while it will, in a
// piece sized by `pieces`, else read into the buffer, `chunk` bytes at
// most, and written from it. The count moved (0 at the end),
// kSourceUnreadable or kDiskFull.
long copy_piece(Clock& clock, std::vector<uint8_t>& buffer, DosFile& in, DosFile& out,
                std::size_t chunk, KernelPieces& pieces, bool& kernel_copies) {
  if (kernel_copies) {
    const std::size_t size = pieces.next();
    const int64_t start = clock.steady_microseconds();
    long moved = out.copy_from(in, size);
    if (moved > 0) {
      pieces.went(static_cast<std::size_t>(moved), clock.steady_microseconds() - start);
      return moved;
    }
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

CopyResult Stager::copy_to_work(std::string_view source, std::string_view destination) {
  DosFs& fs = fs_;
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
  // DISK_BUFFER is what the buffer moves at a time; the kernel's pieces go
  // by the drive's pace instead (the page cache, not the size of our calls,
  // decides what reaches the drive).
  const std::size_t chunk = std::min<std::size_t>(config_.disk_buffer_size, disk_buffer_.size());
  KernelPieces pieces;
  bool kernel_copies = chunk > 0;
  for (;;) {
    if (stop_.requested()) {
      // Asked to stop (INT, TERM, HUP): no partial copy stays behind.
      in.close();
      out.close();
      fs.remove_file(destination);
      return CopyResult::stopped;
    }
    // Without a buffer nothing could be read, and an empty copy must not
    // pass for a good one.
    long n = copy_piece(clock_, disk_buffer_, in, out, chunk, pieces, kernel_copies);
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
