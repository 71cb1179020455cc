// The one test node: a whole Session over a temporary tree (drive C is its
// "c" subdirectory and the current directory; more drives on request), a
// fake clock, a window kit drawing onto a display that keeps every screen
// line shown, and the host's process runner or a stand-in.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/downloads.h"
#include "platform/dos_fs.h"
#include "platform/process.h"
#include "screen/window_kit.h"
#include "session/session.h"
#include "support/fake_clock.h"
#include "support/faulty_file_io.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

namespace trevask::testing {

class TestSession {
 public:
  // `extra_drives` maps letters to subdirectories of the temp dir ("e" ->
  // "cd"); `processes`, when given, stands in for the host's runner.
  explicit TestSession(std::map<char, std::string> extra_drives = {},
                       Processes* processes = nullptr);

  Session& session() { return *session_; }
  // The session with `download_spec` as the command line's -F.
  Session& asking_for(std::string_view download_spec) {
    session_->command_line.download_spec = std::string(download_spec);
    return *session_;
  }
  // The configuration the session reads: set it up before the step runs.
  Config& config() { return config_; }
  FakeClock& clock() { return clock_; }
  WindowKit& kit() { return *kit_; }
  DosFs& fs() { return *fs_; }
  RecordingDisplay& screen() { return screen_; }
  // The seam every file's bytes pass through: set a fault on it.
  FaultyFileIo& file_io() { return file_io_; }
  const TempDir& dir() const { return dir_; }
  // Host path of drive `letter`'s root.
  std::string drive_root(char letter) const;
  // Host path below the temp dir ("cd/files/a.zip" style).
  std::string host(std::string_view relative) const { return dir_ / relative; }
  // The shared log C:\TREVASK.LOG as written so far.
  std::string log() const { return read_file(dir_ / "c/TREVASK.LOG"); }

  // The screen row as text (code page 437 bytes).
  std::string screen_row(int row) const { return kit_->screen().text(row); }
  // The lines of a window's interior, blanks at the end of each dropped.
  std::vector<std::string> window_lines(int handle) const;
  // The online user window's lines up to the last one that holds anything.
  // An error window's image covers the first line: `first` skips it.
  std::vector<std::string> online_lines(std::size_t first = 0) const;

  // Replace the process runner (for instance with a fake).
  void set_processes(Processes& processes);

  // What the last download processing run staged.
  StagedFiles staged;

 private:
  TempDir dir_;
  std::map<char, std::string> roots_;
  FakeClock clock_;
  Config config_;
  FaultyFileIo file_io_;
  RecordingDisplay screen_{/*keep_frames=*/false};
  std::unique_ptr<DosFs> fs_;
  HostProcesses host_processes_;
  std::unique_ptr<WindowKit> kit_;
  std::unique_ptr<Session> session_;
};

}  // namespace trevask::testing
