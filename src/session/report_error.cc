#include <cstdio>
#include <string>

#include "screen/windows.h"
#include "session/session.h"

namespace trevask {
namespace {

constexpr int kLogAttempts = 3;

std::string log_entry(const Session& session, const LocalTime& t, std::string_view message) {
  char header[128];
  std::snprintf(header, sizeof header,
                "Trevask %s%s  Node: %d  Session: %02d-%02d-%02d %02d:%02d:%02d ", kProgramVersion,
                kVersionSuffix, session.command_line.node_number, t.month, t.day, t.year - 1900,
                t.hour, t.minute, t.second);
  std::string entry(header);
  entry += '\xC3';
  entry.append(27, '\xC4');
  entry += "\r\n   ";
  entry += message;
  entry += "\r\n";
  return entry;
}

// Appends one entry under deny-write, so that another node's entry never
// lands between its two lines. False when the log stayed locked.
bool append_to_log(Session& session, std::string_view message) {
  for (int attempt = 0; attempt < kLogAttempts; ++attempt) {
    DosFile log = session.fs.open(session.config.log_file, Access::append, Share::deny_write,
                                  /*create=*/true);
    if (log.is_open()) {
      std::string entry = log_entry(session, session.clock.local_time(), message);
      log.write(entry.data(), entry.size());
      log.close();
      return true;
    }
    session.kit.delay(500);
  }
  return false;
}

}  // namespace

void report_error(Session& session, std::string_view message) {
  WindowKit& kit = session.kit;
  int window = open_window(kit, WindowId::error, session.config.screen_base_row);
  kit.write_centred(window, message);
  kit.write_centred(window, "\nPausing for 5 seconds...");
  kit.sound(1200, 6);
  kit.delay(5000);
  if (!session.config.log_file.empty() && !append_to_log(session, message)) {
    kit.write_centred(window, "\nERROR: Can't open/lock log file");
    kit.write_centred(window, "\nPausing for 3 seconds...");
    kit.delay(3000);
  }
  kit.release(window);
}

}  // namespace trevask
