/*
 * Puts original file names back into a driver's log. rewrite_transfer_log pairs the staged copies
 * with their originals, by host path and by DOS path, and hands the pairs to put_back_logged_paths
 * through the rewrite_file callback. That sorts them by length and walks the log line by line; in
 * each line the first pair found as a separate word is swapped, at most once.
 */
#include "steps/transfer_log.h"

#include <algorithm>

#include "core/dos_text.h"
#include "ports/dos_fs.h"
#include "steps/downloads.h"

namespace trevask {
namespace {

// The carriage return counts as a blank, so a path at the end of a CRLF line is still found, and
// the return itself stays in the line.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool same_text(std::string_view a, std::string_view b, bool any_case) {
  if (!any_case) return a == b;
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return dos_upper(x) == dos_upper(y);
         });
}

// Where `path` stands as a word of its own in `line`, or npos.
std::size_t find_word(std::string_view line, const LoggedPath& path) {
  const std::size_t size = path.from.size();
  // An empty path would match on an empty line, and its replacement would be inserted there.
  if (size == 0) return std::string_view::npos;
  for (std::size_t at = 0; at + size <= line.size(); ++at) {
    if (at > 0 && !is_blank(line[at - 1])) continue;
    if (at + size < line.size() && !is_blank(line[at + size])) continue;
    if (same_text(line.substr(at, size), path.from, path.any_case)) return at;
  }
  return std::string_view::npos;
}

std::string put_back_in_line(std::string_view line, const std::vector<const LoggedPath*>& paths) {
  for (const LoggedPath* path : paths) {
    const std::size_t at = find_word(line, *path);
    if (at == std::string_view::npos) continue;
    std::string result(line.substr(0, at));
    result += path->to;
    result += line.substr(at + path->from.size());
    return result;
  }
  return std::string(line);
}

}  // namespace

std::string put_back_logged_paths(std::string_view log, const std::vector<LoggedPath>& paths) {
  // The longest first, so that a path is never taken for a shorter one that
  // begins it.
  std::vector<const LoggedPath*> order;
  for (const LoggedPath& path : paths) order.push_back(&path);
  // The order matters for paths with blanks in them: in "/w/a b" the shorter "/w/a" also stands
  // between the line's start and a blank.
  std::stable_sort(order.begin(), order.end(), [](const LoggedPath* a, const LoggedPath* b) {
    return a->from.size() > b->from.size();
  });

  std::string result;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string_view::npos) end = log.size();
    result += put_back_in_line(log.substr(start, end - start), order);
    if (end < log.size()) result += '\n';
    start = end + 1;
  }
  return result;
}

void rewrite_transfer_log(DosFs& fs, const StagedFiles& staged, const std::string& log_path) {
  if (log_path.empty() || staged.copies.empty()) return;
  const DriveMap& drives = fs.drives();
  std::vector<LoggedPath> paths;
  for (std::size_t i = 0; i < staged.copies.size() && i < staged.originals.size(); ++i) {
    const std::string& copy = staged.copies[i];
    const std::string& original = staged.originals[i];
    // A host driver was given host paths; a DOS driver (under an emulator)
    // sees the drives and writes DOS paths.
    if (auto host_copy = drives.to_host(copy)) {
      paths.push_back({*host_copy, drives.host_text(original), false});
    }
    if (!is_host_path(copy)) paths.push_back({copy, original, true});
  }
  fs.rewrite_file(log_path,
                  [&](const std::string& text) { return put_back_logged_paths(text, paths); });
}

}  // namespace trevask
