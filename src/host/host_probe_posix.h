// The setup check's questions, put to the host itself.
#pragma once

#include "ports/host_probe.h"

namespace trevask {

class PosixProbe : public HostProbe {
 public:
  PathState state(const std::string& path) const override;
  int access(const std::string& path, int mode) const override;
  int open_terminal(const std::string& path) const override;
  std::optional<UnsafeDir> rename_risk(const std::string& dir) const override;
};

}  // namespace trevask
