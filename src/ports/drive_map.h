// Where a path crosses between the host and DOS: the drive map, the one pair
// of conversions, and the typed file specification that carries a path.
//
// TREVASK_DRIVE_<L> names the root of drive L; drive C is the host root unless
// mapped elsewhere; an unmapped drive does not exist. The current drive is the
// one whose root is the longest prefix of the working directory.
//
// A path that begins with "/" is a host path wherever it is read; any other
// path is a DOS path ("X:\...", "\..." on the current drive, or relative to
// its drive's current directory) and goes through the drive map. Whatever a
// host program is given is the real host path, found case-insensitively
// component by component, so nothing depends on the case a path arrived in.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dos_path.h"
#include "core/environment.h"
#include "ports/dir_names.h"
#include "ports/host_dir.h"

namespace trevask {

class DriveMap {
 public:
  // `roots[i]` is the host root of drive 'A'+i, or empty when unmapped.
  // Roots are absolute; a trailing slash is dropped ("/" stays "/").
  DriveMap(std::array<std::string, 26> roots, std::string host_cwd);

  // Reads TREVASK_DRIVE_A..Z from `environment` (C defaults to "/").
  static DriveMap from_environment(const Environment& environment, std::string host_cwd);

  bool mapped(char drive) const;
  const std::string& root(char drive) const;  // empty when unmapped

  // Upper-case letter of the current drive.
  char current_drive() const { return current_drive_; }
  // Host directory that is the current directory of `drive`.
  std::string current_host_dir(char drive) const;

  // DOS to host: the real host path of `path`. Components match existing
  // host entries case-insensitively (a to z); a component that does not exist
  // keeps its case; "." and ".." are honoured but never climb above the
  // drive's root. A host path is resolved the same way from "/". nullopt when
  // the drive is not mapped.
  std::optional<std::string> to_host(std::string_view path) const;
  // What a host program or the sysop is given: to_host's path, or `path` as
  // written when its drive is not mapped.
  std::string host_text(std::string_view path) const;
  // The host path `path` names when every component is there as written,
  // found without a look at the disk: what to_host gives whenever that path
  // exists. nullopt when the drive is not mapped.
  std::optional<std::string> as_written(std::string_view path) const;

  // Host to DOS: `path` as the program's own steps work with it, a DOS path
  // with its drive. A host path becomes the DOS path on the most specific
  // drive whose root contains it (components keep their case); one outside
  // every drive stays the host path it is, and lies on no drive. A DOS path
  // without a drive gets the current drive; one with a drive is kept.
  std::string to_dos(std::string_view path) const;

  const std::string& host_cwd() const { return host_cwd_; }

  // We have just made the entry at `host_path` (as to_host gave it): later
  // case-insensitive lookups in its directory know it without listing the
  // directory again.
  void made(const std::string& host_path) const;

  // The same drives, with their directories looked up in `names` (a tree
  // kept in memory) in place of the host's.
  DriveMap with_names(std::shared_ptr<DirNames> names) const;

 private:
  // A path's components as written: `top` stands as it is (a drive's root
  // and the current directory), `below` is matched against the disk.
  struct Spelled {
    std::vector<std::string> top;
    std::vector<std::string> below;
  };
  std::optional<Spelled> spell(std::string_view path) const;

  std::array<std::string, 26> roots_;
  std::string host_cwd_;
  char current_drive_ = 'C';
  // Where directories are looked up: the host's, or `names_` when given.
  // Shared by copies: they only ever hold what the directories held.
  std::shared_ptr<host::HostDirNames> host_names_ = std::make_shared<host::HostDirNames>();
  std::shared_ptr<DirNames> names_;
};

// The download specification as -F gives it and as the transfer takes it:
// one file, or "@" and the name of a list file.
struct FileSpec {
  bool is_list = false;
  std::string path;

  static FileSpec parse(std::string_view text);
  // As written: "@" and the path for a list, else the path.
  std::string text() const;
  // The same, with the path as the real host path (as written when its drive
  // does not exist, and the driver reports it).
  std::string host_text(const DriveMap& drives) const;
  bool operator==(const FileSpec&) const = default;
};

}  // namespace trevask
