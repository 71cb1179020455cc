/*
 * Keeps a whole disk in one map from host path to entry and serves the DOS file calls from it,
 * with sharing conflicts, full disks, read errors and failed allocations produced on demand. A
 * call turns its DOS path into a host path through the drive map, finds the entry, and answers
 * from it or changes it. Each open is an object registered in two sets, one for the whole tree and
 * one for its node. Nodes built on the same tree share entries, free room, held directories and
 * lock files, but each has its own set of opens and holds at most one directory. Failed opens
 * leave their reason in errno.
 */
#include "support/memory_dos_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <utility>

#include "core/dos_text.h"
#include "core/dos_wildcard.h"

namespace trevask::testing {
namespace {

// "/a/b" gives "/a"; "/a" and a name without any slash both give "/", so the result is never
// empty.
std::string parent_of(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
}

// The root already ends in its slash. Adding another would give "//name", which matches no key of
// the tree.
std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? dir + name : dir + "/" + name;
}

// The lock flock would take for a sharing mode: 2 exclusive, 1 shared, 0
// none.
int lock_for(Access access, Share share) {
  // Two readers under deny_write both get 1 and can coexist, while a writer gets 2 and shares with
  // no other locked open. Compatibility gives 0, which conflicts with nothing.
  switch (share) {
    case Share::deny_all:
      return 2;
    case Share::deny_write:
      return access == Access::read ? 1 : 2;
    case Share::compatibility:
      break;
  }
  return 0;
}

}  // namespace

// Held by shared pointer from its entry, its opens and its lock. When rewrite_file puts another
// file under the name, those who have this one open keep it.
struct MemoryFile {
  std::string bytes;
  FileStamp stamp;
  bool read_only = false;
  // An offset into the file: reads that start before it are cut short there, and reads that start
  // at it or later fail.
  std::optional<int64_t> reads_fail_from;
  // Set: each read throws std::bad_alloc, after calling this.
  std::function<void()> memory_runs_out;
  bool locked = false;  // a lock file that a live node holds
};

// `file` is set only for the kind `file`, so callers can test that pointer instead of the kind.
struct MemoryEntry {
  enum class Kind { file, dir, link } kind = Kind::file;
  std::shared_ptr<MemoryFile> file;
  std::string target;  // of a link, a host path
};

// Also the source of names for the drive map, which is how a DOS name finds an entry written in
// another case.
class MemoryTree final : public DirNames {
 public:
  // The root must be there from the start: making anything directly below it requires its parent
  // to be a directory.
  MemoryTree() { entries["/"] = MemoryEntry{MemoryEntry::Kind::dir, nullptr, {}}; }

  // The sorted order matters: names_in relies on it to find a directory's entries side by side.
  std::map<std::string, MemoryEntry> entries;  // by host path
  // Unset means a disk without limit. Only write and rewrite_file take from it; set-up does not.
  std::optional<int64_t> room;                 // bytes the disk still takes
  std::set<std::string> held_dirs;
  // Plain pointers, not owners: an open puts itself in when constructed and must take itself out
  // in close, before it is destroyed.
  std::set<MemoryOpenFile*> opens;  // of every node, judged for sharing
  int64_t clock = 1'700'000'000'000'000'000;

  // Each change a later stamp, a nanosecond apart.
  FileStamp now() {
    ++clock;
    // Split into seconds and nanoseconds: the first call gives 1'700'000'000 and 1.
    return FileStamp{clock / 1'000'000'000, clock % 1'000'000'000};
  }

  MemoryEntry* find(const std::string& path) {
    auto it = entries.find(path);
    return it == entries.end() ? nullptr : &it->second;
  }
  bool is_dir(const std::string& path) {
    const MemoryEntry* entry = find(path);
    return entry && entry->kind == MemoryEntry::Kind::dir;
  }
  // The names in `dir`, in byte order.
  std::vector<std::string> names_in(const std::string& dir) const {
    std::vector<std::string> names;
    // The slash at the end keeps neighbours out: for "/a" the prefix is "/a/", which "/ab" does
    // not start with.
    const std::string prefix = dir == "/" ? dir : dir + "/";
    for (auto it = entries.lower_bound(prefix); it != entries.end(); ++it) {
      // Keys with the same prefix are adjacent in the map, so the first one without it ends the
      // search.
      if (it->first.compare(0, prefix.size(), prefix) != 0) break;
      const std::string rest = it->first.substr(prefix.size());
      // An empty rest is the root met in its own listing; a slash in the rest means a deeper
      // entry, such as "/a/b/c" when listing "/a".
      if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return names;
  }
  // The entry a path names once its links are followed.
  MemoryEntry* followed(std::string path) {
    // The limit ends a ring of links, which then counts as missing. The path is looked up as one
    // key, so only a link at its last name is followed.
    for (int hops = 0; hops < 8; ++hops) {
      MemoryEntry* entry = find(path);
      if (!entry || entry->kind != MemoryEntry::Kind::link) return entry;
      // A relative target counts from the link's own directory: "b" in a link at "/a/l" leads to
      // "/a/b".
      path =
          entry->target.starts_with('/') ? entry->target : joined(parent_of(path), entry->target);
    }
    return nullptr;
  }
  // A file's bytes cut or grown to `size` without the disk's say, as set-up
  // and deletion do: what it gave up is room again, as on a real disk.
  void resize(MemoryFile& file, std::size_t size) {
    // Cutting 10 bytes to 4 gives back 6. Growth is not charged here, so a caller that must
    // respect the limit does its own accounting.
    if (room && size < file.bytes.size()) *room += static_cast<int64_t>(file.bytes.size() - size);
    file.bytes.resize(size);
  }
  void erase(const std::string& path) {
    auto it = entries.find(path);
    if (it == entries.end()) return;
    if (it->second.file) resize(*it->second.file, 0);
    entries.erase(it);
  }
  std::shared_ptr<MemoryFile> add_file(const std::string& path, bool read_only) {
    auto file = std::make_shared<MemoryFile>();
    file->stamp = now();
    file->read_only = read_only;
    // Replaces whatever entry had the name, without returning its room. A caller that needs the
    // old file must take its shared pointer first.
    entries[path] = MemoryEntry{MemoryEntry::Kind::file, file, {}};
    return file;
  }

  bool exists(const std::string& path) override { return find(path) != nullptr; }
  std::optional<std::string> variant(const std::string& dir, const std::string& name) override {
    std::optional<std::string> found;
    look_up(dir, name, found);
    return found;
  }
  // False means that there is no such directory; true with `found` empty means that the directory
  // is there but no name in it matches.
  bool look_up(const std::string& dir, const std::string& name,
               std::optional<std::string>& found) override {
    found.reset();
    if (!is_dir(dir)) return false;
    // In byte order, so the first that matches is the lowest.
    for (const std::string& entry : names_in(dir)) {
      if (same_name(entry, name)) {
        found = entry;
        break;
      }
    }
    return true;
  }
  // Lookups read the entries afresh each time, so there is nothing to bring up to date.
  void made(const std::string&, const std::string&) override {}
};

// One open of a file of the tree.
class MemoryOpenFile final : public OpenFile {
 public:
  MemoryOpenFile(std::shared_ptr<MemoryTree> tree, std::shared_ptr<MemoryFile> file, Access access,
                 int lock, std::shared_ptr<std::set<MemoryOpenFile*>> opened)
      : tree_(std::move(tree)),
        file_(std::move(file)),
        access_(access),
        lock_(lock),
        opened_(std::move(opened)) {
    tree_->opens.insert(this);
    opened_->insert(this);
  }
  MemoryOpenFile(const MemoryOpenFile&) = delete;
  MemoryOpenFile& operator=(const MemoryOpenFile&) = delete;
  ~MemoryOpenFile() override { close(); }

  // Whether an open with `lock` of `file` must be refused for this one.
  bool refuses(const MemoryFile* file, int lock) const {
    // Lock 1 against 1 passes, 2 against 1 or 2 is refused, and 0 on either side passes. A closed
    // open no longer stands in the way.
    return open_ && file_.get() == file && lock != 0 && lock_ != 0 && (lock == 2 || lock_ == 2);
  }

  bool is_open() const override { return open_; }
  long read(void* buffer, std::size_t count) override {
    // Going through read_at gives both kinds of read the same faults; the position moves only by
    // what was really read.
    const long n = read_at(buffer, count, position_);
    if (n > 0) position_ += n;
    return n;
  }
  long write(const void* data, std::size_t count) override {
    if (!open_ || access_ == Access::read) return fail(EBADF);
    std::string& bytes = file_->bytes;
    // Done at each write, so an earlier seek has no effect on where appended bytes go.
    if (access_ == Access::append) position_ = static_cast<int64_t>(bytes.size());
    const auto end = static_cast<std::size_t>(position_) + count;
    // Only bytes past the present end use room. In a file of 10 bytes, 6 bytes written at position
    // 8 end at 14, a growth of 4.
    const std::size_t growth = end > bytes.size() ? end - bytes.size() : 0;
    if (tree_->room && static_cast<int64_t>(growth) > *tree_->room) {
      // With room for 1 of those 4, the cut is 3 and the write shrinks from 6 bytes to 3: two
      // overwrite, one is added. The caller sees a short count, and ENOSPC only when nothing fits.
      const auto cut = static_cast<std::size_t>(static_cast<int64_t>(growth) - *tree_->room);
      count = cut >= count ? 0 : count - cut;
      if (count == 0) return fail(ENOSPC);
    }
    if (bytes.size() < static_cast<std::size_t>(position_) + count) {
      const std::size_t before = bytes.size();
      bytes.resize(static_cast<std::size_t>(position_) + count);
      // Charged after the cut, so the growth is never more than the room left. A gap left by
      // seeking past the end is filled with zero bytes and charged too.
      if (tree_->room) *tree_->room -= static_cast<int64_t>(bytes.size() - before);
    }
    std::copy_n(static_cast<const char*>(data), count, bytes.begin() + position_);
    position_ += static_cast<int64_t>(count);
    file_->stamp = tree_->now();
    return static_cast<long>(count);
  }
  long read_at(void* buffer, std::size_t count, int64_t offset) override {
    if (!open_ || access_ == Access::write || access_ == Access::append) return fail(EBADF);
    // Tested before the other faults and the end of the file, so even a read that would return
    // nothing throws.
    if (file_->memory_runs_out) {
      file_->memory_runs_out();
      throw std::bad_alloc();
    }
    if (file_->reads_fail_from) {
      if (offset >= *file_->reads_fail_from) return fail(EIO);
      // With the fault at 100 in a longer file, 50 bytes asked for at 80 give 20, and the next
      // read, at 100, fails with EIO.
      count = std::min(count, static_cast<std::size_t>(*file_->reads_fail_from - offset));
    }
    const std::string& bytes = file_->bytes;
    // Returning here also keeps the subtraction below from wrapping round, as its operands are
    // unsigned.
    if (offset >= static_cast<int64_t>(bytes.size())) return 0;
    count = std::min(count, bytes.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes.begin() + offset, count, static_cast<char*>(buffer));
    return static_cast<long>(count);
  }
  // No kernel here: the caller reads and writes itself.
  long copy_from(OpenFile&, std::size_t) override { return fail(EXDEV); }
  bool seek(int64_t offset) override {
    if (!open_) return false;
    // Not checked against the size: past the end a read returns 0, and a write fills the gap.
    position_ = offset;
    return true;
  }
  bool step_back(int64_t count) override {
    // A step larger than the position is refused whole, so the position cannot become negative
    // this way.
    if (!open_ || count > position_) return false;
    position_ -= count;
    return true;
  }
  int64_t size() const override { return open_ ? static_cast<int64_t>(file_->bytes.size()) : -1; }
  bool truncate(int64_t size) override {
    if (!open_ || access_ == Access::read) return false;
    tree_->resize(*file_, static_cast<std::size_t>(size));
    file_->stamp = tree_->now();
    return true;
  }
  std::optional<FileStamp> stamp() const override {
    if (!open_) return std::nullopt;
    return file_->stamp;
  }
  bool set_stamp(const FileStamp& stamp) override {
    if (!open_) return false;
    file_->stamp = stamp;
    return true;
  }
  // Only ends the open; the object itself stays with its owner. A second call returns -1 and
  // changes nothing, so the destructor can call it after close_all already has.
  int close() override {
    if (!open_) return -1;
    open_ = false;
    tree_->opens.erase(this);
    opened_->erase(this);
    return 0;
  }

 private:
  static long fail(int error) {
    errno = error;
    return -1;
  }

  // Shared ownership of the tree and of the node's set lets an open that outlives its MemoryDosFs
  // still take itself out of both.
  std::shared_ptr<MemoryTree> tree_;
  std::shared_ptr<MemoryFile> file_;
  Access access_;
  int lock_;
  std::shared_ptr<std::set<MemoryOpenFile*>> opened_;
  bool open_ = true;
  int64_t position_ = 0;
};

namespace {

// A lock file taken: deleted, if it still bears the name, when let go of.
class MemoryLock final : public LockHold {
 public:
  MemoryLock(std::shared_ptr<MemoryTree> tree, std::string path, std::shared_ptr<MemoryFile> file)
      : tree_(std::move(tree)), path_(std::move(path)), file_(std::move(file)) {
    file_->locked = true;
  }
  ~MemoryLock() override {
    const MemoryEntry* entry = tree_->find(path_);
    // Compares the file, not just the name: if the lock file was deleted and another made under
    // its name, the new one is left alone.
    if (entry && entry->file == file_) tree_->erase(path_);
    file_->locked = false;
  }

 private:
  std::shared_ptr<MemoryTree> tree_;
  std::string path_;
  std::shared_ptr<MemoryFile> file_;
};

}  // namespace

MemoryDosFs::MemoryDosFs(const DriveMap& drives)
    : MemoryDosFs(drives, std::make_shared<MemoryTree>()) {
  // Only this constructor makes directories. A node that joins an existing tree finds the disk as
  // the others left it.
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (drives_.mapped(drive)) make_dirs(drives_.root(drive));
  }
  make_dirs(drives_.host_cwd());
}

MemoryDosFs::MemoryDosFs(const DriveMap& drives, std::shared_ptr<MemoryTree> tree)
    : tree_(std::move(tree)),
      drives_(drives.with_names(tree_)),
      opened_(std::make_shared<std::set<MemoryOpenFile*>>()) {}

// The opens are closed first, then the directory is let go of, so that another node on the same
// tree can hold it.
MemoryDosFs::~MemoryDosFs() {
  close_all();
  if (!held_.empty()) tree_->held_dirs.erase(held_);
}

// An empty result stands for a path that cannot be mapped, and callers test for it before they
// create anything.
std::string MemoryDosFs::where(std::string_view dos_path) const {
  return drives_.to_host(dos_path).value_or(std::string());
}

std::string MemoryDosFs::as_written(std::string_view dos_path) const {
  return drives_.as_written(dos_path).value_or(std::string());
}

void MemoryDosFs::make_dirs(std::string_view dos_path) {
  const std::string path = as_written(dos_path);
  std::string dir;
  // Starts after the leading slash and adds one name each time round: "/a/b" makes "/a", then
  // "/a/b". A name already there is left as it is, whatever its kind.
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    dir += "/" + path.substr(start, end - start);
    if (!tree_->find(dir)) tree_->entries[dir] = MemoryEntry{MemoryEntry::Kind::dir, nullptr, {}};
    start = end + 1;
  }
}

void MemoryDosFs::write_file(std::string_view dos_path, std::string_view bytes) {
  const std::string path = as_written(dos_path);
  make_dirs(parent_of(path));
  MemoryEntry* entry = tree_->find(path);
  std::shared_ptr<MemoryFile> file =
      entry && entry->file ? entry->file : tree_->add_file(path, false);
  file->bytes = bytes;
  file->stamp = tree_->now();
}

std::optional<std::string> MemoryDosFs::read_file(std::string_view dos_path) const {
  const MemoryEntry* entry = tree_->followed(where(dos_path));
  // A missing name or a directory gives no value, whereas an empty file gives an empty string.
  if (!entry || !entry->file) return std::nullopt;
  return entry->file->bytes;
}

bool MemoryDosFs::holds(std::string_view dos_path) const {
  return tree_->find(as_written(dos_path)) != nullptr;
}

void MemoryDosFs::make_read_only(std::string_view dos_path) {
  if (MemoryEntry* entry = tree_->followed(as_written(dos_path)); entry && entry->file) {
    entry->file->read_only = true;
  }
}

void MemoryDosFs::plant_link(std::string_view dos_path, const std::string& target) {
  tree_->entries[as_written(dos_path)] = MemoryEntry{MemoryEntry::Kind::link, nullptr, target};
}

void MemoryDosFs::fail_reads_from(std::string_view dos_path, int64_t offset) {
  if (MemoryEntry* entry = tree_->followed(as_written(dos_path)); entry && entry->file) {
    entry->file->reads_fail_from = offset;
  }
}

void MemoryDosFs::run_out_of_memory_reading(std::string_view dos_path,
                                            std::function<void()> first) {
  if (MemoryEntry* entry = tree_->followed(as_written(dos_path)); entry && entry->file) {
    // read_at takes a set function as the sign to throw, so an empty `first` is replaced by one
    // that does nothing; otherwise the fault would never happen.
    entry->file->memory_runs_out = first ? std::move(first) : [] {};
  }
}

void MemoryDosFs::fill_disk_after(int64_t bytes) {
  // Counted from now on: what the files already hold is not deducted.
  tree_->room = bytes;
}

std::optional<std::string> MemoryDosFs::host_path(std::string_view dos_path) const {
  return drives_.to_host(dos_path);
}

bool MemoryDosFs::in_held_dir(const std::string& host) const {
  // Only files directly in the held directory count, not those in directories below it.
  return !held_.empty() && parent_of(host) == held_;
}

std::string MemoryDosFs::explain_failed_open(std::string_view dos_path, Access access,
                                             bool create) const {
  // Works the reason out again from the tree as it is now, not from errno. What none of the
  // earlier cases explains is put down to sharing.
  const std::optional<std::string> host = host_path(dos_path);
  if (!host) {
    const char drive =
        dos_path.size() >= 2 && dos_path[1] == ':' ? dos_upper(dos_path[0]) : current_drive();
    return std::string(dos_path) + ": drive " + drive + ": is not mapped (TREVASK_DRIVE_" + drive +
           " is not set)";
  }
  const MemoryEntry* entry = tree_->followed(*host);
  if (!entry) {
    const std::string dir = parent_of(*host);
    // When the open was to create the file, its absence is no reason to fail; the missing
    // directory is, so that is what gets named.
    if (create && !tree_->is_dir(dir)) return dir + ": " + std::strerror(ENOENT);
    return *host + ": " + std::strerror(ENOENT);
  }
  if (entry->kind == MemoryEntry::Kind::dir) return *host + ": " + std::strerror(EISDIR);
  if (entry->file->read_only && access != Access::read) {
    return *host + ": " + std::strerror(EACCES);
  }
  return *host + ": in use by another process, which holds it against this open";
}

DosFile MemoryDosFs::open_file(std::string_view dos_path, Access access, Share share, bool create,
                               bool truncate, unsigned create_mode, bool only_new) {
  const std::string path = where(dos_path);
  if (path.empty()) return {};
  MemoryEntry* entry = tree_->find(path);
  bool made = false;
  if (!entry) {
    errno = ENOENT;
    if (!create || !tree_->is_dir(parent_of(path))) return {};
    // 0200 is the owner's write bit: mode 0444 makes a read-only file, 0644 a writable one.
    tree_->add_file(path, (create_mode & 0200) == 0);
    entry = tree_->find(path);
    // Lets the open that creates a read-only file write to it; later opens for writing are
    // refused.
    made = true;
  } else if (create && only_new) {
    errno = EEXIST;
    return {};
  }
  // What we write to is never reached through a link; what we only read may be.
  if (entry->kind == MemoryEntry::Kind::link) {
    // Set before the test, so a refused write reports ELOOP. A link that leads nowhere reports
    // ENOENT instead.
    errno = ELOOP;
    if (access != Access::read) return {};
    entry = tree_->followed(path);
    errno = ENOENT;
    if (!entry) return {};
  }
  if (entry->kind != MemoryEntry::Kind::file) {
    errno = EISDIR;
    return {};
  }
  const std::shared_ptr<MemoryFile> file = entry->file;
  if (file->read_only && access != Access::read && !made) {
    errno = EACCES;
    return {};
  }
  // The held directory's files are judged among our own opens only, as no
  // other node opens them.
  const int lock = lock_for(access, share);
  // This node's own earlier opens count as well. A file just made has no other open, so a refusal
  // here never leaves a new empty file behind.
  for (const MemoryOpenFile* other : in_held_dir(path) ? *opened_ : tree_->opens) {
    if (other->refuses(file.get(), lock)) {
      errno = EWOULDBLOCK;
      return {};
    }
  }
  // Comes after the sharing check, so a refused open leaves the contents alone. A file already
  // empty keeps its stamp.
  if (truncate && !made && !file->bytes.empty()) {
    tree_->resize(*file, 0);
    file->stamp = tree_->now();
  }
  return DosFile(std::make_unique<MemoryOpenFile>(tree_, file, access, lock, opened_));
}

DosFile MemoryDosFs::open_to_examine(std::string_view dos_path) {
  const std::string path = where(dos_path);
  // deny_all makes the examination fail if another open has a lock on the file. In the held
  // directory it takes no lock, so this node's own opens do not block it.
  return open(dos_path, Access::read, in_held_dir(path) ? Share::compatibility : Share::deny_all);
}

DirHold MemoryDosFs::hold_private_dir(std::string_view dos_path) {
  const std::string path = where(dos_path);
  if (path.empty()) return DirHold::unusable;
  const MemoryEntry* entry = tree_->find(path);
  if (!entry) {
    if (!tree_->is_dir(parent_of(path))) return DirHold::unusable;
    tree_->entries[path] = MemoryEntry{MemoryEntry::Kind::dir, nullptr, {}};
  } else if (entry->kind != MemoryEntry::Kind::dir) {
    return DirHold::unusable;
  }
  // Must come before the search of `held_dirs`, which contains our own directory too and would
  // report it as in use.
  if (held_ == path) return DirHold::held;
  if (tree_->held_dirs.count(path)) return DirHold::in_use;
  // The old directory is let go of only once the new one is certain, so a failed call leaves the
  // earlier hold in place.
  if (!held_.empty()) tree_->held_dirs.erase(held_);
  tree_->held_dirs.insert(path);
  held_ = path;
  return DirHold::held;
}

bool MemoryDosFs::holds_private_dir(std::string_view dos_path) const {
  // Without the first test, an unmapped path, which is empty, would equal the empty `held_` of a
  // node that holds nothing.
  return !held_.empty() && where(dos_path) == held_;
}

LockTake MemoryDosFs::take_lock(std::string_view dos_path, LockFile& lock) {
  const std::string path = where(dos_path);
  if (path.empty()) return LockTake::cannot_create;
  MemoryEntry* entry = tree_->find(path);
  if (!entry) {
    if (!tree_->is_dir(parent_of(path))) return LockTake::cannot_create;
    tree_->add_file(path, false);
    entry = tree_->find(path);
  } else if (entry->kind != MemoryEntry::Kind::file || entry->file->locked) {
    // A live node's, or something that is not a lock file at all.
    return LockTake::held;
  }
  // Ours: made now, or a dead node's taken over.
  lock.adopt(std::make_unique<MemoryLock>(tree_, path, entry->file));
  return LockTake::taken;
}

bool MemoryDosFs::make_directory(std::string_view dos_path, unsigned) {
  const std::string path = where(dos_path);
  // Links are not followed, so one that points nowhere still occupies the name. Missing parents
  // are not made.
  if (path.empty() || tree_->find(path) || !tree_->is_dir(parent_of(path))) return false;
  tree_->entries[path] = MemoryEntry{MemoryEntry::Kind::dir, nullptr, {}};
  return true;
}

bool MemoryDosFs::remove_dir(std::string_view dos_path) {
  const std::string path = where(dos_path);
  if (!tree_->is_dir(path) || path == "/" || !tree_->names_in(path).empty()) return false;
  tree_->entries.erase(path);
  return true;
}

bool MemoryDosFs::remove_file(std::string_view dos_path) {
  const std::string path = where(dos_path);
  const MemoryEntry* entry = tree_->find(path);
  if (!entry || entry->kind == MemoryEntry::Kind::dir) return false;
  // A link is deleted itself, never what it points to.
  if (entry->kind == MemoryEntry::Kind::file && entry->file->read_only) return false;
  tree_->erase(path);
  return true;
}

bool MemoryDosFs::exists(std::string_view dos_path) {
  const std::string path = where(dos_path);
  // A link counts by its own name, even if its target is missing.
  return !path.empty() && tree_->exists(path);
}

bool MemoryDosFs::create_new(std::string_view dos_path) {
  const std::string path = where(dos_path);
  if (path.empty() || tree_->find(path) || !tree_->is_dir(parent_of(path))) return false;
  tree_->add_file(path, false);
  return true;
}

host::Rewrite MemoryDosFs::rewrite_file(
    std::string_view dos_path, const std::function<std::string(const std::string&)>& edit) {
  const std::string path = as_written(dos_path);
  // Not followed: only a plain file of that very name is rewritten.
  const MemoryEntry* entry = path.empty() ? nullptr : tree_->find(path);
  // A read fault at any offset prevents the rewrite, even one beyond the end of the file.
  if (!entry || entry->kind != MemoryEntry::Kind::file || entry->file->reads_fail_from) {
    return host::Rewrite::not_rewritten;
  }
  // Keeps the old file alive past add_file, which replaces the pointer in the entry.
  const std::shared_ptr<MemoryFile> old = entry->file;
  const std::string edited = edit(old->bytes);
  if (edited == old->bytes) return host::Rewrite::unchanged;
  // A new file beside the old one, renamed over it: whoever has the old one
  // open keeps reading the old text.
  const auto size = static_cast<int64_t>(edited.size());
  // The new text must fit whole while the old is still there: with room for 50, replacing 100
  // bytes by 90 is refused.
  if (tree_->room && size > *tree_->room) return host::Rewrite::not_rewritten;
  if (tree_->room) *tree_->room -= size;
  // The read-only mark is carried over to the new file.
  tree_->add_file(path, old->read_only)->bytes = edited;
  return host::Rewrite::rewritten;
}

std::vector<std::string> MemoryDosFs::find_files(std::string_view pattern) {
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    // "C:*.TXT" is split after the colon; "*.TXT" has an empty directory part. With a separator,
    // "C:\DATA\*.TXT" is split into "C:\DATA\" and "*.TXT".
    cut = pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0;
  } else {
    ++cut;
  }
  const std::string_view name_pattern = pattern.substr(cut);
  const std::optional<std::string> dir = host_path(pattern.substr(0, cut));
  if (!dir || !tree_->is_dir(*dir)) return {};
  std::vector<std::string> found;
  for (const std::string& name : tree_->names_in(*dir)) {
    // names_in never gives an empty name, so front() is valid. Names that begin with a dot are
    // left out, whatever the pattern.
    if (name.front() == '.' || !dos_wildcard_match(name_pattern, name)) continue;
    // A link to a file is listed under the link's own name; one to a directory or to nothing is
    // left out.
    const MemoryEntry* entry = tree_->followed(joined(*dir, name));
    if (entry && entry->kind == MemoryEntry::Kind::file) found.push_back(name);
  }
  return found;
}

int MemoryDosFs::close_all() {
  // A copy, because each close erases from `opened_` and would upset a loop over the set itself.
  const std::set<MemoryOpenFile*> files = *opened_;
  for (MemoryOpenFile* file : files) file->close();
  return 0;
}

std::size_t MemoryDosFs::open_count() const {
  return opened_->size();
}

}  // namespace trevask::testing
