#include <cstdio>
#include <new>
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
  // A control character in a message (a file name the BBS was given holds
  // what the caller typed) is shown as ^M and the like: a line end in it
  // would let the rest pass for an entry of its own.
  for (char c : message) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      entry += '^';
      entry += static_cast<char>(byte ^ 0x40);
    } else {
      entry += c;
    }
  }
  entry += "\r\n";
  return entry;
}

enum class LogResult { written, locked, write_failed };

// Appends one entry under deny-write, so that another node's entry never
// lands between its two lines. The entry goes out in one write; one that
// could not be written whole (a full disk) is cut off again, so that the
// log never holds half an entry that the next one would run into.
LogResult append_to_log(Session& session, std::string_view message) {
  for (int attempt = 0; attempt < kLogAttempts; ++attempt) {
    DosFile log = session.fs.open(session.config.log_file, Access::append, Share::deny_write,
                                  /*create=*/true, /*truncate=*/false, kSharedFileMode);
    if (log.is_open()) {
      std::string entry = log_entry(session, session.clock.local_time(), message);
      const int64_t start = log.size();
      const long written = log.write(entry.data(), entry.size());
      if (written != static_cast<long>(entry.size())) {
        if (written > 0 && start >= 0) log.truncate(start);
        log.close();
        return LogResult::write_failed;
      }
      return log.close() == 0 ? LogResult::written : LogResult::write_failed;
    }
    session.kit.delay(500);
  }
  return LogResult::locked;
}

}  // namespace

void report_error(Session& session, std::string_view message) {
  // A run asked to stop does not sit through the pause (an archiver that
  // was ended on the way out fails, and would be reported).
  stop_if_asked(session);
  WindowKit& kit = session.kit;
  // Reporting that memory ran out must not end the run itself: a piece that
  // cannot have its memory is left out, and the rest goes ahead.
  int window = -1;
  try {
    if (session.error_echo != nullptr) {
      *session.error_echo << message << '\n';
      session.error_echo->flush();
    }
    window = open_window(kit, WindowId::error, session.config.screen_base_row);
    kit.write_centred(window, message);
    kit.write_centred(window, "\nPausing for 5 seconds...");
  } catch (const std::bad_alloc&) {
  }
  kit.sound(1200, 6);
  kit.delay(5000);
  try {
    if (!session.config.log_file.empty()) {
      const LogResult logged = append_to_log(session, message);
      if (logged != LogResult::written && window >= 0) {
        kit.write_centred(window, logged == LogResult::locked ? "\nERROR: Can't open/lock log file"
                                                              : "\nERROR: Can't write to log file");
        kit.write_centred(window, "\nPausing for 3 seconds...");
        kit.delay(3000);
      }
    }
    if (window >= 0) kit.release(window);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace trevask
