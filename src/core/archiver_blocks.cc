#include <algorithm>
#include <string>
#include <string_view>

#include "core/config.h"
#include "core/config_lines.h"

namespace trevask {

bool is_known_archive_type(std::string_view type) {
  return std::find(known_archive_types.begin(), known_archive_types.end(), type) !=
         known_archive_types.end();
}

namespace config_detail {
namespace {

constexpr int kArchiverBlockLines = 4;

// Stores one line of an ARCHIVER block; false when its key is not one of the
// four sub-keys (which are written in capitals).
bool store_archiver_line(const KeyValue& line, int number, ArchiverDef& def) {
  if (line.key == "ARC_EXT") {
    def.type = cut(upper_case(line.value), 3);
    def.known_type = is_known_archive_type(def.type);
    def.type_line = number;
  } else if (line.key == "ARC_ADD") {
    def.add_command = line.value;
    def.add_line = number;
  } else if (line.key == "ARC_COMMENT") {
    def.comment_command = line.value;
    def.comment_line = number;
  } else if (line.key == "ARC_ERR") {
    def.success_code = read_number(line.value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int16_t read_archiver_block(LineReader& reader, int opening_line, Config& config) {
  ArchiverDef def;
  def.line = opening_line;
  std::string line;
  for (int i = 0; i < kArchiverBlockLines; ++i) {
    if (!reader.next(line)) return kConfigBadArchiver;  // the file ended inside the block
    if (!store_archiver_line(split_key_value(line), reader.line_number(), def)) {
      return kConfigBadArchiver;
    }
  }
  // A block beyond the table's room has been checked; it is not kept.
  if (config.archivers.size() < kMaxArchivers) {
    config.archivers.push_back(std::move(def));
  } else {
    config.sources.dropped_blocks.push_back({def.line, "ARCHIVER"});
  }
  return kConfigOk;
}

int16_t read_protocol_block(LineReader& reader, std::string_view value, Config& config) {
  ProtocolDef def;
  def.line = reader.line_number();
  if (!value.empty()) def.letter = upper_case(value.substr(0, 1))[0];
  std::string line;
  if (!reader.next(line)) return kConfigBadProtocol;  // the file ended inside the block
  KeyValue send = split_key_value(line);
  if (send.key != "PROT_SEND") return kConfigBadProtocol;
  def.send_command = send.value;
  def.send_line = reader.line_number();
  if (config.protocols.size() < kMaxProtocols) {
    config.protocols.push_back(std::move(def));
  } else {
    config.sources.dropped_blocks.push_back({def.line, "PROTOCOL"});
  }
  return kConfigOk;
}

void build_command_vectors(Config& config) {
  for (ArchiverDef& def : config.archivers) {
    def.add_vector = split_command(def.add_command);
    def.comment_direct = def.comment_command.find('<') == std::string::npos;
    def.comment_vector = split_command(def.comment_command);
  }
  for (ProtocolDef& def : config.protocols) def.send_vector = split_command(def.send_command);
}

}  // namespace config_detail
}  // namespace trevask
