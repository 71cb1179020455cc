#include <string>

#include "steps/downloads.h"

namespace trevask {
namespace {

constexpr std::string_view kCantCreateList = "ERROR: Can't create new download list file";
// How much of the list is gathered before it is written.
constexpr std::size_t kPiece = 16384;

}  // namespace

int16_t Stager::write_new_list_file(std::string_view list_name,
                                    const std::vector<std::string>& new_list) {
  DosFile file = fs_.open(list_name, Access::write, Share::deny_all, /*create=*/true,
                          /*truncate=*/true);
  if (!file.is_open()) {
    reporter_.report_error(kCantCreateList,
                           fs_.why_not_opened(list_name, Access::write, /*create=*/true));
    return kProcessingFailed;
  }
  // The protocol driver is a host program: host paths, host line ends. The
  // text goes out a piece at a time, so that a long list is not held a
  // second time, whole, beside the entries it is made of.
  std::string text;
  bool whole = true;
  auto write_out = [&] {
    whole = file.write(text.data(), text.size()) == static_cast<long>(text.size());
    text.clear();
  };
  for (std::size_t i = 0; i < new_list.size() && whole; ++i) {
    // An entry on a drive that does not exist goes on as it is.
    text += fs_.host_text(new_list[i]);
    text += '\n';
    if (text.size() >= kPiece) write_out();
  }
  if (whole && !text.empty()) write_out();
  bool closed = file.close() == 0;
  if (!whole || !closed) {
    // A list cut short would send fewer files, or a cut path naming another
    // file, and still look like a good run.
    fs_.remove_file(list_name);
    reporter_.report_error(kCantCreateList);
    return kProcessingFailed;
  }
  return 0;
}

}  // namespace trevask
