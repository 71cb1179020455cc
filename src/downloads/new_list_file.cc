#include <string>

#include "downloads/downloads.h"
#include "session/session.h"

namespace trevask {
namespace {

constexpr std::string_view kCantCreateList = "ERROR: Can't create new download list file";

}  // namespace

int16_t write_new_list_file(Session& session, std::string_view list_name,
                            const std::vector<std::string>& new_list) {
  DosFile file = session.fs.open(list_name, Access::write, Share::deny_all, /*create=*/true,
                                 /*truncate=*/true);
  if (!file.is_open()) {
    report_error(session, kCantCreateList);
    return kProcessingFailed;
  }
  // The protocol driver is a host program: host paths, host line ends.
  std::string text;
  for (const std::string& entry : new_list) {
    // An entry on a drive that does not exist goes on as it is.
    text += session.fs.host_path(entry).value_or(entry);
    text += '\n';
  }
  long written = file.write(text.data(), text.size());
  bool closed = file.close() == 0;
  if (written != static_cast<long>(text.size()) || !closed) {
    // A list cut short would send fewer files, or a cut path naming another
    // file, and still look like a good run.
    session.fs.remove_file(list_name);
    report_error(session, kCantCreateList);
    return kProcessingFailed;
  }
  return 0;
}

}  // namespace trevask
