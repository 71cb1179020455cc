// Which archiver a file is for, decided from its name's extension and the
// bytes at its start: the header tests, the self-extractor scan of a program
// file, the PAK trailer and the entries named by extension. Only the reads
// are left to the caller: one from the file's start, and the byte before
// its last when that start is not the whole file and a test needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/config.h"

namespace trevask {

inline constexpr int kUnknownArchive = -1;
inline constexpr int kGif87a = 87;
inline constexpr int kGif89a = 89;

// The bytes read from the start of a file in one call: all of it when
// `whole` (the read came back short), else at least as many as the header
// tests need and, for a program file, as the self-extractor scan examines.
struct FileStart {
  const uint8_t* bytes = nullptr;
  std::size_t count = 0;
  bool whole = false;
};

// The byte at (file length - 2), or -1 when the file is shorter than two
// bytes or it cannot be read: asked of the file only when its start is not
// the whole of it and a test needs that byte.
using SecondLastByte = std::function<int()>;

// The file name's extension, upper-cased as DOS would have given it: the
// text after the name's last dot.
std::string extension_of(std::string_view path);

// How many bytes to read from the start of a file with `extension` for the
// decision below, the self-extractor scan working in chunks of `chunk`
// bytes: one read serves every test.
std::size_t archive_start_size(std::string_view extension, std::size_t chunk);

// Index of the configured archiver for a file with `extension` whose start
// is `start` (read as archive_start_size says), -1 when unknown, 87 or 89
// for GIF pictures.
int archive_type(const Config& config, std::string_view extension, const FileStart& start,
                 std::size_t chunk, const SecondLastByte& second_last_byte);

// Index of the first archiver whose type equals `type` in at most three
// characters, or -1.
int find_archiver(const Config& config, std::string_view type);

// Pieces of the decision, exposed for their own tests.

// Type names compared as strncmp over three characters: a three-letter name
// matches every text that begins with it, a shorter one only itself.
bool type_names_match(std::string_view a, std::string_view b);

// The header tests on `start` (only the first 16 bytes count): an archiver
// index, -1, 87 or 89. Bytes that were not read never match, so a short file
// cannot satisfy a test that needs more of it.
int classify_header(const Config& config, const FileStart& start,
                    const SecondLastByte& second_last_byte);

// The byte at (file length - 2), from `start` when that holds the whole
// file, else as `second_last_byte` finds it.
int second_last_byte_of(const FileStart& start, const SecondLastByte& second_last_byte);

// The self-extractor scan of a program file's start in chunks of `chunk`
// bytes, then the trailing FE test: an archiver index or -1. A chunk the
// start does not hold ends the scan as the end of the file would.
int scan_self_extractor(const Config& config, const FileStart& start, std::size_t chunk,
                        const SecondLastByte& second_last_byte);
// How far from a file's start that scan may look with chunks of `chunk`
// bytes: a start of this many bytes serves it whole.
std::size_t self_extractor_reach(std::size_t chunk);

}  // namespace trevask
