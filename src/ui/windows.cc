/*
 * Keeps geometry, colours and title placement of the windows in one constant table and answers
 * lookups from it. Opening a window shifts its row offsets by the caller's base row and hands the
 * kit the result with the frame and text colours. The title is set by a separate call, which needs
 * the handle that opening returned and the same id.
 */
#include "ui/windows.h"

#include <array>

namespace trevask {
namespace {

constexpr uint8_t kLightCyanOnBlue = 0x1B;
constexpr uint8_t kYellowOnBlue = 0x1E;
constexpr uint8_t kLightGreen = 0x0A;
constexpr uint8_t kLightCyan = 0x0B;
constexpr uint8_t kWhite = 0x0F;
constexpr uint8_t kGreen = 0x02;
constexpr uint8_t kCyan = 0x03;
constexpr uint8_t kLightGrey = 0x07;
constexpr uint8_t kWhiteOnRed = 0x4F;

// In the order of WindowId. Windows without a title carry their text
// colour as title colour; it is never used.
constexpr std::array<WindowSpec, 7> kWindows = {{
    {0, 0, 3, 29, kLightCyanOnBlue, kYellowOnBlue, kYellowOnBlue, TitlePlace::left},  // title
    {4, 0, 11, 79, kLightGreen, kLightCyan, kWhite, TitlePlace::left},                // processing
    {12, 0, 22, 79, kLightGreen, kLightCyan, kWhite, TitlePlace::left},               // online user
    {7, 1, 18, 78, kGreen, kCyan, kLightGrey, TitlePlace::centre},                    // archiver
    {6, 1, 19, 78, kLightGreen, kLightCyan, kWhite, TitlePlace::left},                // transfer
    {12, 9, 14, 69, kLightGreen, kLightCyan, kLightCyan, TitlePlace::left},           // clean-up
    {10, 9, 13, 69, kWhiteOnRed, kWhiteOnRed, kWhiteOnRed, TitlePlace::left},         // error
}};

}  // namespace

const WindowSpec& window_spec(WindowId id) {
  // The id is the index and is not range-checked, so a new WindowId needs its row at the same
  // position in the table.
  return kWindows[static_cast<size_t>(id)];
}

Rect window_rect(WindowId id, int screen_base_row) {
  const WindowSpec& spec = window_spec(id);
  // Only rows move with the base; columns are absolute. With base row 1 the archiver window spans
  // rows 8 to 19.
  return Rect{screen_base_row + spec.top_offset, spec.left, screen_base_row + spec.bottom_offset,
              spec.right};
}

int open_window(WindowKit& kit, WindowId id, int screen_base_row) {
  const WindowSpec& spec = window_spec(id);
  return kit.open(window_rect(id, screen_base_row), spec.frame_attr, spec.text_attr);
}

void set_window_title(WindowKit& kit, int handle, WindowId id, std::string_view title) {
  const WindowSpec& spec = window_spec(id);
  kit.set_title(handle, title, spec.title_place, spec.title_attr);
}

}  // namespace trevask
