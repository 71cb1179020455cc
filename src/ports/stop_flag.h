// Whether INT, TERM or HUP has asked the run to stop. A step that sees it
// undoes what is its own to undo (a partial copy), starts nothing new and
// hands kStopped up; only the top cleans the work area and ends the program.
#pragma once

namespace trevask {

class StopFlag {
 public:
  virtual ~StopFlag() = default;
  // The signal that asked for the stop, 0 while none did.
  virtual int signal() const = 0;
  bool requested() const { return signal() != 0; }
};

}  // namespace trevask
