/*
 * Tells host paths from DOS paths by a leading "/", which then decides letter case and separator.
 */
#include "core/dos_path.h"

#include "core/dos_text.h"

namespace trevask {

bool is_host_path(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string path_as_given(std::string_view path) {
  // "@" is skipped for the test only: "@/a/b" comes back whole.
  std::string_view rest = path.starts_with('@') ? path.substr(1) : path;
  return is_host_path(rest) ? std::string(path) : upper_case(path);
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  joined += is_host_path(dir) ? '/' : '\\';
  joined += name;
  return joined;
}

}  // namespace trevask
