#include "ports/drive_map.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/dos_text.h"
#include "ports/host_dir.h"

namespace trevask {
namespace {

using Components = std::vector<std::string>;

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool same_component(const std::string& a, const std::string& b) {
  return same_name(a, b);
}

// Absolute host path as its components, with "." and ".." resolved
// lexically; a relative path is taken from `base` (itself absolute).
Components host_components(std::string_view path, const Components& base) {
  Components parts;
  if (path.empty() || path.front() != '/') parts = base;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

std::string join_host(const Components& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const auto& part : parts) path += "/" + part;
  return path;
}

template <typename Equal>
bool has_prefix(const Components& path, const Components& prefix, Equal equal) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (!equal(path[i], prefix[i])) return false;
  }
  return true;
}

bool exact(const std::string& a, const std::string& b) {
  return a == b;
}

// The host entry of `dir` that a DOS component names: the entry of exactly
// that name, else one that differs only in the case of a to z (the lowest in
// byte order when several do, so the choice is stable), else the name as
// written, for something not yet created.
template <typename Names>
std::string match_entry(Names& names, const std::string& dir, const std::string& name) {
  std::string prefix = dir == "/" ? dir : dir + "/";
  if (names.exists(prefix + name)) return name;
  return names.variant(dir, name).value_or(name);
}

// The real host path of the absolute path whose components are `below`
// `top` (which is taken as it is), each matched in turn. A path that exists
// exactly as written is all its components matched as written, and one
// whose directory does is all but its last: those are seen at once, the
// directory by the same look that checks its index.
template <typename Names>
std::string resolve(Names& names, const Components& top, const Components& below) {
  Components full = top;
  full.insert(full.end(), below.begin(), below.end());
  const std::string whole = join_host(full);
  if (below.empty() || names.exists(whole)) return whole;
  full.pop_back();
  const std::string dir = join_host(full);
  std::optional<std::string> variant;
  if (names.look_up(dir, below.back(), variant) || below.size() == 1) {
    // Its last component is not there as written: only its case can differ.
    // (A directory that is there but cannot be read is matched component by
    // component below, which comes to the path as written all the same.)
    full.push_back(variant.value_or(below.back()));
    return join_host(full);
  }
  Components parts = top;
  for (const std::string& part : below) parts.push_back(match_entry(names, join_host(parts), part));
  return join_host(parts);
}

}  // namespace

DriveMap::DriveMap(std::array<std::string, 26> roots, std::string host_cwd) {
  Components cwd = host_components(host_cwd, {});
  host_cwd_ = join_host(cwd);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (!roots[i].empty()) roots_[i] = join_host(host_components(roots[i], cwd));
  }

  // The longest root that holds the working directory; ties go to the lower
  // letter. When none holds it, C (or the first mapped drive) stands at its
  // root.
  std::size_t best_length = 0;
  bool found = false;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    if (roots_[i].empty()) continue;
    Components root = host_components(roots_[i], {});
    if (has_prefix(cwd, root, exact) && (!found || root.size() > best_length)) {
      found = true;
      best_length = root.size();
      current_drive_ = static_cast<char>('A' + i);
    }
  }
  if (!found && !mapped('C')) {
    for (std::size_t i = 0; i < roots_.size(); ++i) {
      if (!roots_[i].empty()) {
        current_drive_ = static_cast<char>('A' + i);
        break;
      }
    }
  }
}

DriveMap DriveMap::from_environment(const Environment& environment, std::string host_cwd) {
  std::array<std::string, 26> roots;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    std::string name = "TREVASK_DRIVE_";
    name += static_cast<char>('A' + i);
    const std::string* value = environment.get(name);
    if (value != nullptr && !value->empty()) roots[i] = *value;
  }
  // Filled, not assigned from "/": GCC 12 misreads the inlined copy of a
  // one-character literal here as an overlapping one (-Wrestrict).
  if (roots['C' - 'A'].empty()) roots['C' - 'A'].assign(1, '/');
  return DriveMap(std::move(roots), std::move(host_cwd));
}

bool DriveMap::mapped(char drive) const {
  return !root(drive).empty();
}

const std::string& DriveMap::root(char drive) const {
  static const std::string none;
  char letter = dos_upper(drive);
  if (letter < 'A' || letter > 'Z') return none;
  return roots_[letter - 'A'];
}

std::string DriveMap::current_host_dir(char drive) const {
  const std::string& drive_root = root(drive);
  if (drive_root.empty()) return {};
  if (dos_upper(drive) == current_drive_ &&
      has_prefix(host_components(host_cwd_, {}), host_components(drive_root, {}), exact)) {
    return host_cwd_;
  }
  return drive_root;
}

std::optional<DriveMap::Spelled> DriveMap::spell(std::string_view path) const {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  if (is_host_path(path)) {
    // Resolved from the host root, one component at a time, as a DOS path
    // is from its drive's root.
    return Spelled{{}, host_components(path, {})};
  }

  std::string_view dos_path = path;
  char drive = current_drive_;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    if (!is_letter(dos_path[0])) return std::nullopt;
    drive = dos_upper(dos_path[0]);
    dos_path.remove_prefix(2);
  }
  if (!mapped(drive)) return std::nullopt;
  // A colon only ever follows the drive letter: a name holding one (a staged
  // path built from C:FILE.ZIP) is as invalid here as on DOS.
  if (dos_path.find(':') != std::string_view::npos) return std::nullopt;

  Components top = host_components(root(drive), {});
  Components parts;  // below the root
  // The current directory's own components stand as they are; only what
  // the path names below them is matched.
  std::size_t as_they_are = 0;
  if (dos_path.empty() || !is_separator(dos_path.front())) {
    Components current = host_components(current_host_dir(drive), {});
    parts.assign(current.begin() + static_cast<std::ptrdiff_t>(top.size()), current.end());
    as_they_are = parts.size();
  }

  std::size_t start = 0;
  while (start <= dos_path.size()) {
    std::size_t end = start;
    while (end < dos_path.size() && !is_separator(dos_path[end])) ++end;
    std::string part(dos_path.substr(start, end - start));
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // never above the drive's root
      as_they_are = std::min(as_they_are, parts.size());
      continue;
    }
    parts.push_back(std::move(part));
  }

  top.insert(top.end(), parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(as_they_are));
  parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(as_they_are));
  return Spelled{std::move(top), std::move(parts)};
}

std::optional<std::string> DriveMap::to_host(std::string_view path) const {
  std::optional<Spelled> spelled = spell(path);
  if (!spelled) return std::nullopt;
  // The host's directories are asked without a virtual call per component.
  if (!names_) return resolve(*host_names_, spelled->top, spelled->below);
  return resolve(*names_, spelled->top, spelled->below);
}

std::optional<std::string> DriveMap::as_written(std::string_view path) const {
  std::optional<Spelled> spelled = spell(path);
  if (!spelled) return std::nullopt;
  Components full = std::move(spelled->top);
  full.insert(full.end(), spelled->below.begin(), spelled->below.end());
  return join_host(full);
}

void DriveMap::made(const std::string& host_path) const {
  const std::size_t cut = host_path.rfind('/');
  if (cut == std::string::npos || cut + 1 == host_path.size()) return;
  DirNames& names = names_ ? *names_ : *host_names_;
  names.made(cut == 0 ? "/" : host_path.substr(0, cut), host_path.substr(cut + 1));
}

DriveMap DriveMap::with_names(std::shared_ptr<DirNames> names) const {
  DriveMap drives = *this;
  drives.names_ = std::move(names);
  drives.host_names_.reset();
  return drives;
}

std::string DriveMap::to_dos(std::string_view path) const {
  if (path.size() >= 2 && path[1] == ':') return std::string(path);
  if (!is_host_path(path)) {
    std::string completed{current_drive_, ':'};
    completed += path;
    return completed;
  }
  if (path.find('\0') != std::string_view::npos) return std::string(path);
  const Components host = host_components(path, {});

  std::optional<std::size_t> best;
  std::size_t best_length = 0;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    if (roots_[i].empty()) continue;
    Components root = host_components(roots_[i], {});
    if (has_prefix(host, root, same_component) && (!best || root.size() > best_length)) {
      best = i;
      best_length = root.size();
    }
  }
  // Outside every drive: it lies on no drive, and stays the host path.
  if (!best) return std::string(path);

  std::string dos;
  dos += static_cast<char>('A' + *best);
  dos += ":\\";
  for (std::size_t i = best_length; i < host.size(); ++i) {
    if (i > best_length) dos += '\\';
    dos += host[i];
  }
  return dos;
}

FileSpec FileSpec::parse(std::string_view text) {
  const bool list = !text.empty() && text.front() == '@';
  return FileSpec{list, std::string(text.substr(list ? 1 : 0))};
}

std::string FileSpec::text() const {
  return is_list ? "@" + path : path;
}

std::string DriveMap::host_text(std::string_view path) const {
  return to_host(path).value_or(std::string(path));
}

std::string FileSpec::host_text(const DriveMap& drives) const {
  if (path.empty()) return text();
  const std::string host = drives.host_text(path);
  return is_list ? "@" + host : host;
}

}  // namespace trevask
