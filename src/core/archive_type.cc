#include "core/archive_type.h"

#include <algorithm>

namespace trevask {
namespace {

// A page: the header tests need 16 bytes, and a page takes no longer to
// read, while it holds all of a small file.
constexpr std::size_t kHeaderRead = 4096;

bool is_program(std::string_view extension) {
  return extension.starts_with("EXE");
}

// An entry of a type that no signature can recognise, named by the
// extension, outranks whatever the header said.
int lookup_extension(const Config& config, std::string_view extension, int result) {
  for (std::size_t i = 0; i < config.archivers.size(); ++i) {
    const ArchiverDef& def = config.archivers[i];
    if (!def.known_type && type_names_match(def.type, extension)) return static_cast<int>(i);
  }
  return result;
}

}  // namespace

// A dot in a directory (a work directory such as D:\BBS.1\) is no part of
// the extension, and a Linux name keeps its case.
std::string extension_of(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of("\\/") + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : upper_case(name.substr(dot + 1));
}

std::size_t archive_start_size(std::string_view extension, std::size_t chunk) {
  // The header, the self-extractor scan of a program file, and the end of a
  // file that the read takes whole (the PAK trailer): most files are done
  // without another call.
  return is_program(extension) ? std::max(kHeaderRead, self_extractor_reach(chunk)) : kHeaderRead;
}

int archive_type(const Config& config, std::string_view extension, const FileStart& start,
                 std::size_t chunk, const SecondLastByte& second_last_byte) {
  const int result = classify_header(config, start, second_last_byte);
  if (is_program(extension) && result == kUnknownArchive) {
    return scan_self_extractor(config, start, chunk, second_last_byte);
  }
  return lookup_extension(config, extension, result);
}

}  // namespace trevask
