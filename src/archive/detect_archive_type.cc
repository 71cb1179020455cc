#include <array>

#include "archive/archive.h"
#include "platform/dos_fs.h"

namespace trevask {
namespace {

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
  DosFile file = fs.open(path, Access::read, Share::deny_all);
  if (!file.is_open()) return kUnknownArchive;

  const std::string extension = extension_of(path);
  std::array<uint8_t, 16> header{};
  long got = file.read(header.data(), header.size());
  const std::size_t count = got > 0 ? static_cast<std::size_t>(got) : 0;

  int result = classify_header(config, file, header.data(), count);
  if (extension.starts_with("EXE") && result == kUnknownArchive) {
    result = scan_self_extractor(config, file, disk_buffer);
  } else {
    result = lookup_extension(config, extension, result);
  }
  file.close();
  return result;
}

}  // namespace trevask
