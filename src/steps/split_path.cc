#include "steps/downloads.h"

namespace trevask {

void split_path(std::string_view path, std::string& dir_out, std::string& name_out) {
  std::size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) {
    dir_out.clear();
    name_out.assign(path);
    return;
  }
  name_out.assign(path.substr(last + 1));
  // A lone separator stays (it names a root such as "D:\"); with more than
  // one, the directory part ends before the last one.
  bool single = path.find_first_of("\\/") == last;
  dir_out.assign(path.substr(0, single ? last + 1 : last));
}

std::string name_without_drive(std::string_view name) {
  return std::string(name.size() >= 2 && name[1] == ':' ? name.substr(2) : name);
}

}  // namespace trevask
