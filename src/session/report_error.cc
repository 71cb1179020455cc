#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "screen/windows.h"
#include "session/session.h"

namespace trevask {
namespace {

constexpr int kLogAttempts = 3;
constexpr uint8_t kErrorAttr = 0x4F;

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
// `error` is the system's reason when the entry could not be written.
LogResult append_to_log(Session& session, std::string_view message, int& error) {
  for (int attempt = 0; attempt < kLogAttempts; ++attempt) {
    DosFile log = session.fs.open(session.config.log_file, Access::append, Share::deny_write,
                                  /*create=*/true, /*truncate=*/false, kSharedFileMode);
    if (log.is_open()) {
      std::string entry = log_entry(session, session.clock.local_time(), message);
      const int64_t start = log.size();
      const long written = log.write(entry.data(), entry.size());
      if (written != static_cast<long>(entry.size())) {
        error = written < 0 ? errno : ENOSPC;
        if (written > 0 && start >= 0) log.truncate(start);
        log.close();
        return LogResult::write_failed;
      }
      if (log.close() == 0) return LogResult::written;
      error = errno;
      return LogResult::write_failed;
    }
    session.kit.delay(500);
  }
  return LogResult::locked;
}

// Everywhere but the log: the window's bottom line, the echo, the journal.
void tell_sysop(Session& session, int window, std::string_view message, std::string_view detail) {
  if (!detail.empty()) session.kit.set_footer(window, detail, kErrorAttr);
  if (session.error_echo != nullptr) {
    *session.error_echo << message_lines(message, detail);
    session.error_echo->flush();
  }
  if (session.journal != nullptr) {
    session.journal->write(Journal::Weight::error,
                           journal_error_line(session.command_line.node_number, message, detail));
  }
}

}  // namespace

std::string message_lines(std::string_view message, std::string_view detail) {
  std::string lines(message);
  lines += '\n';
  if (!detail.empty()) {
    lines += "   ";
    lines += detail;
    lines += '\n';
  }
  return lines;
}

std::string journal_error_line(int node, std::string_view message, std::string_view detail) {
  std::string line = "node " + std::to_string(node) + ": " + std::string(message);
  if (!detail.empty()) line += " -- " + std::string(detail);
  return line;
}

std::string journal_summary_line(int node, const SessionTally& tally, int exit_code) {
  const int unchanged = tally.asked - tally.staged;
  char text[256];
  std::snprintf(text, sizeof text,
                "node %d: session ended: %d file(s) asked for, %d staged, %d changed, %d sent as "
                "they were, %ld.%01ld s waited for drive locks, exit code %d",
                node, tally.asked, tally.staged, tally.changed, unchanged,
                tally.lock_wait_ms / 1000, tally.lock_wait_ms % 1000 / 100, exit_code);
  return text;
}

void report_error(Session& session, std::string_view message, std::string_view detail) {
  // A run asked to stop neither shows nor logs what failed on its way out
  // (an archiver or a driver the stop ended), nor sits through the pause.
  if (stop_requested()) return;
  WindowKit& kit = session.kit;
  // Reporting that memory ran out must not end the run itself: a piece that
  // cannot have its memory is left out, and the rest goes ahead.
  int window = -1;
  try {
    window = open_window(kit, WindowId::error, session.config.screen_base_row);
    kit.write_centred(window, message);
    kit.write_centred(window, "\nPausing for 5 seconds...");
    tell_sysop(session, window, message, detail);
  } catch (const std::bad_alloc&) {
  }
  kit.sound(1200, 6);
  kit.reader_pause(5000);
  try {
    if (!session.config.log_file.empty()) {
      int error = 0;
      const LogResult logged = append_to_log(session, message, error);
      if (logged != LogResult::written) {
        const std::string_view failure = logged == LogResult::locked
                                             ? "ERROR: Can't open/lock log file"
                                             : "ERROR: Can't write to log file";
        kit.write_centred(window, std::string("\n") + std::string(failure));
        kit.write_centred(window, "\nPausing for 3 seconds...");
        const std::string& log = session.config.log_file;
        tell_sysop(session, window, failure,
                   logged == LogResult::locked
                       ? session.fs.why_not_opened(log, Access::append, /*create=*/true)
                       : session.fs.host_text(log) + ": " + std::strerror(error));
        kit.reader_pause(3000);
      }
    }
    if (window >= 0) kit.release(window);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace trevask
