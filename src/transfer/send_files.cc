/*
 * Runs the protocol driver that the command line's letter selects, with a transfer window open
 * around it. send_files looks the letter up, has fill_send_arguments put the session's values into
 * the configured arguments, and starts the program under run_captured, which supplies the sink for
 * its output. The exit code becomes the result. An unknown letter ends earlier with
 * kUndefinedProtocol, and a protocol without a program shares the -1 of a failed start.
 */
#include <array>
#include <utility>

#include "screen/windows.h"
#include "session/session.h"
#include "transfer/transfer.h"

namespace trevask {
namespace {

constexpr const char* kNoMemory = "ERROR: Insufficient memory (transfer preprocessing)";

// The first definition with the letter wins, and case counts. The result points into `config`, so
// it holds only while the protocol list is unchanged.
const ProtocolDef* find_protocol(const Config& config, char letter) {
  for (const ProtocolDef& protocol : config.protocols) {
    if (protocol.letter == letter) return &protocol;
  }
  return nullptr;
}

std::string with_letter(const char* head, char letter, const char* tail) {
  std::string text(head);
  text += letter;
  text += tail;
  return text;
}

}  // namespace

std::vector<std::string> fill_send_arguments(Session& session, const std::vector<std::string>& args,
                                             const MacroValues& values,
                                             const ArgumentReserve& reserve) {
  // Pointers to the caller's optionals, not copies; they need to last only for this call. The
  // array's order decides which macro wins. With speed "19200", "-b@SPEED@" fails the file and
  // port trials and becomes "-b19200".
  const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 5> trials{{
      {kFileMacro, &values.file},
      {kPortMacro, &values.port},
      {kSpeedMacro, &values.speed},
      {kCarrierMacro, &values.carrier},
      {kUploadDirMacro, &values.upload_dir},
  }};
  // Filled into a copy, so that the configuration stays as it was read.
  std::vector<std::string> filled = args;
  for (std::string& argument : filled) {
    for (const auto& [macro, value] : trials) {
      bool no_memory = false;
      std::optional<std::string> replaced =
          substitute_macro(argument, macro, *value, reserve, no_memory);
      if (no_memory) report_error(session, kNoMemory);
      if (replaced) {
        argument = std::move(*replaced);
        // Ends the trials for this argument, so a value just filled in, such as a path that
        // contains "@PORT@", is not searched for macros again.
        break;
      }
    }
  }
  return filled;
}

int16_t send_files(Session& session, const FileSpec& new_file_spec) {
  const CommandLine& cl = session.command_line;
  const char protocol_letter = cl.protocol_letter;
  WindowKit& kit = session.kit;
  const int window = open_window(kit, WindowId::transfer, session.config.screen_base_row);
  set_window_title(kit, window, WindowId::transfer,
                   with_letter(" Transferring Files:  Protocol ", protocol_letter, " "));

  const ProtocolDef* protocol = find_protocol(session.config, protocol_letter);
  if (protocol == nullptr) {
    // The transfer window stays up under the error: nothing ran in it.
    report_error(session, with_letter("ERROR: Undefined protocol '", protocol_letter, "'"));
    return kUndefinedProtocol;
  }

  const MacroValues values{new_file_spec.host_text(session.fs.drives()), cl.port_spec, cl.dte_speed,
                           cl.carrier_speed, cl.upload_dir};
  const std::vector<std::string> args =
      fill_send_arguments(session, protocol->send_vector.args, values);
  const std::optional<std::string>& program = protocol->send_vector.program;

  const int exit_code = run_captured(kit, [&](ConsoleSink* console) {
    // No program gives -1 without a spawn, so both failures reach the same report below.
    return program ? session.processes.spawn_driver(*program, args, console) : -1;
  });
  if (exit_code == -1) {
    // The BBS still gets 255, as from a driver that could not start; the
    // sysop learns which program and why.
    const std::string name = program.value_or("");
    report_error(session, "ERROR: Can't start protocol driver '" + name + "'",
                 program ? "PROT_SEND for protocol " + std::string(1, protocol_letter) + ": '" +
                               name + "': " + session.processes.start_failure()
                         : "PROT_SEND for protocol " + std::string(1, protocol_letter) +
                               " names no program");
  }
  kit.close(window);
  return static_cast<int16_t>(exit_code);
}

}  // namespace trevask
