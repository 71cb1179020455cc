#include "downloads/request_list.h"

#include <algorithm>
#include <new>

#include "downloads/downloads.h"
#include "platform/drive_map.h"
#include "session/session.h"

namespace trevask {
namespace {

// The size of one text read. A longer line arrives in several reads, which
// are joined again, so that no entry is ever cut.
constexpr std::size_t kReadLimit = 4096;

constexpr std::string_view kCantOpenList = "ERROR: Can't open original download list file";
constexpr std::string_view kNoMemoryForList = "ERROR: Insufficient memory (original file list)";

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

std::string trim_list_line(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  std::size_t end = line.size();
  while (end > 0 && static_cast<unsigned char>(line[end - 1]) <= ' ') --end;
  return std::string(line.substr(0, end));
}

std::string complete_entry(const DriveMap& drives, std::string_view entry) {
  if (entry.size() >= 2 && entry[1] == ':') return std::string(entry);
  if (!entry.empty() && is_separator(entry.front())) {
    std::string host(entry);
    std::replace(host.begin(), host.end(), '\\', '/');
    // A path outside every mapped drive keeps its host form: it lies on no
    // drive, so it is never a processing drive's and goes on unchanged.
    return drives.to_dos(host).value_or(host);
  }
  std::string completed{drives.current_drive(), ':'};
  completed += entry;
  return completed;
}

void sort_entries(std::vector<std::string>& entries) {
  // std::string compares its characters as unsigned bytes, as strcmp does.
  std::sort(entries.begin(), entries.end());
}

int16_t read_request_list(Session& session, std::string_view list_name,
                          std::vector<std::string>& entries) {
  // The BBS names its list file as it names the files in it: a host path
  // is opened on the drive that holds it, and one outside every drive is
  // not opened at all rather than taken for a path on the current drive.
  const std::string dos_name = complete_entry(session.fs.drives(), list_name);
  DosFile file;
  if (!is_separator(dos_name.front())) {
    file = session.fs.open(dos_name, Access::read, Share::deny_all);
  }
  if (!file.is_open()) {
    report_error(session, kCantOpenList);
    return kProcessingFailed;
  }
  bool any_line = false;
  try {
    auto store = [&](const std::string& line) {
      std::string trimmed = trim_list_line(line);
      if (!trimmed.empty()) entries.push_back(complete_entry(session.fs.drives(), trimmed));
    };
    std::string line;
    std::string piece;
    while (file.read_text(piece, kReadLimit)) {
      any_line = true;
      line += piece;
      if (line.back() == '\n') {
        store(line);
        line.clear();
      }
    }
    if (!line.empty()) store(line);  // the last line, without a line end
  } catch (const std::bad_alloc&) {
    file.close();
    report_error(session, kNoMemoryForList);
    return kProcessingFailed;
  }
  file.close();
  if (!any_line) {
    // A file without a single line is refused like a list that does not fit.
    report_error(session, kNoMemoryForList);
    return kProcessingFailed;
  }
  return 0;
}

}  // namespace trevask
