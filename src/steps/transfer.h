// Runs the caller's protocol driver on the processed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/exit_codes.h"
#include "ports/drive_map.h"
#include "ports/process.h"
#include "steps/reporter.h"

namespace trevask {

// `text` with the first occurrence of `macro` replaced by `value` (absent:
// empty), or nullopt when the macro does not occur or no memory was had.
std::optional<std::string> substitute_macro(std::string_view text, std::string_view macro,
                                            const std::optional<std::string>& value);

// Makes room in a fresh text for a substituted argument of `size` bytes;
// throws std::bad_alloc when the memory cannot be had. Replaceable so that a
// test can make an allocation fail.
using ArgumentReserve = std::function<void(std::string& text, std::size_t size)>;

// As above; `no_memory` tells a failed allocation apart from a macro that
// does not occur. A null `reserve` takes the memory from the heap.
std::optional<std::string> substitute_macro(std::string_view text, std::string_view macro,
                                            const std::optional<std::string>& value,
                                            const ArgumentReserve& reserve, bool& no_memory);

// The driver's view of the session's values, one per macro.
struct MacroValues {
  std::optional<std::string> file;  // "@" and the list's host path, or the file's
  std::optional<std::string> port;
  std::optional<std::string> speed;
  std::optional<std::string> carrier;
  std::optional<std::string> upload_dir;
};

// The macros in the order they are tried on each argument.
inline constexpr std::string_view kFileMacro = "@FILE@";
inline constexpr std::string_view kPortMacro = "@PORT@";
inline constexpr std::string_view kSpeedMacro = "@SPEED@";
inline constexpr std::string_view kCarrierMacro = "@CARRIER@";
inline constexpr std::string_view kUploadDirMacro = "@ULDIR@";

// The transfer: the caller's protocol driver run on the staged files.
class Transfer {
 public:
  Transfer(const DriveMap& drives, Processes& processes, const Config& config,
           const CommandLine& command_line, Reporter& reporter, Progress& progress)
      : drives_(drives),
        processes_(processes),
        config_(config),
        command_line_(command_line),
        reporter_(reporter),
        progress_(progress) {}

  // Runs the driver of the command line's protocol (-T) on `new_file_spec`,
  // its macros filled from the command line. The driver's exit code (-1
  // when it could not be started), or 200 when no protocol has the letter.
  int16_t send_files(const FileSpec& new_file_spec);

  // The driver's arguments with at most one macro filled in each: the
  // first macro in trial order that takes. A failed allocation is reported
  // and the argument goes on to the next macro.
  std::vector<std::string> fill_send_arguments(const std::vector<std::string>& args,
                                               const MacroValues& values,
                                               const ArgumentReserve& reserve = nullptr);

 private:
  const DriveMap& drives_;
  Processes& processes_;
  const Config& config_;
  const CommandLine& command_line_;
  Reporter& reporter_;
  Progress& progress_;
};

}  // namespace trevask
