/*
 * Lists the directories in which a rename could change where a path leads, then passes the list
 * and the effective user id to find_unsafe_dir. The path is walked twice, once fully resolved and
 * once as written, to catch symbolic links on the way. One set of names runs through both walks,
 * so a directory is listed once.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <set>

#include "ports/rename_safety.h"

namespace trevask {
namespace {

std::optional<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// "/" and every directory from there down to the real path `real`.
void add_real_chain(const std::string& real, std::set<std::string>& seen,
                    std::vector<DirOnPath>& chain) {
  // For "/a/bc" `end` goes 0, 2, 5 and gives "/", "/a" and "/a/bc". For "/" alone the second round
  // yields "/" again, which the set drops.
  std::size_t end = 0;
  for (;;) {
    const std::string dir = end == 0 ? "/" : real.substr(0, end);
    struct stat st;
    if (seen.insert(dir).second && ::lstat(dir.c_str(), &st) == 0) {
      chain.push_back(
          {dir, static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777)});
    }
    if (end >= real.size()) return;
    end = real.find('/', end + 1);
    if (end == std::string::npos) end = real.size();
  }
}

}  // namespace

std::vector<DirOnPath> dirs_on_path(const std::string& dir) {
  std::vector<DirOnPath> chain;
  const std::optional<std::string> real = real_path(dir);
  if (!real) return chain;
  std::set<std::string> seen;
  add_real_chain(*real, seen, chain);
  // A link on the way as written is replaced by whoever can rename in the
  // directory that holds it.
  const std::string absolute = !dir.empty() && dir.front() == '/' ? dir : "./" + dir;
  // The search starts at 1 to step over a leading slash. "link/x" became "./link/x" and is tried
  // as ".", "./link" and "./link/x".
  for (std::size_t cut = absolute.find('/', 1);; cut = absolute.find('/', cut + 1)) {
    const std::string prefix = absolute.substr(0, cut);
    struct stat st;
    if (::lstat(prefix.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // Only the prefix "." has no slash, and it is no link, so a slash is found here.
      const std::size_t slash = prefix.find_last_of('/');
      const std::string holder = slash == 0 ? "/" : prefix.substr(0, slash);
      if (const std::optional<std::string> held_in = real_path(holder)) {
        add_real_chain(*held_in, seen, chain);
      }
    }
    if (cut == std::string::npos) break;
  }
  return chain;
}

std::optional<UnsafeDir> probe_rename_safety(const std::string& dir) {
  return find_unsafe_dir(dirs_on_path(dir), static_cast<unsigned>(::geteuid()));
}

}  // namespace trevask
