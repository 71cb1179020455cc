/*
 * Turns the bytes of the configuration file into a Config and a result code. Each line is split
 * into key and value, and the upper-cased key sends it to a block reader or to store_key. The
 * block readers draw on the same LineReader, so the loop goes on after the last line they took. A
 * refused block ends the reading, with the settings stored so far left in the result.
 */
#include "core/parse_config.h"

#include <string>
#include <string_view>

#include "core/config.h"
#include "core/config_lines.h"
#include "core/dos_path.h"

namespace trevask {
namespace {

using config_detail::KeyValue;
using config_detail::LineReader;

// Only the first character counts, in either case: "Yes", "y" and "YONDER" all pass for 'Y'.
bool first_is(std::string_view value, char upper) {
  return !value.empty() && dos_upper(value[0]) == upper;
}

// A prompt that names its text file ("%" and a path) is a path, kept whole;
// one sent as it is keeps the width the caller always saw.
std::string prompt_value(std::string_view value) {
  if (!value.empty() && value.front() == '%') return std::string(value);
  return config_detail::cut(value, kPromptFieldWidth);
}

// Stores a plain key's value; false when the key is not one of them.
bool store_key(const std::string& key, const std::string& value, Config& config) {
  if (key == "WORK_DIR") {
    config.work_dir = path_as_given(value);
  } else if (key == "DISK_BUFFER") {
    // A value above 32767 comes back negative and the cast restores it: 40000 is read as -25536
    // and stored as 40000. 65536 wraps to 0.
    config.disk_buffer_size = static_cast<uint16_t>(read_number(value));
  } else if (key == "LOG_FILE") {
    config.log_file = path_as_given(value);
  } else if (key == "LOCK_LINES") {
    // Any other value leaves the row as it stands, so a later line does not bring back the default
    // of 1.
    if (first_is(value, 'T')) config.screen_base_row = 2;
    if (first_is(value, 'B')) config.screen_base_row = 0;
  } else if (key == "BBS_AD_FILE") {
    config.bbs_ad_file = path_as_given(value);
  } else if (key == "COMMENT_ARC") {
    // Nothing here sets the flag back: an "N" after an earlier "Y" has no effect.
    if (first_is(value, 'Y')) config.comment_archives = true;
  } else if (key == "PROC_DRIVE") {
    config.proc_drives = parse_drive_list(value);
  } else if (key == "LOCK_DRIVE") {
    // Groups beyond the table's room are ignored.
    if (config.lock_groups.size() < kMaxLockGroups) {
      // Each line adds a group of its own, whereas a repeated PROC_DRIVE replaces the earlier
      // list.
      config.lock_groups.push_back(parse_drive_list(value));
    }
  } else if (key == "DELAY_TIME") {
    config.delay_time = read_number(value);
  } else if (key == "ABORT_TIME") {
    config.abort_time = read_number(value);
  } else if (key == "COMM_IO") {
    if (first_is(value, 'Y')) config.comm_io = true;
  } else if (key == "PROC_PROMPT") {
    config.proc_prompt = prompt_value(value);
  } else if (key == "DL_PROMPT") {
    config.dl_prompt = prompt_value(value);
  } else if (key == "DELAY_PROMPT") {
    config.delay_prompt = prompt_value(value);
  } else if (key == "ABORT_PROMPT") {
    config.abort_prompt = prompt_value(value);
  } else {
    return false;
  }
  return true;
}

// Reads every line into `config`: 0, 108 or 109.
int16_t read_lines(LineReader& reader, Config& config) {
  std::string line;
  while (reader.next(line)) {
    KeyValue entry = config_detail::split_key_value(line);
    // The split has already skipped leading blanks, so an indented ";" line is passed over too.
    if (entry.key.empty() || entry.key[0] == ';') continue;
    const std::string key = upper_case(entry.key);
    int16_t code = kConfigOk;
    // Taken before a block reader moves the reader on, so that it is the number of the block's
    // opening line.
    const int number = reader.line_number();
    if (key == "ARCHIVER") {
      code = config_detail::read_archiver_block(reader, number, config);
    } else if (key == "PROTOCOL") {
      code = config_detail::read_protocol_block(reader, entry.value, config);
    } else if (store_key(key, entry.value, config)) {
      // A repeated key overwrites its entry, so the last line is the one kept, even for a
      // LOCK_DRIVE that found no room.
      config.sources.keys[key] = {number, entry.value};
    } else {
      config.sources.unknown_keys.push_back({number, key});
    }
    if (code != kConfigOk) {
      // The reader now stands at the last line the block reader took, which may lie well below the
      // opening line.
      config.sources.failed_line = reader.line_number();
      return code;
    }
  }
  return kConfigOk;
}

}  // namespace

ParsedConfig parse_config(std::string_view bytes) {
  ParsedConfig parsed;
  LineReader reader(bytes);
  parsed.code = read_lines(reader, parsed.config);
  // Runs only after a full read; after a refused block the stored commands stay unsplit.
  if (parsed.code == kConfigOk) config_detail::build_command_vectors(parsed.config);
  return parsed;
}

}  // namespace trevask
