#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>

#include "core/exit_codes.h"
#include "main/run_session.h"
#include "steps/read_config.h"
#include "steps/transfer_log.h"
#include "ui/windows.h"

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

void show_title(WindowKit& kit, int screen_base_row) {
  int window = open_window(kit, WindowId::title, screen_base_row);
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

}  // namespace

Arguments read_arguments(const Invocation& invocation) {
  const std::vector<std::string>& args = invocation.args;
  Arguments arguments;
  std::ostringstream messages;
  arguments.exit_code = answer_info_request(args, messages);
  if (arguments.exit_code) {
    arguments.info_request = true;
  } else if (int16_t code =
                 parse_command_line(args, invocation.environment, arguments.command_line, messages);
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

int16_t run_session(SessionRun& run) {
  // Asked to stop (INT, TERM, HUP) at any step from here: each step hands
  // the stop up as soon as it sees it, the work area is cleaned as after a
  // transfer, and the program ends with 128 + the signal through its own
  // exit routine, which gives the terminal back. Once this returns the
  // staged files are gone: a signal that comes later finds nothing to clean.
  StagedFiles staged;
  const StopFlag& stop = run.host.stop;
  Reporter& reporter = run.reporter;
  const auto stopped = [&run, &staged] {
    run.stager.drop_drive_lock();
    clean_work_area(run.host.fs, run.progress, staged);
    return static_cast<int16_t>(128 + run.host.stop.signal());
  };
  // Once a stop was asked for, what a step returns is the stop's: a failure
  // met on the way out was not reported, and must not end the run as one.
  const auto unless_stopped = [&](int16_t code) { return stop.requested() ? stopped() : code; };

  const CommandLine& cl = run.command_line;
  run.host.kit.start();
  show_title(run.host.kit, run.config.screen_base_row);

  if (!run.stager.allocate_disk_buffer()) {
    reporter.report_error("ERROR: Insufficient memory (disk buffer)",
                          disk_buffer_detail(run.config));
    return unless_stopped(kNoDiskBuffer);
  }
  if (!cl.download_spec) {
    reporter.report_error("ERROR: No download file (or batch list file) specified");
    return unless_stopped(kNoDownloadFile);
  }
  if (cl.protocol_letter == 0) {
    reporter.report_error("ERROR: No transfer protocol specified");
    return unless_stopped(kNoProtocol);
  }
  if (int16_t code = run.caller.open_remote_link(); code != 0) return unless_stopped(code);

  if (stop.requested()) return stopped();
  if (int16_t result = run.stager.process_downloads(staged); result != 0 || stop.requested()) {
    return unless_stopped(result);
  }
  int16_t exit_code = kProcessingFailed;
  try {
    exit_code = run.transfer.send_files(staged.new_file_spec);
  } catch (const std::bad_alloc&) {
    reporter.report_error("ERROR: Insufficient memory (transfer preprocessing)");
  }
  // The driver the stop ended: its log is not rewritten.
  if (stop.requested()) return stopped();
  // The BBS reads the driver's log once Trevask has ended; it must name the
  // files it asked for, not the copies about to be removed.
  if (run.host.transfer_log) {
    rewrite_transfer_log(run.host.fs, staged, *run.host.transfer_log);
  }
  clean_work_area(run.host.fs, run.progress, staged);
  return exit_code;
}

[[noreturn]] void finish_session(SessionRun& run, int16_t exit_code) {
  if (run.host.fs.close_all() != 0) {
    run.reporter.report_error("ERROR: Can't close all open files");
    exit_code = kCantCloseFiles;
  }
  if (Journal* journal = run.host.copies.journal) {
    journal->write(
        Journal::Weight::notice,
        journal_summary_line(run.command_line.node_number, run.stager.tally(), exit_code & 0xFF));
  }
  run.caller.shut_remote_link();
  if (run.host.display) run.host.display->finish();
  std::exit(exit_code & 0xFF);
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

}  // namespace trevask
