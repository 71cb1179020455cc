#include <algorithm>
#include <array>
#include <memory>

#include "ports/dos_fs.h"
#include "steps/archive.h"

namespace trevask {
namespace {

// A page: the header tests need 16 bytes, and a page takes no longer to
// read, while it holds all of a small file.
constexpr std::size_t kHeaderRead = 4096;

// The file name's extension, upper-cased as DOS would have given it: the
// text after the name's last dot. A dot in a directory (a work directory
// such as D:\BBS.1\) is no part of it, and a Linux name keeps its case.
std::string extension_of(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of("\\/") + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : upper_case(name.substr(dot + 1));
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

int detect_archive_type(const Config& config, DosFs& fs, std::vector<uint8_t>& disk_buffer,
                        std::string_view path) {
  DosFile file = fs.open_to_examine(path);
  if (!file.is_open()) return kUnknownArchive;

  const std::string extension = extension_of(path);
  const bool program = extension.starts_with("EXE");
  // One read serves every test: the header, the self-extractor scan of a
  // program file, and the end of a file that it reads whole (the PAK
  // trailer). Most files are done without another call.
  const std::size_t wanted =
      program ? std::max(kHeaderRead, self_extractor_reach(disk_buffer.size())) : kHeaderRead;
  std::array<uint8_t, kHeaderRead> small;
  std::unique_ptr<uint8_t[]> large;
  uint8_t* bytes = small.data();
  if (wanted > small.size()) {
    large = std::make_unique_for_overwrite<uint8_t[]>(wanted);
    bytes = large.get();
  }
  const long got = file.read(bytes, wanted);
  FileStart start;
  start.bytes = bytes;
  start.count = got > 0 ? static_cast<std::size_t>(got) : 0;
  start.whole = got >= 0 && start.count < wanted;

  int result = classify_header(config, file, start);
  if (program && result == kUnknownArchive) {
    result = scan_self_extractor(config, file, start, disk_buffer);
  } else {
    result = lookup_extension(config, extension, result);
  }
  file.close();
  return result;
}

}  // namespace trevask
