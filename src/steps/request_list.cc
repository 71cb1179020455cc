#include "steps/request_list.h"

#include <algorithm>
#include <new>

#include "steps/downloads.h"

namespace trevask {
namespace {

// The size of one text read. A longer line arrives in several reads, which
// are joined again, so that no entry is ever cut.
constexpr std::size_t kReadLimit = 4096;

constexpr std::string_view kCantOpenList = "ERROR: Can't open original download list file";
constexpr std::string_view kNoMemoryForList = "ERROR: Insufficient memory (original file list)";

}  // namespace

std::string trim_list_line(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  std::size_t end = line.size();
  while (end > 0 && static_cast<unsigned char>(line[end - 1]) <= ' ') --end;
  return std::string(line.substr(0, end));
}

void sort_entries(std::vector<std::string>& entries) {
  // std::string compares its characters as unsigned bytes, as strcmp does.
  std::sort(entries.begin(), entries.end());
}

int16_t Stager::read_request_list(std::string_view list_name, std::vector<std::string>& entries) {
  DosFile file = fs_.open(list_name, Access::read, Share::deny_all);
  if (!file.is_open()) {
    reporter_.report_error(kCantOpenList,
                           "download list " + fs_.why_not_opened(list_name, Access::read));
    return kProcessingFailed;
  }
  bool any_line = false;
  try {
    auto store = [&](const std::string& line) {
      std::string trimmed = trim_list_line(line);
      if (!trimmed.empty()) entries.push_back(fs_.drives().to_dos(trimmed));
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
    // What was read so far goes first: reporting needs memory of its own.
    std::vector<std::string>().swap(entries);
    reporter_.report_error(kNoMemoryForList);
    return kProcessingFailed;
  }
  file.close();
  if (!any_line) {
    // A file without a single line is refused like a list that does not fit.
    reporter_.report_error(kNoMemoryForList);
    return kProcessingFailed;
  }
  return 0;
}

}  // namespace trevask
