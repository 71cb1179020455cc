// An open file as the program's steps use it, whatever it stands on: the
// host's file in the program, a file kept in memory in tests. The text-mode
// reading (CR LF, Ctrl-Z, the read-ahead) is the same on all of them and
// lives here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trevask {

// A file's last-written stamp at full host precision.
struct FileStamp {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// What one open of a file stands on. Transfers are one attempt each, as the
// system call: the count moved, 0 at the end of the file, or -1 with errno
// set. Once closed it answers every call with a failure.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual bool is_open() const = 0;
  virtual long read(void* buffer, std::size_t count) = 0;
  virtual long write(const void* data, std::size_t count) = 0;
  // Reads at `offset` (not negative), leaving the position where it stands.
  virtual long read_at(void* buffer, std::size_t count, int64_t offset) = 0;
  // Moves up to `count` bytes from `source`'s position to ours without
  // passing them through the program, both positions advancing; -1 when it
  // did not (these two files cannot be copied between so, or it failed).
  virtual long copy_from(OpenFile& source, std::size_t count) = 0;
  // To `offset` (not negative) from the start.
  virtual bool seek(int64_t offset) = 0;
  // Back by `count` bytes from where the position stands.
  virtual bool step_back(int64_t count) = 0;
  virtual int64_t size() const = 0;  // -1 on error
  virtual bool truncate(int64_t size) = 0;
  virtual std::optional<FileStamp> stamp() const = 0;
  virtual bool set_stamp(const FileStamp& stamp) = 0;
  // 0 when closed cleanly; closed either way.
  virtual int close() = 0;
};

// An open file; closed when destroyed. Move-only.
class DosFile {
 public:
  DosFile() = default;
  explicit DosFile(std::unique_ptr<OpenFile> backend);
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  bool is_open() const { return backend_ && backend_->is_open(); }

  // Raw reads and writes: the count transferred, 0 at end of file, -1 on error.
  long read(void* buffer, std::size_t count);
  long write(const void* data, std::size_t count);
  // A raw read at `offset` from the start, in one call, that leaves the
  // position (and what text reads have read ahead) as it was.
  long read_at(void* buffer, std::size_t count, int64_t offset);
  // Moves up to `count` bytes from `source`'s position to ours inside the
  // kernel, both positions advancing: the count moved, 0 when the kernel
  // reports the source's end, -1 when it did not move them (these two files
  // or this kernel do not allow it, or a read or write failed): the caller
  // then reads and writes itself, which tells those apart.
  long copy_from(DosFile& source, std::size_t count);

  // Text-mode read, as fgets with a buffer of `limit` bytes: at most limit-1
  // characters, ending after a line feed (kept). CR LF arrives as LF alone and
  // Ctrl-Z ends the file. Returns false when nothing could be read. `hit_end`
  // is set when the read ran into the end of the file (as feof after fgets).
  bool read_text(std::string& piece, std::size_t limit, bool* hit_end = nullptr);

  bool seek(int64_t offset);  // from the start of the file
  int64_t size() const;       // -1 on error
  bool truncate(int64_t size);

  std::optional<FileStamp> stamp() const;
  bool set_stamp(const FileStamp& stamp);

  // 0 when closed cleanly.
  int close();

 private:
  // Gives back the bytes read ahead for text reads, so that raw reads and
  // writes carry on where the text reads stopped.
  void drop_read_ahead();
  void forget_read_ahead();
  // The byte `ahead` places past the text read position; -1 at end of file.
  int peek_text(std::size_t ahead);

  std::unique_ptr<OpenFile> backend_;
  // Text-mode read-ahead: raw bytes, translated as they are taken.
  std::string text_buffer_;
  std::size_t text_pos_ = 0;
  bool text_eof_ = false;
};

}  // namespace trevask
