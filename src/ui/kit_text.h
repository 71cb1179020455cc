// Writing into a window: print, centred writes, clearing, titles.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/kit_model.h"

namespace trevask {

void print_text(KitModel& model, Layer& window, std::string_view text);
void write_centred_text(KitModel& model, Layer& window, std::string_view text);
void clear_interior(KitModel& model, Layer& window);
void draw_title(KitModel& model, Layer& window, std::string_view title, TitlePlace place,
                uint8_t attr);
// The bottom frame line's text (see WindowKit::set_footer).
void draw_footer(KitModel& model, Layer& window, std::string_view text, uint8_t attr);
// Moves the interior up one line; the new bottom line is blank in the text
// attribute. The cursor is not moved.
void scroll_interior(KitModel& model, Layer& window);

}  // namespace trevask
