/*
 * Lists directories and finds an entry whatever the case of its letters, from an index kept per
 * directory. look_up compares the directory's modification time with the one stored in its index
 * and lists the directory again only when they differ. made adds a name just created, so that our
 * own new files do not cost a fresh listing. A directory that can no longer be read loses its
 * index.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/dos_text.h"
#include "ports/host_dir.h"

namespace trevask::host {

std::optional<std::vector<std::string>> list_dir(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  return names;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  // lstat, so a link whose target is missing still counts as an entry.
  return lstat(path.c_str(), &st) == 0;
}

namespace {

std::optional<FoldedNames::Stamp> stamp_of(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FoldedNames::Stamp{static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

}  // namespace

std::size_t FoldedNames::FoldedHash::operator()(const std::string& name) const noexcept {
  // FNV-1a over the folded bytes.
  uint64_t hash = 14695981039346656037ULL;
  for (char c : name) {
    // The folding has to agree with same_name: names equal there must hash alike, or a lookup in
    // another case would miss.
    hash ^= static_cast<unsigned char>(dos_lower(c));
    hash *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(hash);
}

bool FoldedNames::FoldedEqual::operator()(const std::string& a,
                                          const std::string& b) const noexcept {
  return same_name(a, b);
}

// Of names that differ only in case the bytewise lowest is kept, whatever order the directory
// lists them in: "README" replaces "readme", as 'R' (0x52) sorts before 'r' (0x72). The old one is
// erased first, since insert leaves an equal element in place.
void FoldedNames::add(const std::string& entry) {
  auto it = lowest.find(entry);
  if (it == lowest.end()) {
    lowest.insert(entry);
  } else if (entry < *it) {
    lowest.erase(it);
    lowest.insert(entry);
  }
}

std::optional<std::string> FoldedNames::find(const std::string& name) const {
  auto it = lowest.find(name);
  if (it == lowest.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> CaseIndex::variant(const std::string& dir, const std::string& name) {
  std::optional<std::string> found;
  look_up(dir, name, found);
  return found;
}

// False means the directory could not be examined or listed; true with `found` empty means that it
// was, and no entry matches.
bool CaseIndex::look_up(const std::string& dir, const std::string& name,
                        std::optional<std::string>& found) {
  found.reset();
  const std::optional<FoldedNames::Stamp> now = stamp_of(dir);
  if (!now) {
    dirs_.erase(dir);
    return false;
  }
  FoldedNames& names = dirs_[dir];
  if (!(names.stamp == *now)) {
    // Listed after its time was read: a change made meanwhile shows as a
    // newer time at the next look, and the directory is listed again.
    auto entries = list_dir(dir);
    if (!entries) {
      dirs_.erase(dir);
      return false;
    }
    names.lowest.clear();
    for (const std::string& entry : *entries) names.add(entry);
    names.stamp = *now;
  }
  found = names.find(name);
  return true;
}

void CaseIndex::made(const std::string& dir, const std::string& name) {
  auto it = dirs_.find(dir);
  // A directory not indexed yet stays so: an index holding just this name would pass for a full
  // listing.
  if (it == dirs_.end()) return;
  const std::optional<FoldedNames::Stamp> now = stamp_of(dir);
  if (!now) {
    dirs_.erase(it);
    return;
  }
  it->second.add(name);
  it->second.stamp = *now;
}

std::string working_dir() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.c_str());
    // The working directory may have been removed; the root is then the only
    // sound place to stand.
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace trevask::host
