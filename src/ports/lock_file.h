// A lock file shared between nodes: its existence is the lock, as every node
// has always understood it. The holder also keeps an exclusive flock(2) on it
// for as long as it holds it, so that a lock file left by a node that died
// (killed, or the machine lost power) can be told from a live one and taken
// over.
#pragma once

#include <memory>
#include <string>

namespace trevask {

enum class LockTake {
  taken,          // the file is ours: we made it, or took over a dead node's
  held,           // a live node holds it (or something that is not a lock file)
  cannot_create,  // the file cannot be made at all (no directory, no permission)
};

// A lock file kept elsewhere than on the host (a file system in memory, in
// tests): its holder lets go of it when destroyed.
class LockHold {
 public:
  virtual ~LockHold() = default;
};

// A taken lock; released (the file deleted, then the flock dropped) when
// destroyed. Move-only.
class LockFile {
 public:
  LockFile() = default;
  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile() { release(); }

  bool held() const { return fd_ >= 0 || hold_ != nullptr; }
  // Held by the file's existence alone: we made it, but the host refused
  // the flock for another reason than another holder (no lock daemon on an
  // NFS mount, say). Nobody can then tell it from a dead node's.
  bool without_flock() const { return fd_ >= 0 && !flocked_; }
  // Deletes the file while the flock is still held, so that a waiter that
  // gets the flock next finds the name gone or naming a newer file.
  void release();

  // One attempt at the lock file `host_path`, created with `mode` (applied
  // whatever the umask, so that the other nodes keep their access).
  static LockTake take(const std::string& host_path, unsigned mode, LockFile& lock);

  // The second half of an attempt, on a descriptor of the lock file opened
  // earlier (and given to us to keep or close): the flock, then the check
  // that the file still bears the name. What a node that opened the file
  // just before another node released it meets when its turn comes.
  enum class Claim { taken, busy, renamed };
  // `created`: we made the file in this attempt, so that it is ours by its
  // existence even when the host cannot flock it.
  static Claim claim(int fd, const std::string& host_path, LockFile& lock, bool created = false);

  // Holds the lock through `hold` in place of a host file.
  void adopt(std::unique_ptr<LockHold> hold);

 private:
  int fd_ = -1;
  bool flocked_ = false;
  std::string path_;
  std::unique_ptr<LockHold> hold_;
};

}  // namespace trevask
