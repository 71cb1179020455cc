// INT, TERM and HUP at each step of a run (the copy, the archiver, the
// protocol driver), through the built program on a terminal of its own: the
// lock is given back, no partial copy or work area is left, the child is
// ended, the terminal is as it was, and the exit code is 128 + the signal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/buffered_source.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::file_exists;
using testing::make_dirs;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A child that waits to be ended, leaving its pid where the test finds it
// and, when a signal asks it to end, the signal's name.
std::string waiting_child(const std::string& dir, const std::string& name) {
  const std::string at = dir + "/" + name;
  return "#!/bin/sh\nfor s in INT TERM HUP; do trap \"echo $s > " + at +
         ".asked; exit 1\" $s; done\necho $$ > " + at + ".pid\nsleep 60 & wait\n";
}

// A child deaf to every signal but KILL.
std::string deaf_child(const std::string& dir, const std::string& name) {
  return "#!/bin/sh\ntrap '' INT TERM HUP\necho $$ > " + dir + "/" + name + ".pid\nexec sleep 60\n";
}

const char* signal_name(int signal_number) {
  return signal_number == SIGINT ? "INT" : signal_number == SIGTERM ? "TERM" : "HUP";
}

bool process_gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  // A zombie waiting for init is gone as far as anyone can tell.
  std::string status = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t end = status.rfind(')');
  return end != std::string::npos && end + 2 < status.size() && status[end + 2] == 'Z';
}

// Trevask on a pseudo-terminal of its own, its output drained meanwhile.
class TerminalRun {
 public:
  explicit TerminalRun(const testing::ProgramRun& run) {
    const testing::ChildExec child(run);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    // The modes are read before the program starts: it changes them while
    // it holds the terminal. Our own hold on the terminal lets them be read
    // again after the program has ended.
    openpty(&master_, &slave_, nullptr, nullptr, &size);
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      login_tty(slave_);
      child.exec();
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~TerminalRun() {
    if (pid_ > 0 && exit_code_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Drains the terminal until `ready` holds or the time is up.
  bool wait_for(const std::function<bool()>& ready, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready()) return true;
      drain(5);
    }
    return ready();
  }

  int finish(int seconds = 30) {
    wait_for(
        [this] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
          exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        seconds);
    return exit_code_;
  }

  // Whether the terminal's modes are back as they were before the run.
  bool terminal_restored() const {
    termios after{};
    tcgetattr(slave_, &after);
    const tcflag_t local = ECHO | ICANON | ISIG | IEXTEN;
    return (after.c_lflag & local) == (before_.c_lflag & local) &&
           (after.c_iflag & ICRNL) == (before_.c_iflag & ICRNL);
  }

 private:
  void drain(int ms) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, ms) > 0) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(master_, buffer, sizeof buffer)) > 0) output_.append(buffer, n);
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int exit_code_ = -1;
  termios before_{};
  std::string output_;
};

enum class Phase { copy, archiver, driver };

class SignalsE2E : public ::testing::TestWithParam<std::tuple<Phase, int>> {
 protected:
  // Node 3 on the real clock, asking for the list c/node3/dl.lst.
  testing::ProgramRun node_run() const {
    testing::ProgramRun run;
    run.argv = {TREVASK_BINARY, "-CC:\\TREVASK.CFG", "-F@" + (dir / "c/node3/dl.lst"), "-TZ",
                "-N3"};
    run.env = {{"TREVASK_DRIVE_C", dir / "c"},
               {"TREVASK_DRIVE_E", dir / "cd"},
               {"ASAN_OPTIONS", "verify_asan_link_order=0"},
               {"TERM", "xterm"}};
    run.cwd = dir / "c/node3";
    run.fast_clock = false;
    return run;
  }

  SignalsE2E() {
    make_dirs(dir / "cd/files");
    make_dirs(dir / "c/node3");
    write_file(dir / "archiver.sh", waiting_child(dir.path(), "archiver"));
    write_file(dir / "driver.sh", waiting_child(dir.path(), "driver"));
    write_file(dir / "c/AD.TXT", "advertisement");
    for (const char* script : {"archiver.sh", "driver.sh"}) {
      std::filesystem::permissions(dir / script, std::filesystem::perms::owner_all);
    }
  }

  std::string config(Phase phase) const {
    std::string text =
        "WORK_DIR C:\\TEMP\\\n"
        "LOG_FILE C:\\TREVASK.LOG\n"
        "PROC_DRIVE E\n"
        "LOCK_DRIVE E\n"
        "BBS_AD_FILE C:\\AD.TXT\n"
        "ARCHIVER\n"
        "ARC_EXT ZIP\n"
        "ARC_ADD " +
        (phase == Phase::archiver ? dir / "archiver.sh" : std::string("true")) +
        " @ARCHIVE@ @FILE@\n"
        "ARC_COMMENT\n"
        "ARC_ERR 0\n"
        "PROTOCOL Z\n"
        "PROT_SEND " +
        dir / "driver.sh" + " @FILE@\n";
    // One byte at a time where the kernel will not copy: the copy lasts long
    // enough to be caught in it.
    if (phase == Phase::copy) text += "DISK_BUFFER 1\n";
    return text;
  }

  TempDir dir;
};

TEST_P(SignalsE2E, LeavesNoLockNoCopyNoChildAndTheTerminalAsItWas) {
  const auto [phase, signal_number] = GetParam();
  // A real ZIP archive, big enough for the copy to take a while.
  write_file(dir / "cd/files/payload.bin", std::string(phase == Phase::copy ? 2u << 20 : 100, 'p'));
  ASSERT_EQ(
      std::system(("cd " + (dir / "cd/files") + " && zip -q -0 game.zip payload.bin").c_str()), 0);
  write_file(dir / "c/trevask.cfg", config(phase));
  write_file(dir / "c/node3/dl.lst", dir / "cd/files/game.zip\n");
  const std::string staged = dir / "c/TEMP/WORK3/game.zip";
  const off_t full = static_cast<off_t>(std::filesystem::file_size(dir / "cd/files/game.zip"));
  // Copied through the buffer, a byte at a time, so that it lasts.
  std::optional<testing::BufferedSource> slow;
  if (phase == Phase::copy) {
    slow.emplace(dir / "cd/files/game.zip");
    ASSERT_TRUE(slow->elsewhere()) << "/dev/shm is no other file system here";
  }

  TerminalRun run(node_run());
  const std::string child = phase == Phase::archiver ? "archiver" : "driver";
  bool reached = run.wait_for([&] {
    if (phase == Phase::copy) {
      struct stat st {};
      return stat(staged.c_str(), &st) == 0 && st.st_size > 0 && st.st_size < full;
    }
    return !read_file(dir / (child + ".pid")).empty();
  });
  ASSERT_TRUE(reached) << "the step was never reached:\n" << run.output();
  kill(run.pid(), signal_number);
  EXPECT_EQ(run.finish(), 128 + signal_number);

  EXPECT_FALSE(file_exists(dir / "c/TEMP/LOCKED.0")) << "the lock was left";
  EXPECT_FALSE(file_exists(staged)) << "a copy was left";
  EXPECT_FALSE(file_exists(dir / "c/TEMP/WORK3")) << "the work subdirectory was left";
  EXPECT_FALSE(file_exists(dir / "c/node3/TREVASK.3")) << "the list was left";
  if (phase != Phase::copy) {
    const pid_t pid = std::atoi(read_file(dir / (child + ".pid")).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(run.wait_for([pid] { return process_gone(pid); }, 5)) << child << " still runs";
    // Told as the run was, so that it could end in its own way.
    EXPECT_EQ(read_file(dir / (child + ".asked")), std::string(signal_name(signal_number)) + "\n");
  }
  EXPECT_TRUE(run.terminal_restored());
  EXPECT_EQ(read_file(dir / "cd/files/payload.bin").size(), phase == Phase::copy ? 2u << 20 : 100u);
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Phase, int>>& info) {
  static const char* const phases[] = {"Copy", "Archiver", "Driver"};
  const int signal_number = std::get<1>(info.param);
  const char* name = signal_number == SIGINT ? "Int" : signal_number == SIGTERM ? "Term" : "Hup";
  return std::string(phases[static_cast<int>(std::get<0>(info.param))]) + name;
}

TEST_F(SignalsE2E, AChildThatWillNotEndIsKilledAndTheRunStillStops) {
  write_file(dir / "cd/files/payload.bin", "p");
  ASSERT_EQ(
      std::system(("cd " + (dir / "cd/files") + " && zip -q -0 game.zip payload.bin").c_str()), 0);
  write_file(dir / "driver.sh", deaf_child(dir.path(), "driver"));
  write_file(dir / "c/trevask.cfg", config(Phase::driver));
  write_file(dir / "c/node3/dl.lst", dir / "cd/files/game.zip\n");
  TerminalRun run(node_run());
  ASSERT_TRUE(run.wait_for([&] { return !read_file(dir / "driver.pid").empty(); })) << run.output();
  const pid_t pid = std::atoi(read_file(dir / "driver.pid").c_str());
  ASSERT_GT(pid, 0);
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.finish(), 128 + SIGTERM);
  EXPECT_TRUE(process_gone(pid));
  EXPECT_FALSE(file_exists(dir / "c/TEMP/WORK3"));
  EXPECT_TRUE(run.terminal_restored());
}

// Killed outright, Trevask can end nothing: an archiver or driver deaf to
// HUP and TERM must still not go on working for a run that is over.
TEST_F(SignalsE2E, AChildDiesWithATrevaskKilledOutright) {
  write_file(dir / "cd/files/payload.bin", "p");
  ASSERT_EQ(
      std::system(("cd " + (dir / "cd/files") + " && zip -q -0 game.zip payload.bin").c_str()), 0);
  write_file(dir / "c/node3/dl.lst", dir / "cd/files/game.zip\n");
  for (Phase phase : {Phase::archiver, Phase::driver}) {
    const std::string child = phase == Phase::archiver ? "archiver" : "driver";
    SCOPED_TRACE(child);
    write_file(dir / (child + ".sh"), deaf_child(dir.path(), child));
    write_file(dir / "c/trevask.cfg", config(phase));
    TerminalRun run(node_run());
    ASSERT_TRUE(run.wait_for([&] { return !read_file(dir / (child + ".pid")).empty(); }))
        << run.output();
    const pid_t pid = std::atoi(read_file(dir / (child + ".pid")).c_str());
    ASSERT_GT(pid, 0);
    kill(run.pid(), SIGKILL);
    EXPECT_EQ(run.finish(), 128 + SIGKILL);
    EXPECT_TRUE(run.wait_for([pid] { return process_gone(pid); }, 5)) << child << " still runs";
    if (!process_gone(pid)) kill(pid, SIGKILL);
    std::filesystem::remove(dir / (child + ".pid"));
  }
}

INSTANTIATE_TEST_SUITE_P(EachPhaseAndSignal, SignalsE2E,
                         ::testing::Combine(::testing::Values(Phase::copy, Phase::archiver,
                                                              Phase::driver),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         case_name);

}  // namespace
}  // namespace trevask
