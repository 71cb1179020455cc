// Archive type detection and the advertisement and comment commands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.h"

namespace trevask {

class DosFs;
class DosFile;

inline constexpr int kUnknownArchive = -1;
inline constexpr int kGif87a = 87;
inline constexpr int kGif89a = 89;

// Index of the configured archiver for the file at `path` (a DOS path), -1
// when unknown, 87 or 89 for GIF pictures.
int detect_archive_type(const Config& config, DosFs& fs, std::vector<uint8_t>& disk_buffer,
                        std::string_view path);

// Index of the first archiver whose type equals `type` in at most three
// characters, or -1.
int find_archiver(const Config& config, std::string_view type);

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

// Pieces of the archive step, exposed for their own tests.

// Type names compared as strncmp over three characters: a three-letter name
// matches every text that begins with it, a shorter one only itself.
bool type_names_match(std::string_view a, std::string_view b);

// The bytes read from the start of a file in one call: all of it when
// `whole` (the read came back short), else at least as many as the header
// tests need and, for a program file, as the self-extractor scan examines.
struct FileStart {
  const uint8_t* bytes = nullptr;
  std::size_t count = 0;
  bool whole = false;
};

// The header tests on the bytes read from the start of `file` (only the
// first 16 count): an archiver index, -1, 87 or 89. Bytes that were not
// read never match, so a short file cannot satisfy a test that needs more
// of it.
int classify_header(const Config& config, DosFile& file, const FileStart& start);

// The byte at (file length - 2), or -1 when the file is shorter than two
// bytes or it cannot be read; from `start` when that holds the whole file.
int second_last_byte(DosFile& file, const FileStart& start);

// The self-extractor scan of a program file in chunks of the size of
// `disk_buffer`, then the trailing FE test: an archiver index or -1. The
// chunks are taken from `start` where it holds them, else read into
// `disk_buffer`.
int scan_self_extractor(const Config& config, DosFile& file, const FileStart& start,
                        std::vector<uint8_t>& disk_buffer);
// How far from a file's start that scan may look with chunks of `chunk`
// bytes: a start of this many bytes serves it without another read.
std::size_t self_extractor_reach(std::size_t chunk);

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
