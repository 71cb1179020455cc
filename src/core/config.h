// The sysop's settings for all nodes, read once from the configuration file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dos_text.h"

namespace trevask {

// The widths the DOS program gave its fields. A cut path names another file
// and a cut command is another command, so paths and commands are kept
// whole; only a prompt sent as text is still cut to its width, as the
// caller saw it. The others remain to tell the sysop which values an old
// installation would have cut.
inline constexpr std::size_t kPathFieldWidth = 40;     // WORK_DIR, LOG_FILE, BBS_AD_FILE
inline constexpr std::size_t kPromptFieldWidth = 79;   // prompts, archiver commands
inline constexpr std::size_t kSendCommandWidth = 119;  // PROT_SEND
inline constexpr std::size_t kMaxArgs = 20;            // a command's arguments
inline constexpr std::size_t kMaxArchivers = 10;
inline constexpr std::size_t kMaxProtocols = 15;
inline constexpr std::size_t kMaxLockGroups = 26;
inline constexpr std::size_t kMaxDriveLetters = 26;

// A command split at blanks and tabs into its program and its arguments.
struct ArgVector {
  std::optional<std::string> program;  // none when the command is empty
  std::vector<std::string> args;
  bool operator==(const ArgVector&) const = default;
};

struct ArchiverDef {
  std::string type;  // up to 3 upper-case characters
  int16_t success_code = 0;
  bool known_type = false;
  std::string add_command;
  std::string comment_command;
  ArgVector add_vector;
  ArgVector comment_vector;
  bool comment_direct = false;
  // Lines of the file: the block's ARCHIVER line and the sub-keys (0: absent).
  int line = 0;
  int type_line = 0;
  int add_line = 0;
  int comment_line = 0;
};

struct ProtocolDef {
  char letter = 0;
  std::string send_command;
  ArgVector send_vector;
  int line = 0;       // the PROTOCOL line
  int send_line = 0;  // the PROT_SEND line
};

// Where a setting was read: its line in the file and its value as written.
struct SettingSource {
  int line = 0;
  std::string written;
  bool operator==(const SettingSource&) const = default;
};

// What a run does not use but the sysop's check of the file needs: where
// each value came from, and what was read but not kept.
struct ConfigSources {
  // Each plain key (upper-cased) as its last line set it.
  std::map<std::string, SettingSource, std::less<>> keys;
  std::vector<SettingSource> unknown_keys;    // `written` is the key
  std::vector<SettingSource> dropped_blocks;  // beyond a table's room; `written` is the key
  int failed_line = 0;                        // the line a malformed block was refused at
};

struct Config {
  std::string work_dir;
  uint16_t disk_buffer_size = 4096;
  std::string log_file;
  int16_t screen_base_row = 1;
  std::string bbs_ad_file;
  bool comment_archives = false;
  std::string proc_drives;
  int16_t delay_time = 5;
  int16_t abort_time = 30;
  std::vector<std::string> lock_groups;  // lock_group_count is its size
  bool comm_io = false;                  // COMM_IO: the caller's line is asked for
  std::string proc_prompt;
  std::string dl_prompt;
  std::string delay_prompt;
  std::string abort_prompt;
  std::vector<ArchiverDef> archivers;  // archiver_count is its size
  std::vector<ProtocolDef> protocols;  // protocol_count is its size
  ConfigSources sources;
};

inline constexpr int16_t kConfigOk = 0;
inline constexpr int16_t kConfigCantOpen = 102;
inline constexpr int16_t kConfigBadArchiver = 108;
inline constexpr int16_t kConfigBadProtocol = 109;

// The archive types recognised from a file's contents.
inline constexpr std::array<std::string_view, 8> known_archive_types = {"ARC", "ARJ", "HYP", "LZH",
                                                                        "PAK", "SQZ", "ZIP", "ZOO"};
bool is_known_archive_type(std::string_view type);

// Helpers, exposed for their own tests.
std::string trim_line(std::string_view line);
int16_t read_number(std::string_view text);  // decimal, low 16 bits
std::string parse_drive_list(std::string_view value);
void sort_drive_letters(std::string& letters);
ArgVector split_command(std::string_view command);

}  // namespace trevask
