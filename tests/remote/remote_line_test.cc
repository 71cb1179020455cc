// What the caller receives over an open line, and the line's shut-down,
// on a fake line whose caller reads as the fake clock goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steps/remote.h"
#include "support/fake_line.h"
#include "support/test_session.h"
#include "ui/windows.h"

namespace trevask::testing {
namespace {

constexpr uint8_t kUart = 2;
constexpr uint8_t kFossil = 3;

// The tests run once for each mode given at the foot of the suite, so an expectation here must
// hold for UART and FOSSIL alike. processing_started comes before any send because online_text
// reads the online window back.
class RemoteLineTest : public ::testing::TestWithParam<uint8_t> {
 protected:
  RemoteLineTest() {
    ts.config().log_file = "C:\\TREVASK.LOG";
    ts.progress().processing_started();
    open(GetParam());
  }
  // The caller owns the FakeLine, but the line's state stays in the fixture. That is why a test
  // can still change `line` after this call, for example drop the carrier, and read what was
  // written from it.
  void open(uint8_t mode) { ts.caller().use_line(mode, std::make_unique<FakeLine>(line)); }
  // The caller stops reading, with `queued` bytes not yet read.
  void stall(int queued) {
    // With the reading rate at zero the queued bytes stay queued however far the fake clock goes
    // on.
    line.read_per_ms = 0;
    line.add(queued);
  }
  std::string online_text() {
    Rect in = ts.kit().interior(ts.progress().online_window());
    std::string text;
    // Both bounds belong to the interior, hence <=. The bar after each row keeps a search from
    // matching text that runs from one row into the next.
    for (int row = in.top; row <= in.bottom; ++row) {
      text += ts.kit().screen().text(row, in.left, in.right) + "|";
    }
    return text;
  }

  TestSession ts{in_memory};
  // Declared after ts because its initialiser needs ts.clock(), and members are built in the order
  // they are declared.
  FakeLineState line{ts.clock()};
};

TEST_P(RemoteLineTest, EachTextGoesOutWholeAndTheCallersTypingIsThrownAway) {
  EXPECT_EQ(ts.caller().remote_send("\n\r"), 0);
  EXPECT_EQ(ts.caller().remote_send("Wait 100% %s"), 0);
  ts.caller().send_prompt("");
  // The percent signs must come through untouched, which shows that the text is not used as a
  // format. The empty prompt still makes a write of its own, so three sends give three writes and
  // three purges.
  EXPECT_EQ(line.writes, (std::vector<std::string>{"\n\r", "Wait 100% %s", ""}));
  EXPECT_EQ(line.purges, 3) << "an empty prompt still purges";
  EXPECT_TRUE(ts.clock().delays.empty());
  EXPECT_NE(online_text().find("Wait 100% %s"), std::string::npos);
}

TEST_P(RemoteLineTest, PromptFileArrivesInPiecesWithLineFeedsOnly) {
  const std::string long_line(300, 'x');
  ts.put("c/wait.txt", "Hold on.\r\n\r\n" + long_line + "\r\n");
  ts.caller().send_prompt("%C:\\WAIT.TXT");
  // The carriage returns are gone and the blank line is a lone line feed. The 300 characters leave
  // as 126 + 126 + 48, and only the last piece carries the line feed, so a long line is not broken
  // up for the caller.
  EXPECT_EQ(line.writes,
            (std::vector<std::string>{"Hold on.\n", "\n", std::string(126, 'x'),
                                      std::string(126, 'x'), std::string(48, 'x') + "\n"}));
}

TEST_P(RemoteLineTest, MissingPromptFileSendsNothing) {
  ts.caller().send_prompt("%C:\\NO\\SUCH.TXT");
  EXPECT_TRUE(line.writes.empty());
  EXPECT_NE(ts.log().find("ERROR: Can't open prompt text file"), std::string::npos);
}

TEST_P(RemoteLineTest, CallerGoneGetsNothingAndCostsNoTime) {
  line.carrier = false;
  // A lost carrier is not reported as a failure: the result is 0, unlike the -1 for a caller who
  // has stopped reading.
  EXPECT_EQ(ts.caller().remote_send("\n\r   A.ZIP"), 0);
  ts.caller().send_prompt("Starting");
  EXPECT_TRUE(line.writes.empty());
  EXPECT_EQ(line.purges, 0);
  EXPECT_TRUE(ts.clock().delays.empty());
  // The two texts stand together because nothing is put between one send and the next.
  EXPECT_NE(online_text().find("A.ZIPStarting"), std::string::npos) << "still shown";
}

TEST_P(RemoteLineTest, CallerNotReadingMakesItGiveUpAfterTwoSeconds) {
  stall(kTransmitBufferSize);
  EXPECT_EQ(ts.caller().remote_send("."), -1);
  EXPECT_TRUE(line.writes.empty());
  // Ten waits of 200 ms make up the two seconds. The typing is not purged when the text could not
  // be sent.
  EXPECT_EQ(ts.clock().delays, std::vector<int>(10, 200));
  EXPECT_EQ(line.purges, 0);
}

TEST_P(RemoteLineTest, CallerWhoReadsAgainIsSentTheTextAfterTheWait) {
  stall(kTransmitBufferSize);
  ts.clock().on_delay = [&](long long ms) {
    // 600 is reached at the end of the third 200 ms wait. From there the caller reads again, and
    // the total of 600 ms checked below shows that no fourth wait follows.
    if (ms == 600) line.read_per_ms = 1000;
  };
  EXPECT_EQ(ts.caller().remote_send("\n\r   B.ZIP"), 0);
  EXPECT_EQ(line.writes, std::vector<std::string>{"\n\r   B.ZIP"});
  EXPECT_EQ(ts.clock().elapsed_ms, 600);
}

INSTANTIATE_TEST_SUITE_P(UartAndFossil, RemoteLineTest, ::testing::Values(kUart, kFossil),
                         [](const auto& info) { return info.param == kUart ? "Uart" : "Fossil"; });

// How much room each path waits for: the UART the whole text and a byte to
// spare, the FOSSIL one character, taking then only what fits.
TEST(RemoteRoomTest, UartWaitsForTheWholeTextFossilForOneCharacter) {
  struct Case {
    uint8_t mode;
    int free;
    int16_t result;
    std::vector<std::string> writes;
  };
  const std::string text = "\n\r   C.ZIP";  // 10 characters
  // The text has 10 characters, so the UART path fails with exactly 10 bytes free and passes with
  // 11. The FOSSIL path with 4 free sends the first four characters and still returns 0: the
  // result does not tell the caller of remote_send that the rest was dropped.
  const Case cases[] = {
      {kUart, 11, 0, {text}},      {kUart, 10, -1, {}},  {kFossil, 1, 0, {"\n"}},
      {kFossil, 4, 0, {"\n\r  "}}, {kFossil, 0, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int{c.mode} << " free " << c.free);
    TestSession ts{in_memory};
    FakeLineState line{ts.clock()};
    line.read_per_ms = 0;
    // Filling the buffer up to `free` bytes, with nobody reading, fixes the room for the whole
    // case.
    line.add(kTransmitBufferSize - c.free);
    ts.caller().use_line(c.mode, std::make_unique<FakeLine>(line));
    EXPECT_EQ(ts.caller().remote_send(text), c.result);
    EXPECT_EQ(line.writes, c.writes);
  }
}

TEST(RemoteShutDownTest, WaitsBoundedForTheLineToDrainThenCloses) {
  struct Case {
    const char* name;
    uint8_t mode;
    bool carrier;
    int queued;
    long long read_per_ms;
    std::size_t waits;
    bool closed;
  };
  // Each wait is 50 ms. At one byte per ms, 120 bytes are still unfinished after 100 ms and gone
  // by 150, hence 3 waits. A caller who never reads costs 100 waits, or 5 s. The FOSSIL path waits
  // once before anything else counts, which gives 1 where the UART has 0 and 101 where it has 100.
  // Modes 1 and 0 neither wait nor close.
  const Case cases[] = {
      {"uart, caller gone: no wait", kUart, false, 500, 0, 0, true},
      {"uart, all gone out: no wait", kUart, true, 0, 0, 0, true},
      {"uart, drains in 120 ms", kUart, true, 120, 1, 3, true},
      {"uart, caller not reading: 5 s", kUart, true, 500, 0, 100, true},
      {"fossil, caller gone: one wait", kFossil, false, 500, 0, 1, true},
      {"fossil, all gone out: one wait", kFossil, true, 0, 0, 1, true},
      {"fossil, caller not reading", kFossil, true, 500, 0, 101, true},
      {"link asked for, not open", 1, true, 500, 0, 0, false},
      {"no link", 0, true, 500, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession ts{in_memory};
    FakeLineState line{ts.clock()};
    line.carrier = c.carrier;
    line.read_per_ms = c.read_per_ms;
    line.add(c.queued);
    ts.caller().use_line(c.mode, std::make_unique<FakeLine>(line));
    ts.caller().shut_remote_link();
    EXPECT_EQ(ts.clock().delays, std::vector<int>(c.waits, 50));
    EXPECT_EQ(line.closed, c.closed);
  }
}

}  // namespace
}  // namespace trevask::testing
