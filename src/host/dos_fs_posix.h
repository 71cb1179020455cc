// The DOS file services on the host file system.
//
// Sharing modes are enforced between processes with flock(2): deny-all, and
// deny-write with write access, hold an exclusive lock; a read-only
// deny-write open holds a shared lock. Files in the node's own held
// directory take no flock, as no other process opens them: their sharing
// modes are kept among our own open files only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ports/dos_fs.h"
#include "ports/file_io.h"
#include "ports/private_dir.h"

namespace trevask {

struct HostOpenFiles;

class HostDosFs final : public DosFs {
 public:
  // `io` carries the bytes of every file opened here.
  explicit HostDosFs(DriveMap drives, FileIo& io = posix_file_io());

  const DriveMap& drives() const override { return drives_; }
  std::optional<std::string> host_path(std::string_view dos_path) const override;
  DosFile open_to_examine(std::string_view dos_path) override;
  DirHold hold_private_dir(std::string_view dos_path) override;
  bool holds_private_dir(std::string_view dos_path) const override { return is_held_dir(dos_path); }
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
  // The name `dos_path` gives in the held directory, as written, when it
  // names an entry there.
  bool held_name(std::string_view dos_path, std::string& name) const;
  // The entry of the held directory that `dos_path` names, when it names one.
  bool in_held_dir(std::string_view dos_path, std::string& entry) const;
  bool is_held_dir(std::string_view dos_path) const;

  DriveMap drives_;
  FileIo& io_;
  std::shared_ptr<HostOpenFiles> registry_;
  PrivateDir held_;
  std::string held_dos_;  // its DOS path, upper case with backslashes
};

}  // namespace trevask
