// The DOS file services over a tree kept in memory, for tests of the steps
// that need file contents but no real host behaviour: no temporary
// directory, and faults on cue. The tree's entries are named by host paths,
// under the same DriveMap the program uses, and the drive map's case
// lookups are answered from the tree. The contract it keeps with HostDosFs
// is one table of tests run against both (tests/platform/dos_fs_contract_test.cc).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ports/dos_fs.h"

namespace trevask::testing {

// The disk: its entries, its free room, the directories held and every
// open of its files, shared by the MemoryDosFs of several nodes.
class MemoryTree;
class MemoryOpenFile;

class MemoryDosFs final : public DosFs {
 public:
  // A new, empty disk: the drives' roots and the working directory are made.
  explicit MemoryDosFs(const DriveMap& drives);
  // Another node on the same disk as `tree`.
  MemoryDosFs(const DriveMap& drives, std::shared_ptr<MemoryTree> tree);
  ~MemoryDosFs() override;

  std::shared_ptr<MemoryTree> tree() const { return tree_; }

  // Set-up and inspection, by DOS path taken as written (each name in
  // exactly that case). A file written so has its missing directories made.
  void make_dirs(std::string_view dos_path);
  void write_file(std::string_view dos_path, std::string_view bytes);
  std::optional<std::string> read_file(std::string_view dos_path) const;
  // Whether anything (file, directory or link) is named `dos_path` as written.
  bool holds(std::string_view dos_path) const;
  // No owner write permission: it cannot be deleted nor opened to write.
  void make_read_only(std::string_view dos_path);
  // A link named `dos_path` that points at the host path `target`.
  void plant_link(std::string_view dos_path, const std::string& target);
  // Reads of the file fail with EIO from `offset` on.
  void fail_reads_from(std::string_view dos_path, int64_t offset);
  // Reads of the file throw std::bad_alloc, each after calling `first`, as
  // when the memory to work it through runs out.
  void run_out_of_memory_reading(std::string_view dos_path, std::function<void()> first = {});
  // The disk takes this many bytes more, then writes fail with ENOSPC; what
  // a file gives up when deleted or cut is room again.
  void fill_disk_after(int64_t bytes);

  const DriveMap& drives() const override { return drives_; }
  std::optional<std::string> host_path(std::string_view dos_path) const override;
  DosFile open_to_examine(std::string_view dos_path) override;
  DirHold hold_private_dir(std::string_view dos_path) override;
  bool holds_private_dir(std::string_view dos_path) const override;
  LockTake take_lock(std::string_view dos_path, LockFile& lock) override;
  bool remove_dir(std::string_view dos_path) override;
  bool remove_file(std::string_view dos_path) override;
  bool exists(std::string_view dos_path) override;
  bool create_new(std::string_view dos_path) override;
  host::Rewrite rewrite_file(std::string_view dos_path,
                             const std::function<std::string(const std::string&)>& edit) override;
  std::vector<std::string> find_files(std::string_view pattern) override;
  int close_all() override;
  std::size_t open_count() const override;

 protected:
  std::string explain_failed_open(std::string_view dos_path, Access access,
                                  bool create) const override;
  DosFile open_file(std::string_view dos_path, Access access, Share share, bool create,
                    bool truncate, unsigned create_mode, bool only_new) override;
  bool make_directory(std::string_view dos_path, unsigned mode) override;

 private:
  // `dos_path` as a host path of the tree; empty when its drive is missing.
  std::string where(std::string_view dos_path) const;
  std::string as_written(std::string_view dos_path) const;
  bool in_held_dir(const std::string& host) const;

  std::shared_ptr<MemoryTree> tree_;
  DriveMap drives_;
  std::shared_ptr<std::set<MemoryOpenFile*>> opened_;
  std::string held_;  // the host path of the directory held, if any
};

}  // namespace trevask::testing
