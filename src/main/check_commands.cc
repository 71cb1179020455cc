// The settings a run takes as they are: the archiver and protocol commands
// and their programs, the protocol letter asked for, the disk buffer, the
// widths the DOS program gave its fields, and what was read but not used.
#include <cerrno>
#include <cstring>

#include "main/check_setup.h"

namespace trevask {
namespace {

std::string reason(int error) {
  return std::strerror(error);
}

void add(std::vector<Finding>& out, Finding::Kind kind, std::string setting, int line,
         std::string path, std::string problem) {
  out.push_back({kind, std::move(setting), line, std::move(path), std::move(problem)});
}

// A command's program; `unused` says why a run would not start it, so that a
// program missing from a step that never runs is only noted.
void check_program(const ArgVector& vector, const char* key, int line, const char* unused,
                   const CheckInput& input, std::vector<Finding>& out) {
  // A program that a run would start makes a fault when it is missing; with a reason in `unused`
  // the same problem is a note that ends in that reason.
  const bool used = unused == nullptr;
  if (!vector.program) return;
  std::string found;
  const std::optional<std::string> problem =
      program_problem(*vector.program, input.environment.get("PATH"), input.probe, found);
  if (!problem) return;
  const Finding::Kind kind = used ? Finding::Kind::fault : Finding::Kind::note;
  std::string text = *vector.program + ": " + *problem;
  if (!used) text += std::string(" (") + unused + ")";
  // `found` is the file that was refused, or empty when the search came across none.
  add(out, kind, key, line, found, text);
}

// A field longer than the DOS program kept: used whole now, but worth a
// word to a sysop who shares the file with an old installation.
void check_width(std::size_t length, std::size_t width, const char* key, int line,
                 std::vector<Finding>& out) {
  if (length <= width) return;
  add(out, Finding::Kind::note, key, line, "",
      std::to_string(length) + " characters, more than the " + std::to_string(width) +
          " the DOS program kept: used whole");
}

void check_arguments(const ArgVector& vector, const char* key, int line,
                     std::vector<Finding>& out) {
  if (vector.args.size() <= kMaxArgs) return;
  add(out, Finding::Kind::note, key, line, "",
      std::to_string(vector.args.size()) + " arguments, more than the " + std::to_string(kMaxArgs) +
          " the DOS program passed: all are passed");
}

void check_archivers(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  for (std::size_t i = 0; i < config.archivers.size(); ++i) {
    const ArchiverDef& archiver = config.archivers[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (config.archivers[j].type != archiver.type) continue;
      add(out, Finding::Kind::note, "ARC_EXT", archiver.type_line, "",
          "'" + archiver.type + "' is already defined at line " +
              std::to_string(config.archivers[j].type_line) +
              ": the first one is used, this block never");
      // The first match is the block in use, so one note is enough: of three equal types, the
      // second and the third both point to the line of the first.
      break;
    }
    // The reason follows the settings: without a BBS_AD_FILE the add step does not run, and with
    // COMMENT_ARC off the comment step does not, so a missing program is then only noted.
    check_program(archiver.add_vector, "ARC_ADD", archiver.add_line,
                  config.bbs_ad_file.empty() ? "not run: there is no BBS_AD_FILE" : nullptr, input,
                  out);
    check_program(archiver.comment_vector, "ARC_COMMENT", archiver.comment_line,
                  config.comment_archives ? nullptr : "not run: COMMENT_ARC is off", input, out);
    check_width(archiver.add_command.size(), kPromptFieldWidth, "ARC_ADD", archiver.add_line, out);
    check_width(archiver.comment_command.size(), kPromptFieldWidth, "ARC_COMMENT",
                archiver.comment_line, out);
    check_arguments(archiver.add_vector, "ARC_ADD", archiver.add_line, out);
    check_arguments(archiver.comment_vector, "ARC_COMMENT", archiver.comment_line, out);
  }
}

void check_protocols(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  // 0 means that no letter was asked for.
  const char asked = input.command_line.protocol_letter;
  for (std::size_t i = 0; i < config.protocols.size(); ++i) {
    const ProtocolDef& protocol = config.protocols[i];
    bool shadowed = false;
    for (std::size_t j = 0; j < i && !shadowed; ++j) {
      if (config.protocols[j].letter != protocol.letter) continue;
      shadowed = true;
      add(out, Finding::Kind::note, "PROTOCOL", protocol.line, "",
          std::string("letter ") + protocol.letter + " is already defined at line " +
              std::to_string(config.protocols[j].line) +
              ": the first one is used, this block never");
    }
    // Without -T every driver may be asked for; with it, only its own.
    const char* unused = shadowed                                 ? "never run"
                         : asked == 0 || asked == protocol.letter ? nullptr
                                                                  : "not the letter of -T";
    // With -T Z, a missing program in the Z block is a fault and one in an X block a note; without
    // -T both are faults. A shadowed block gets a note either way, since its letter leads to the
    // earlier block.
    check_program(protocol.send_vector, "PROT_SEND", protocol.send_line, unused, input, out);
    check_width(protocol.send_command.size(), kSendCommandWidth, "PROT_SEND", protocol.send_line,
                out);
    check_arguments(protocol.send_vector, "PROT_SEND", protocol.send_line, out);
  }
  if (asked == 0) return;
  for (const ProtocolDef& protocol : config.protocols) {
    if (protocol.letter == asked) return;
  }
  add(out, Finding::Kind::fault, "-T", 0, "",
      std::string("no PROTOCOL block defines the letter ") + asked);
}

// DISK_BUFFER must be a byte count a run can allocate, written as the
// number it is read as.
void check_disk_buffer(const Config& config, std::vector<Finding>& out) {
  const auto it = config.sources.keys.find("DISK_BUFFER");
  // Only a value that was written down is judged; without one there is no text to compare.
  if (it == config.sources.keys.end()) return;
  const SettingSource& source = it->second;
  const std::string& written = source.written;
  // Digits only and at most five of them, enough for 65535. The test also shields std::stoul
  // below, which throws on text without a number: '8K' is reported without being compared, while
  // '8192' goes on to be checked against the size in use.
  const bool plain = !written.empty() && written.size() <= 5 &&
                     written.find_first_not_of("0123456789") == std::string::npos;
  // Zero comes first and has its own message, because it stops a run however it was written.
  if (config.disk_buffer_size == 0) {
    add(out, Finding::Kind::fault, "DISK_BUFFER", source.line, "",
        "'" + written + "' is read as 0 bytes, which no run can allocate (exit code 110)");
  } else if (!plain || std::stoul(written) != config.disk_buffer_size) {
    add(out, Finding::Kind::fault, "DISK_BUFFER", source.line, "",
        "'" + written + "' is not a byte count from 1 to 65535: it is read as " +
            std::to_string(config.disk_buffer_size));
  }
}

void check_plain_widths(const Config& config, std::vector<Finding>& out) {
  // Widths are measured on the text as written in the configuration, and a key that was not set is
  // passed over.
  for (const char* key : {"WORK_DIR", "LOG_FILE", "BBS_AD_FILE"}) {
    const auto it = config.sources.keys.find(key);
    if (it == config.sources.keys.end()) continue;
    check_width(it->second.written.size(), kPathFieldWidth, key, it->second.line, out);
  }
  for (const char* key : {"PROC_PROMPT", "DL_PROMPT", "DELAY_PROMPT", "ABORT_PROMPT"}) {
    const auto it = config.sources.keys.find(key);
    if (it == config.sources.keys.end()) continue;
    const std::string& written = it->second.written;
    if (written.size() <= kPromptFieldWidth) continue;
    // A text longer than the width is not empty, so front() is valid here. One that starts with
    // '%' is used whole and gets the ordinary width note; any other is cut when it is sent, which
    // the sysop is told instead.
    if (written.front() == '%') {
      check_width(written.size(), kPromptFieldWidth, key, it->second.line, out);
    } else {
      add(out, Finding::Kind::note, key, it->second.line, "",
          std::to_string(written.size()) + " characters: the caller is sent the first " +
              std::to_string(kPromptFieldWidth));
    }
  }
}

void check_unused(const Config& config, std::vector<Finding>& out) {
  for (const SettingSource& unknown : config.sources.unknown_keys) {
    add(out, Finding::Kind::note, unknown.written, unknown.line, "",
        "not a setting: ignored, after a warning and a 3-second pause on every run");
  }
  for (const SettingSource& dropped : config.sources.dropped_blocks) {
    // The block's keyword picks the limit to quote: kMaxArchivers for ARCHIVER, kMaxProtocols for
    // anything else.
    const bool archiver = dropped.written == "ARCHIVER";
    add(out, Finding::Kind::note, dropped.written, dropped.line, "",
        "ignored: only the first " + std::to_string(archiver ? kMaxArchivers : kMaxProtocols) +
            " " + dropped.written + " blocks are kept");
  }
}

}  // namespace

// Returns nothing when the program can be run, with `found` set to the file that would start.
// Otherwise it returns the problem, and `found` names the file that stood in the way or stays
// empty when the search met none.
std::optional<std::string> program_problem(const std::string& program, const std::string* path_list,
                                           const HostProbe& probe, std::string& found) {
  // Gives 0 for a file that may be run, else an errno value. Directories are refused before the
  // access test, because execute permission on a directory means search and would let it pass as a
  // program.
  auto try_file = [&probe](const std::string& path) -> int {
    const PathState state = probe.state(path);
    if (state.error != 0) return state.error;
    if (state.directory) return EACCES;
    return probe.access(path, kMayRun);
  };
  found.clear();
  // A slash anywhere in the name makes it a path, which is tried as it stands without a search.
  if (program.find('/') != std::string::npos) {
    found = program;
    const int error = try_file(program);
    if (error == 0) return std::nullopt;
    return error == EACCES ? "is not executable" : "cannot be run: " + reason(error);
  }
  // As execvp searches: the first entry that runs wins; an empty entry is
  // the current directory.
  const std::string list = path_list != nullptr ? *path_list : "/bin:/usr/bin";
  std::string blocked;
  std::size_t start = 0;
  // The bound is inclusive so that an empty last entry counts. "/bin:" has size 5: the first round
  // takes "/bin" and moves start to 5, the second takes the empty entry as ".", and start 6 ends
  // the loop. An empty list likewise gives one round in the current directory.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    const int error = try_file(candidate);
    if (error == 0) {
      found = candidate;
      return std::nullopt;
    }
    // A file that may not be run does not end the search, since a later entry may hold one that
    // may. Only the first such file is remembered; other errors just lead on to the next entry.
    if (error == EACCES && blocked.empty()) blocked = candidate;
    start = end + 1;
  }
  // Reached when no entry had a program to run. With PATH "/a:/b" and a file /a/x without execute
  // permission, the answer names /a/x, which tells the sysop more than "is not on PATH" would.
  if (!blocked.empty()) {
    found = blocked;
    return std::string("is not executable");
  }
  return "is not on PATH (" + list + ")";
}

// Each check only appends to `out` and none reads what another added, so their order here decides
// just the order of the findings.
void check_commands(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  check_disk_buffer(config, out);
  check_plain_widths(config, out);
  check_archivers(config, input, out);
  check_protocols(config, input, out);
  check_unused(config, out);
}

}  // namespace trevask
