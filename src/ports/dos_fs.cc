#include "ports/dos_fs.h"

#include <cerrno>

namespace trevask {

DosFile DosFs::create_fresh(std::string_view dos_path, unsigned mode) {
  if (exists(dos_path)) {
    // Only what we could have emptied is replaced: a file another open of
    // ours denies us, a link, a directory or a device stays, and so the
    // name cannot be had.
    DosFile there = open(dos_path, Access::read_write, Share::deny_all);
    if (!there.is_open()) {
      errno = EEXIST;
      return {};
    }
    there.close();
    remove_file(dos_path);
  }
  return open(dos_path, Access::read_write, Share::deny_all, /*create=*/true,
              /*truncate=*/false, mode, /*only_new=*/true);
}

}  // namespace trevask
