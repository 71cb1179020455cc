#include "ports/rename_safety.h"

namespace trevask {
namespace {

constexpr unsigned kOthersWrite = 0022;
constexpr unsigned kSticky = 01000;

}  // namespace

std::optional<UnsafeDir> find_unsafe_dir(const std::vector<DirOnPath>& chain, unsigned our_uid) {
  for (const DirOnPath& dir : chain) {
    if (dir.owner != 0 && dir.owner != our_uid)
      return UnsafeDir{dir.path, RenameRisk::foreign_owner};
    // Group members (or anyone) may then rename what is in it, unless the
    // sticky bit keeps each entry to its owner, who is us or root here, as
    // every directory on the way is checked to be.
    if ((dir.mode & kOthersWrite) != 0 && (dir.mode & kSticky) == 0) {
      return UnsafeDir{dir.path, RenameRisk::open_to_others};
    }
  }
  return std::nullopt;
}

std::string unsafe_dir_message(const UnsafeDir& unsafe) {
  if (unsafe.risk == RenameRisk::foreign_owner) {
    return "ERROR: Work area unsafe: '" + unsafe.path +
           "' belongs to another user (make root or this node's user its owner)";
  }
  return "ERROR: Work area unsafe: others can rename in '" + unsafe.path +
         "' (chmod +t or go-w it)";
}

}  // namespace trevask
