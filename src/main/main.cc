// Trevask's entry: the host services are set up here and handed to the
// session; everything after works through them.
#include <iostream>
#include <string>
#include <vector>

#include "main/run_session.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"
#include "platform/drive_map.h"
#include "platform/process.h"
#include "screen/terminal_display.h"
#include "screen/window_kit.h"
#include "session/session.h"

int main(int argc, char** argv) {
  using namespace trevask;
  std::vector<std::string> args(argv + 1, argv + argc);

  DosFs fs(DriveMap::from_process());
  HostClock clock;
  LocalScreen screen;
  HostProcesses processes(screen.keyboard_fd());
  WindowKit kit(clock, screen.display());
  Session session(fs, clock, processes, kit);
  session.display = screen.display();

  int16_t exit_code = run_session(session, args, std::cout);
  std::cout.flush();
  finish_session(session, exit_code);
}
