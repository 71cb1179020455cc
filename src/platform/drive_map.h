// DOS drive letters mapped onto host directories.
//
// TREVASK_DRIVE_<L> names the root of drive L; drive C is the host root unless
// mapped elsewhere; an unmapped drive does not exist. The current drive is the
// one whose root is the longest prefix of the working directory.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trevask {

class DriveMap {
 public:
  // `roots[i]` is the host root of drive 'A'+i, or empty when unmapped.
  // Roots are absolute; a trailing slash is dropped ("/" stays "/").
  DriveMap(std::array<std::string, 26> roots, std::string host_cwd);

  // Reads TREVASK_DRIVE_A..Z through `getenv` (C defaults to "/").
  static DriveMap from_environment(const std::function<const char*(const char*)>& getenv,
                                   std::string host_cwd);
  // The process's own environment and working directory.
  static DriveMap from_process();

  bool mapped(char drive) const;
  const std::string& root(char drive) const;  // empty when unmapped

  // Upper-case letter of the current drive.
  char current_drive() const { return current_drive_; }
  // Host directory that is the current directory of `drive`.
  std::string current_host_dir(char drive) const;

  // DOS path to host path. Components match existing host entries
  // case-insensitively (a to z); a component that does not exist keeps its
  // case; "." and ".." are honoured but never climb above the drive's root.
  // nullopt when the drive is not mapped.
  std::optional<std::string> to_host(std::string_view dos_path) const;

  // Host path (absolute, or relative to the working directory) to the DOS
  // path on the most specific drive whose root contains it; components keep
  // the host's case. nullopt when no mapped drive contains it.
  std::optional<std::string> to_dos(std::string_view host_path) const;

  const std::string& host_cwd() const { return host_cwd_; }

 private:
  std::array<std::string, 26> roots_;
  std::string host_cwd_;
  char current_drive_ = 'C';
};

}  // namespace trevask
