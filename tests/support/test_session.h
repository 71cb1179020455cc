// A whole Session for unit tests: a drive map over a temporary directory
// (drive C is its "c" subdirectory and the current directory; more drives on
// request), a fake clock, a headless window kit whose screen can be read cell
// by cell, and the host's process runner.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/dos_fs.h"
#include "platform/process.h"
#include "screen/window_kit.h"
#include "session/session.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace trevask::testing {

class TestSession {
 public:
  // `extra_drives` maps letters to subdirectories of the temp dir ("e" -> "cd").
  explicit TestSession(std::map<char, std::string> extra_drives = {});

  Session& session() { return *session_; }
  Config& config() { return session_->config; }
  FakeClock& clock() { return clock_; }
  WindowKit& kit() { return *kit_; }
  DosFs& fs() { return *fs_; }
  const TempDir& dir() const { return dir_; }
  // Host path of drive `letter`'s root.
  std::string drive_root(char letter) const;

  // The screen row as text (code page 437 bytes).
  std::string screen_row(int row) const { return kit_->screen().text(row); }

  // Replace the process runner (for instance with a fake).
  void set_processes(Processes& processes);

 private:
  TempDir dir_;
  std::map<char, std::string> roots_;
  FakeClock clock_;
  std::unique_ptr<DosFs> fs_;
  HostProcesses host_processes_;
  std::unique_ptr<WindowKit> kit_;
  std::unique_ptr<Session> session_;
};

}  // namespace trevask::testing
