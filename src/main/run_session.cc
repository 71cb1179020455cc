#include <cstdlib>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>

#include "downloads/downloads.h"
#include "main/run_session.h"
#include "platform/stop_signals.h"
#include "remote/remote.h"
#include "screen/windows.h"
#include "session/exit_codes.h"
#include "session/session.h"
#include "transfer/transfer.h"
#include "transfer/transfer_log.h"

namespace trevask {
namespace {

const char* config_message(int16_t code) {
  switch (code) {
    case kConfigCantOpen:
      return "ERROR: Can't open configuration file";
    case kConfigBadArchiver:
      return "ERROR: Invalid configuration file format (ARCHIVER)";
    default:
      return "ERROR: Invalid configuration file format (PROTOCOL)";
  }
}

void show_title(Session& session) {
  WindowKit& kit = session.kit;
  int window = open_window(kit, WindowId::title, session.config.screen_base_row);
  std::string title = std::string("Trevask ") + kProgramVersion + kVersionSuffix + "\n";
  kit.write_centred(window, title);
  kit.release(window);
}

// Where a block was refused and what it must hold.
std::string block_detail(int16_t code, const std::string& file, int line) {
  const std::string where = file + " line " + std::to_string(line) + ": ";
  if (code == kConfigBadArchiver) {
    return where +
           "ARCHIVER is followed by exactly four lines, ARC_EXT, ARC_ADD, ARC_COMMENT and ARC_ERR "
           "(in capitals, in any order)";
  }
  return where + "the line after PROTOCOL must be a PROT_SEND line";
}

// What DISK_BUFFER asked for: the value read is the low 16 bits of the
// number written, so 65536 asks for nothing.
std::string disk_buffer_detail(const Config& config) {
  std::string written = "DISK_BUFFER ";
  if (auto it = config.sources.keys.find("DISK_BUFFER"); it != config.sources.keys.end()) {
    written += it->second.written + " (line " + std::to_string(it->second.line) + ") ";
  }
  return written + "gives " + std::to_string(config.disk_buffer_size) +
         " bytes; it must be a number from 1 to 65535 (values are kept in 16 bits: 65536 is 0)";
}

// A zero-byte request counts as failed, as the allocator of old did.
bool allocate_disk_buffer(Session& session) {
  if (session.config.disk_buffer_size == 0) return false;
  try {
    session.disk_buffer.assign(session.config.disk_buffer_size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

Arguments read_arguments(const std::vector<std::string>& args,
                         const std::function<const char*(const char*)>& getenv) {
  Arguments arguments;
  std::ostringstream messages;
  arguments.exit_code = answer_info_request(args, messages);
  if (arguments.exit_code) {
    arguments.info_request = true;
  } else if (int16_t code = parse_command_line(args, getenv, arguments.command_line, messages);
             code != 0) {
    arguments.exit_code = code;
  }
  arguments.messages = messages.str();
  return arguments;
}

Settings read_settings(const Arguments& arguments, DosFs& fs, Clock& clock, std::ostream& out,
                       bool reader_watches) {
  Settings settings;
  settings.command_line = arguments.command_line;
  settings.info_request = arguments.info_request;
  out << arguments.messages;
  if (arguments.exit_code) {
    settings.exit_code = arguments.exit_code;
    if (!arguments.info_request) settings.failure = arguments.command_line.failure;
    out.flush();
    return settings;
  }
  const CommandLine& cl = settings.command_line;

  int16_t code = kConfigCantOpen;
  std::string detail = "no -C option names the configuration file";
  if (cl.config_path) {
    code = read_config(*cl.config_path, settings.config, fs, clock, out, reader_watches);
    detail = code == kConfigCantOpen ? fs.why_not_opened(*cl.config_path, Access::read)
                                     : block_detail(code, fs.host_text(*cl.config_path),
                                                    settings.config.sources.failed_line);
  }
  if (code != kConfigOk) {
    settings.failure = ErrorReport{config_message(code), detail};
    out << message_lines(settings.failure->message, detail);
    settings.exit_code = code;
  }
  out.flush();
  return settings;
}

int16_t run_session(Session& session) {
  // Asked to stop (INT, TERM, HUP) at any step from here: each step hands
  // the stop up as soon as it sees it, the work area is cleaned as after a
  // transfer, and the program ends with 128 + the signal through its own
  // exit routine, which gives the terminal back. Once this returns the
  // staged files are gone: a signal that comes later finds nothing to clean.
  StagedFiles staged;
  const auto stopped = [&session, &staged] {
    session.drive_lock.release();
    clean_work_area(session, staged);
    return static_cast<int16_t>(128 + stop_signal());
  };
  // Once a stop was asked for, what a step returns is the stop's: a failure
  // met on the way out was not reported, and must not end the run as one.
  const auto unless_stopped = [&](int16_t code) { return stop_requested() ? stopped() : code; };

  const CommandLine& cl = session.command_line;
  session.kit.start();
  show_title(session);

  if (!allocate_disk_buffer(session)) {
    report_error(session, "ERROR: Insufficient memory (disk buffer)",
                 disk_buffer_detail(session.config));
    return unless_stopped(kNoDiskBuffer);
  }
  if (!cl.download_spec) {
    report_error(session, "ERROR: No download file (or batch list file) specified");
    return unless_stopped(kNoDownloadFile);
  }
  if (cl.protocol_letter == 0) {
    report_error(session, "ERROR: No transfer protocol specified");
    return unless_stopped(kNoProtocol);
  }
  if (int16_t code = open_remote_link(session); code != 0) return unless_stopped(code);

  if (stop_requested()) return stopped();
  if (int16_t result = process_downloads(session, staged); result != 0 || stop_requested()) {
    return unless_stopped(result);
  }
  int16_t exit_code = kProcessingFailed;
  try {
    exit_code = send_files(session, staged.new_file_spec);
  } catch (const std::bad_alloc&) {
    report_error(session, "ERROR: Insufficient memory (transfer preprocessing)");
  }
  // The driver the stop ended: its log is not rewritten.
  if (stop_requested()) return stopped();
  // The BBS reads the driver's log once Trevask has ended; it must name the
  // files it asked for, not the copies about to be removed.
  if (const char* transfer_log = std::getenv("DSZLOG")) {
    rewrite_transfer_log(session, staged, transfer_log);
  }
  clean_work_area(session, staged);
  return exit_code;
}

[[noreturn]] void finish_session(Session& session, int16_t exit_code) {
  if (session.fs.close_all() != 0) {
    report_error(session, "ERROR: Can't close all open files");
    exit_code = kCantCloseFiles;
  }
  if (session.journal != nullptr) {
    session.journal->write(
        Journal::Weight::notice,
        journal_summary_line(session.command_line.node_number, session.tally, exit_code & 0xFF));
  }
  shut_remote_link(session);
  if (session.display) session.display->finish();
  std::exit(exit_code & 0xFF);
}

}  // namespace trevask
