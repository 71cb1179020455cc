#include <gtest/gtest.h>

#include <string>

#include "support/fake_clock.h"
#include "support/recording_display.h"
#include "ui/cp437.h"
#include "ui/window_kit.h"

namespace trevask {
namespace {

TEST(ScreenText, UnderUtf8EachWellFormedSequenceIsOneCellAndOtherBytesKeepTheirCodePage) {
  struct Case {
    std::string text;
    std::string utf8_console;  // the cells on a UTF-8 console
  } cases[] = {
      {"Caf\xC3\xA9.zip", "Caf\x82.zip"},              // é is 0x82 in the code page
      {"\xC3\x84rger \xE2\x94\x80", "\x8Erger \xC4"},  // Ä and a box-drawing line
      {"\xE6\x97\xA5.zip", "?.zip"},                   // a character the code page lacks
      {"\xF0\x9F\x98\x80!", "?!"},                     // four bytes, one cell
      {"Caf\xE9.zip", "Caf\xE9.zip"},                  // Latin-1: no sequence, as ever
      {"\xC3", "\xC3"},                                // cut short at the end
      {"\xC3(", "\xC3("},                              // a lead byte without its follower
      {"\xC0\xAF", "\xC0\xAF"},                        // an overlong form
      {"\xED\xA0\x80", "\xED\xA0\x80"},                // a surrogate
      {"\xC2\x85", "?"},                               // a C1 control shows as no control
      {"\xC4\xC4> x", "\xC4\xC4> x"},                  // our own arrow of code page lines
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screen_text(c.text, true), c.utf8_console) << c.text;
    EXPECT_EQ(screen_text(c.text, false), c.text) << "a console that does not read UTF-8";
  }
}

TEST(ScreenText, WindowsShowAUtf8NameAsOneCharacterACellOnlyOnAUtf8Console) {
  struct Case {
    bool utf8;
    std::string line;  // the window's interior line
    std::string title;
  } cases[] = {
      {true, "  Caf\x82.zip  ", "\xC4\xC4\xC4 Caf\x82 \xC4\xC4\xC4"},
      {false, " Caf\xC3\xA9.zip  ", "\xC4\xC4 Caf\xC3\xA9 \xC4\xC4\xC4"},
  };
  for (const Case& c : cases) {
    testing::FakeClock clock;
    testing::RecordingDisplay display;
    display.utf8_console = c.utf8;
    WindowKit kit(clock, &display);
    kit.start();
    const int handle = kit.open({0, 0, 2, 13}, 0x1B, 0x1E);
    kit.write_centred(handle, "Caf\xC3\xA9.zip");
    kit.set_title(handle, " Caf\xC3\xA9 ", TitlePlace::centre, 0x1E);
    EXPECT_EQ(kit.screen().text(1, 1, 12), c.line) << c.utf8;
    EXPECT_EQ(kit.screen().text(0, 1, 12), c.title) << c.utf8;
  }
}

}  // namespace
}  // namespace trevask
