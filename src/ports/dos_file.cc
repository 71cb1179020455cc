/*
 * Puts text-mode reading on top of a raw backend by means of a read-ahead buffer. While that
 * buffer holds unread bytes, the backend's position is ahead of the caller's, so raw reads,
 * writes, copies and truncation first step it back. A seek just discards the buffer, and read_at
 * leaves both alone.
 */
#include "ports/dos_file.h"

#include <utility>

namespace trevask {
namespace {

constexpr std::size_t kTextChunk = 4096;
constexpr int kCtrlZ = 0x1A;

}  // namespace

DosFile::DosFile(std::unique_ptr<OpenFile> backend) : backend_(std::move(backend)) {}

DosFile::DosFile(DosFile&& other) noexcept
    : backend_(std::move(other.backend_)),
      text_buffer_(std::move(other.text_buffer_)),
      text_pos_(other.text_pos_),
      text_eof_(other.text_eof_) {
  // A moved-from string has no promised content, so the source's buffer and position are reset
  // together.
  other.forget_read_ahead();
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    // Self-assignment must not get here: close() would destroy the backend about to be moved.
    close();
    backend_ = std::move(other.backend_);
    text_buffer_ = std::move(other.text_buffer_);
    text_pos_ = other.text_pos_;
    text_eof_ = other.text_eof_;
    other.forget_read_ahead();
  }
  return *this;
}

DosFile::~DosFile() {
  close();
}

void DosFile::forget_read_ahead() {
  text_buffer_.clear();
  text_pos_ = 0;
  text_eof_ = false;
}

void DosFile::drop_read_ahead() {
  // With 4096 bytes buffered and 100 taken, the backend steps back 3996. A Ctrl-Z that ended the
  // text was not taken, so a raw read starts on it.
  const std::size_t unread = text_buffer_.size() - text_pos_;
  if (unread > 0) backend_->step_back(static_cast<int64_t>(unread));
  forget_read_ahead();
}

long DosFile::read(void* buffer, std::size_t count) {
  if (!is_open()) return -1;
  drop_read_ahead();
  return backend_->read(buffer, count);
}

long DosFile::read_at(void* buffer, std::size_t count, int64_t offset) {
  if (!is_open() || offset < 0) return -1;
  return backend_->read_at(buffer, count, offset);
}

long DosFile::write(const void* data, std::size_t count) {
  if (!is_open()) return -1;
  drop_read_ahead();
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    long n = backend_->write(bytes + done, count - done);
    // A short count tells the caller the disk is full; -1 only when nothing
    // at all was written.
    if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
    // No progress ends the loop, which would otherwise spin.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long DosFile::copy_from(DosFile& source, std::size_t count) {
  if (!is_open() || !source.is_open()) return -1;
  drop_read_ahead();
  // The backends copy from and to their own positions, so both files must give back their
  // read-ahead first.
  source.drop_read_ahead();
  return backend_->copy_from(*source.backend_, count);
}

// Needs an open file. Taken bytes are dropped before each refill, but unread ones stay: at
// position 4095 of 4096 with `ahead` 1, the last byte moves to index 0 and the new chunk follows
// it.
int DosFile::peek_text(std::size_t ahead) {
  while (text_pos_ + ahead >= text_buffer_.size()) {
    text_buffer_.erase(0, text_pos_);
    text_pos_ = 0;
    char chunk[kTextChunk];
    long n = backend_->read(chunk, sizeof chunk);
    // A read error ends the text as the end of the file would.
    if (n <= 0) return -1;
    text_buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  // Unsigned, so that byte 0xFF comes back as 255 and not as the -1 of the end.
  return static_cast<unsigned char>(text_buffer_[text_pos_ + ahead]);
}

bool DosFile::read_text(std::string& piece, std::size_t limit, bool* hit_end) {
  piece.clear();
  bool ended = false;
  if (!is_open()) {
    if (hit_end) *hit_end = false;
    return false;
  }
  // Room for at least one character, or a caller's read loop would never end.
  while (limit >= 2 && piece.size() < limit - 1) {
    int c = text_eof_ ? -1 : peek_text(0);
    if (c < 0 || c == kCtrlZ) {
      // The end stays until the next seek, as a stream's end-of-file flag.
      text_eof_ = true;
      ended = true;
      break;
    }
    // Only a CR directly before LF is skipped; a lone one, even as the last byte, is kept.
    if (c == '\r' && peek_text(1) == '\n') {
      ++text_pos_;
      c = '\n';
    }
    ++text_pos_;
    piece += static_cast<char>(c);
    if (c == '\n') break;
  }
  // The loop never ran, so report an end met by an earlier read.
  if (limit < 2) ended = text_eof_;
  if (hit_end) *hit_end = ended;
  return !piece.empty();
}

bool DosFile::seek(int64_t offset) {
  if (!is_open() || offset < 0) return false;
  forget_read_ahead();
  return backend_->seek(offset);
}

int64_t DosFile::size() const {
  return is_open() ? backend_->size() : -1;
}

bool DosFile::truncate(int64_t size) {
  if (!is_open() || size < 0) return false;
  drop_read_ahead();
  return backend_->truncate(size);
}

std::optional<FileStamp> DosFile::stamp() const {
  if (!is_open()) return std::nullopt;
  return backend_->stamp();
}

bool DosFile::set_stamp(const FileStamp& stamp) {
  return is_open() && backend_->set_stamp(stamp);
}

int DosFile::close() {
  if (!is_open()) return -1;
  // The backend is let go even when closing fails, so a second close() returns -1.
  const int result = backend_->close();
  backend_.reset();
  forget_read_ahead();
  return result == 0 ? 0 : -1;
}

}  // namespace trevask
