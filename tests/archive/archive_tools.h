// Archiver entries for the archive tests, and the shell to run real ones.
#pragma once

#include <string>

#include "core/config.h"
#include "steps/archive.h"
#include "support/shell.h"

namespace trevask::testing {

// An ARCHIVER entry as the configuration reader builds it from its lines.
inline ArchiverDef archiver_entry(const std::string& type, const std::string& add,
                                  const std::string& comment, int16_t success_code = 0) {
  ArchiverDef def;
  def.type = type;
  def.known_type = true;
  def.success_code = success_code;
  def.add_command = add;
  def.comment_command = comment;
  def.add_vector = split_command(add);
  def.comment_vector = split_command(comment);
  def.comment_direct = comment.find('<') == std::string::npos;
  return def;
}

}  // namespace trevask::testing
