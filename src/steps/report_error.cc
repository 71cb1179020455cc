#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/command_line.h"
#include "ports/clock.h"
#include "steps/reporter.h"

namespace trevask {
namespace {

constexpr int kLogAttempts = 3;
std::string log_entry(int node, const LocalTime& t, std::string_view message) {
  char header[128];
  std::snprintf(header, sizeof header,
                "Trevask %s%s  Node: %d  Session: %02d-%02d-%02d %02d:%02d:%02d ", kProgramVersion,
                kVersionSuffix, node, t.month, t.day, t.year - 1900, t.hour, t.minute, t.second);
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
LogResult append_to_log(DosFs& fs, Clock& clock, const std::string& log_file, int node,
                        std::string_view message, int& error) {
  for (int attempt = 0; attempt < kLogAttempts; ++attempt) {
    DosFile log = fs.open(log_file, Access::append, Share::deny_write, /*create=*/true,
                          /*truncate=*/false, kSharedFileMode);
    if (log.is_open()) {
      std::string entry = log_entry(node, clock.local_time(), message);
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
    clock.delay(500);
  }
  return LogResult::locked;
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

// Everywhere but the screen and the log: the echo and the journal.
void Reporter::tell_sysop(std::string_view message, std::string_view detail) {
  if (copies_.echo != nullptr) {
    *copies_.echo << message_lines(message, detail);
    copies_.echo->flush();
  }
  if (copies_.journal != nullptr) {
    copies_.journal->write(Journal::Weight::error, journal_error_line(node_, message, detail));
  }
}

void Reporter::report_error(std::string_view message, std::string_view detail) {
  // A run asked to stop neither shows nor logs what failed on its way out
  // (an archiver or a driver the stop ended), nor sits through the pause.
  if (stop_.requested()) return;
  progress_.error_shown(message, detail);
  // Reporting that memory ran out must not end the run itself.
  try {
    tell_sysop(message, detail);
  } catch (const std::bad_alloc&) {
  }
  progress_.error_pause();
  try {
    if (!config_.log_file.empty()) {
      int error = 0;
      const LogResult logged = append_to_log(fs_, clock_, config_.log_file, node_, message, error);
      if (logged != LogResult::written) {
        const std::string_view failure = logged == LogResult::locked
                                             ? "ERROR: Can't open/lock log file"
                                             : "ERROR: Can't write to log file";
        const std::string& log = config_.log_file;
        const std::string why = logged == LogResult::locked
                                    ? fs_.why_not_opened(log, Access::append, /*create=*/true)
                                    : fs_.host_text(log) + ": " + std::strerror(error);
        tell_sysop(failure, why);
        progress_.log_failed(failure, why);
      }
    }
  } catch (const std::bad_alloc&) {
  }
  progress_.error_closed();
}

}  // namespace trevask
