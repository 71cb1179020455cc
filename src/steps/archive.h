// Archive type detection and the advertisement and comment commands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive_type.h"
#include "core/config.h"

namespace trevask {

class DosFs;

// Index of the configured archiver for the file at `path` (a DOS path), -1
// when unknown, 87 or 89 for GIF pictures (see archive_type): the file read
// from its start once, its self-extractor scan in chunks of the size of
// `disk_buffer`.
int detect_archive_type(const Config& config, DosFs& fs, std::vector<uint8_t>& disk_buffer,
                        std::string_view path);

// Replaces the first argument (up to the first empty one) that begins with
// `macro`, whole, with `replacement`: its 1-based index, or 0 when no
// argument begins with the macro.
int swap_argument(ArgVector& vector, std::string_view macro, const std::string& replacement);

// One macro of an archiver run and what stands in for it.
struct MacroSwap {
  std::string_view macro;
  std::string replacement;
};

// One archiver run's own command: a copy of the configured one with the
// swaps applied in order, and the 1-based indexes of the arguments that now
// hold swapped-in text. The configured command is only read, so every file
// starts again from it and finds its macros.
struct ArchiverCommand {
  ArgVector vector;
  std::vector<int> swapped;
};
ArchiverCommand archiver_command(const ArgVector& configured, const std::vector<MacroSwap>& swaps);

// One word quoted for /bin/sh so that it reaches the program as it stands.
std::string shell_quote(std::string_view word);

// The host path of the file an input redirection names.
using InputPath = std::function<std::string(std::string_view path)>;

// The line for the command processor: the program and its arguments, up to
// the first empty one, joined by single blanks. The sysop's own words stand
// as written and keep their shell meaning ("> /dev/null", "| tee"); a "<"
// stands as a word of its own, and the file after it goes in as its host
// path (`input_path`), quoted. The arguments at `data_indexes` (1-based) hold
// swapped-in paths, outside input: each is quoted whole, so that no character
// of a file name can change the command.
std::string command_processor_line(const ArgVector& vector, const std::vector<int>& data_indexes,
                                   const InputPath& input_path);

}  // namespace trevask
