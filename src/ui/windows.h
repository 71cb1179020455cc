// The program's windows: geometry, colours and titles, in one table.
#pragma once

#include <string_view>

#include "ui/window_kit.h"

namespace trevask {

enum class WindowId { title, processing, online_user, archiver, transfer, clean_up, error };

struct WindowSpec {
  int top_offset;  // rows relative to screen_base_row
  int left;
  int bottom_offset;
  int right;
  uint8_t frame_attr;
  uint8_t text_attr;
  uint8_t title_attr;
  TitlePlace title_place;
};

const WindowSpec& window_spec(WindowId id);
Rect window_rect(WindowId id, int screen_base_row);

// Opens the window with its geometry and colours; returns the kit's handle.
int open_window(WindowKit& kit, WindowId id, int screen_base_row);
// Sets a title with the window's own placement and title colour.
void set_window_title(WindowKit& kit, int handle, WindowId id, std::string_view title);

}  // namespace trevask
