/*
 * Runs the external driver that sends files to the caller: the protocol letter picks a definition,
 * the macros in its send arguments are filled in, and the program is started through the progress
 * display. The driver's exit code is handed back as the result; a letter without a definition is
 * reported and ends the step before any start.
 */
#include <array>
#include <utility>

#include "steps/transfer.h"

namespace trevask {
namespace {

constexpr const char* kNoMemory = "ERROR: Insufficient memory (transfer preprocessing)";

const ProtocolDef* find_protocol(const Config& config, char letter) {
  for (const ProtocolDef& protocol : config.protocols) {
    // The match is exact, case included; of two definitions with the same letter the first wins.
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

// Each argument gets at most one macro filled, and only once: the trials run in table order and
// the first hit ends them, so a filled-in value is never itself searched for macros. An argument
// holding both kFileMacro and kPortMacro gets the file and keeps the port macro as written.
std::vector<std::string> Transfer::fill_send_arguments(const std::vector<std::string>& args,
                                                       const MacroValues& values,
                                                       const ArgumentReserve& reserve) {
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
      // A failed allocation leaves the argument unchanged by this trial, and the next macro is
      // still tried.
      if (no_memory) reporter_.report_error(kNoMemory);
      if (replaced) {
        argument = std::move(*replaced);
        break;
      }
    }
  }
  return filled;
}

int16_t Transfer::send_files(const FileSpec& new_file_spec) {
  const CommandLine& cl = command_line_;
  const char protocol_letter = cl.protocol_letter;
  progress_.child_started(ChildWindow::transfer,
                          with_letter(" Transferring Files:  Protocol ", protocol_letter, " "));

  const ProtocolDef* protocol = find_protocol(config_, protocol_letter);
  if (protocol == nullptr) {
    // The transfer window stays up under the error: nothing ran in it.
    reporter_.report_error(with_letter("ERROR: Undefined protocol '", protocol_letter, "'"));
    return kUndefinedProtocol;
  }

  const MacroValues values{new_file_spec.host_text(drives_), cl.port_spec, cl.dte_speed,
                           cl.carrier_speed, cl.upload_dir};
  const std::vector<std::string> args = fill_send_arguments(protocol->send_vector.args, values);
  const std::optional<std::string>& program = protocol->send_vector.program;

  const int exit_code = progress_.run_child([&](ConsoleSink* console) {
    // With no program named nothing is started, and -1 stands for that as it does for a failed
    // start; `program` tells the two apart in the report.
    return program ? processes_.spawn_driver(*program, args, console) : -1;
  });
  if (exit_code == -1) {
    // The BBS still gets 255, as from a driver that could not start; the
    // sysop learns which program and why.
    const std::string name = program.value_or("");
    reporter_.report_error("ERROR: Can't start protocol driver '" + name + "'",
                           program ? "PROT_SEND for protocol " + std::string(1, protocol_letter) +
                                         ": '" + name + "': " + processes_.start_failure()
                                   : "PROT_SEND for protocol " + std::string(1, protocol_letter) +
                                         " names no program");
  }
  // A failed start passes through here too, so the window opened above is also ended after an
  // error.
  progress_.child_ended();
  return static_cast<int16_t>(exit_code);
}

}  // namespace trevask
