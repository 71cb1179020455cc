// The one test node: the steps of a run, wired as the program wires them,
// over a temporary tree (drive C is its "c" subdirectory and the current
// directory; more drives on request), a fake clock, a window kit drawing
// onto a display that keeps every screen line shown, and the host's
// process runner or a stand-in. The steps are made on first use: set up the
// configuration, the command line and the stand-ins before.
//
// Made with `in_memory`, the same tree is kept in a MemoryDosFs instead and
// no temporary directory exists: for steps that need file contents and the
// windows but nothing of the host (no real archiver, driver, lock or link).
// put() and get() take the same relative paths ("c/ERR.LOG") either way.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/environment_posix.h"
#include "host/stop_signals.h"
#include "main/run_session.h"
#include "ports/dos_fs.h"
#include "ports/process.h"
#include "steps/downloads.h"
#include "support/fake_clock.h"
#include "support/faulty_file_io.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"
#include "ui/window_kit.h"

namespace trevask::testing {

class MemoryDosFs;

struct InMemory {};
inline constexpr InMemory in_memory{};

class TestSession {
 public:
  // `extra_drives` maps letters to subdirectories of the temp dir ("e" ->
  // "cd"); `processes`, when given, stands in for the host's runner.
  explicit TestSession(std::map<char, std::string> extra_drives = {},
                       Processes* processes = nullptr);
  // The same node over a tree in memory; drives as above.
  explicit TestSession(InMemory, std::map<char, std::string> extra_drives = {},
                       Processes* processes = nullptr);
  ~TestSession();

  // What the steps read: set it up before the first step is fetched.
  Config& config() { return config_; }
  CommandLine& command_line() { return command_line_; }
  // Stand-ins, also before the first step is fetched.
  void set_processes(Processes& processes) { processes_ = &processes; }
  void set_copies(ErrorCopies copies) { copies_ = copies; }
  void set_lines(LineOpener* lines) { lines_ = lines; }
  // The snapshot the caller's line is decided from.
  void set_environment(Environment environment) { environment_ = std::move(environment); }

  // The run's steps, made on first use.
  SessionRun& run();
  Reporter& reporter() { return run().reporter; }
  CallerTalk& caller() { return run().caller; }
  Stager& stager() { return run().stager; }
  ArchivePreparer& archive() { return run().archive; }
  Transfer& transfer() { return run().transfer; }
  WindowProgress& progress() { return run().progress; }
  // The stager with `download_spec` as the command line's -F.
  Stager& asking_for(std::string_view download_spec) {
    command_line_.download_spec = std::string(download_spec);
    return stager();
  }

  FakeClock& clock() { return clock_; }
  WindowKit& kit() { return *kit_; }
  DosFs& fs() { return *fs_; }
  RecordingDisplay& screen() { return screen_; }
  // The seam every file's bytes pass through: set a fault on it.
  FaultyFileIo& file_io() { return file_io_; }
  // The temporary directory; a node in memory has none.
  const TempDir& dir() const { return dir_.value(); }
  // Host path of drive `letter`'s root.
  std::string drive_root(char letter) const;
  // Host path below the tree's top ("cd/files/a.zip" style).
  std::string host(std::string_view relative) const;
  // A file below the tree's top by relative path ("c/prompts/wait.txt"),
  // written with its missing directories, and read back ("" when missing).
  void put(std::string_view relative, std::string_view bytes);
  std::string get(std::string_view relative) const;
  // Whether anything is there (a file, a directory or a link, not followed).
  bool has(std::string_view relative) const;
  void make_dir(std::string_view relative);
  // The tree in memory, for its faults; only for a node made `in_memory`.
  MemoryDosFs& memory() const;
  // The shared log C:\TREVASK.LOG as written so far.
  std::string log() const { return get("c/TREVASK.LOG"); }

  // The screen row as text (code page 437 bytes).
  std::string screen_row(int row) const { return kit_->screen().text(row); }
  // The lines of a window's interior, blanks at the end of each dropped.
  std::vector<std::string> window_lines(int handle) const;
  // The online user window's lines up to the last one that holds anything.
  // An error window's image covers the first line: `first` skips it.
  std::vector<std::string> online_lines(std::size_t first = 0);

  // What the last download processing run staged.
  StagedFiles staged;

 private:
  // The tree's top and each drive's root below it.
  std::array<std::string, 26> drive_roots(const std::string& top,
                                          const std::map<char, std::string>& extra_drives);
  void start(Processes* processes);
  // The DOS path, as written, of `relative` below the tree's top.
  std::string dos_path(std::string_view relative) const;

  std::optional<TempDir> dir_;
  std::string top_;
  std::map<char, std::string> roots_;
  MemoryDosFs* memory_ = nullptr;
  FakeClock clock_;
  Config config_;
  CommandLine command_line_;
  FaultyFileIo file_io_;
  RecordingDisplay screen_{/*keep_frames=*/false};
  std::unique_ptr<DosFs> fs_;
  // As the program makes them: PATH and COMSPEC from the environment.
  HostProcesses host_processes_{-1, {}, read_process_environment()};
  Processes* processes_ = &host_processes_;
  std::unique_ptr<WindowKit> kit_;
  SignalStopFlag stop_;
  ErrorCopies copies_;
  LineOpener* lines_ = nullptr;
  Environment environment_;
  std::unique_ptr<SessionRun> run_;
};

}  // namespace trevask::testing
