// Turns screen frames into the bytes an ANSI/VT terminal needs to show them.
#pragma once

#include <cstdint>
#include <string>

#include "ui/framebuffer.h"

namespace trevask {

// What the terminal can show: its size, and whether it takes UTF-8.
struct TerminalShape {
  int rows = Framebuffer::kRows;
  int columns = Framebuffer::kCols;
  bool utf8 = true;
};

// The bytes that bring a terminal showing `previous` (null: its contents are
// unknown, everything is sent) to `next`: only the cells that differ, with
// cursor moves and colour changes only where they are needed, then the
// cursor put at `next`'s. The screen sits at the terminal's top-left; what
// lies outside a smaller terminal is left out.
std::string render_frame(const Framebuffer* previous, const Framebuffer& next,
                         const TerminalShape& shape);

// The select-graphic-rendition parameters for a CGA attribute, foreground
// then background ("37;40" for light grey on black).
std::string sgr_colours(uint8_t attr);

}  // namespace trevask
