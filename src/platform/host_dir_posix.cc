/*
 * Answers queries about host directories and keeps, per directory, an index from case-folded names
 * to the names on disk. A lookup reads the directory's modification time first and lists the
 * directory again only when that time differs from the stamp kept with its index. A name reported
 * as just made is added to an existing index under a new stamp, which saves that listing.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/dos_text.h"
#include "platform/host_dir.h"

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
  return lstat(path.c_str(), &st) == 0;
}

namespace {

std::string folded(std::string name) {
  for (char& c : name) c = dos_lower(c);
  return name;
}

// Follows links, so a link to a directory gives its target's time; anything but a directory gives
// nullopt.
std::optional<FoldedNames::Stamp> stamp_of(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FoldedNames::Stamp{static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

}  // namespace

void FoldedNames::add(const std::string& entry) {
  auto [it, fresh] = lowest.try_emplace(folded(entry), entry);
  // The lowest spelling in byte order wins, whatever order the host lists them in: README and
  // Readme share the key readme, and README is kept.
  if (!fresh && entry < it->second) it->second = entry;
}

std::optional<std::string> FoldedNames::find(const std::string& name) const {
  auto it = lowest.find(folded(name));
  if (it == lowest.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> CaseIndex::variant(const std::string& dir, const std::string& name) {
  const std::optional<FoldedNames::Stamp> now = stamp_of(dir);
  if (!now) {
    dirs_.erase(dir);
    return std::nullopt;
  }
  FoldedNames& names = dirs_[dir];
  if (!(names.stamp == *now)) {
    // Listed after its time was read: a change made meanwhile shows as a
    // newer time at the next look, and the directory is listed again.
    auto entries = list_dir(dir);
    if (!entries) {
      dirs_.erase(dir);
      return std::nullopt;
    }
    names.lowest.clear();
    for (const std::string& entry : *entries) names.add(entry);
    names.stamp = *now;
  }
  return names.find(name);
}

void CaseIndex::made(const std::string& dir, const std::string& name) {
  auto it = dirs_.find(dir);
  // A lone name would pass for a full listing, so an unindexed directory is left for variant() to
  // list.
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
    // ERANGE means the path did not fit: 256 bytes become 512, then 1024, until it does.
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace trevask::host
