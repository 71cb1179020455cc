// The caller's line on the host: the format text as the kit reads it, the
// port map, and the three kinds of line (a pseudo-terminal standing in for a
// serial device, a socket and a pipe handed down).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "host/line_posix.h"
#include "ports/line.h"

namespace trevask {
namespace {

// The row "0038400N81" has ten characters: cut to nine it is "0038400N8", which lacks its stop
// bits and is refused. "115200N81" just fits, and in "300O81xyz" what follows the stop bits is
// ignored.
TEST(LineFormatTest, ReadsAtMostNineCharactersAsTheKitDoes) {
  struct Row {
    const char* text;
    bool ok;
    long speed;
    char parity;
    int data, stop;
  };
  const Row rows[] = {
      {"38400N81", true, 38400, 'N', 8, 1}, {"115200N81", true, 115200, 'N', 8, 1},
      {"2400E72", true, 2400, 'E', 7, 2},   {"300O81xyz", true, 300, 'O', 8, 1},
      {"0038400N81", false, 0, 0, 0, 0},    {" 38400N81", false, 0, 0, 0, 0},
      {"+38400N81", false, 0, 0, 0, 0},     {"38400xN81", false, 0, 0, 0, 0},
      {"38400n81", false, 0, 0, 0, 0},      {"38400N91", false, 0, 0, 0, 0},
      {"38400N83", false, 0, 0, 0, 0},      {"N81", false, 0, 0, 0, 0},
      {"0N81", false, 0, 0, 0, 0},          {"38400N8", false, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const std::optional<LineFormat> format = parse_line_format(r.text);
    // A mismatch ends the test here, so the format is not read below when there is none.
    ASSERT_EQ(format.has_value(), r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(format->speed, r.speed);
    EXPECT_EQ(format->parity, r.parity);
    EXPECT_EQ(format->data_bits, r.data);
    EXPECT_EQ(format->stop_bits, r.stop);
  }
}

// A value counts as a device when it is a full path, so "ttyS9" gives no line. "fd:7" names the
// descriptor itself, while "fd:P" takes its number from the port text passed in: "12" gives 12,
// but "1,4" or no text gives no line.
TEST(PortMapTest, EntriesFromTheEnvironmentAndTheDefaults) {
  const std::map<std::string, std::string> env = {
      {"TREVASK_COM2", "/dev/ttyUSB0"}, {"TREVASK_COM3", "fd:7"},  {"TREVASK_COM4", "stdio"},
      {"TREVASK_COM5", "fd:P"},         {"TREVASK_COM6", "ttyS9"}, {"TREVASK_COM7", ""},
      {"TREVASK_COM8", "fd:x1"},
  };
  const Environment environment(env);
  using Kind = LineEntry::Kind;
  struct Row {
    int com;
    const char* port;
    std::optional<LineEntry> entry;
  };
  const Row rows[] = {
      {1, nullptr, LineEntry{Kind::device, "/dev/ttyS0", -1}},
      {2, nullptr, LineEntry{Kind::device, "/dev/ttyUSB0", -1}},
      {3, nullptr, LineEntry{Kind::descriptor, "", 7}},
      {4, nullptr, LineEntry{Kind::stdio, "", -1}},
      {5, "12", LineEntry{Kind::descriptor, "", 12}},
      {5, "1,4", std::nullopt},
      {5, nullptr, std::nullopt},
      {6, nullptr, std::nullopt},
      {7, nullptr, std::nullopt},
      {8, nullptr, std::nullopt},
      {9, nullptr, std::nullopt},
      {0, nullptr, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.com);
    const std::optional<std::string> port =
        r.port ? std::optional<std::string>(r.port) : std::nullopt;
    EXPECT_EQ(com_line_entry(r.com, port, environment), r.entry);
  }
  // Without variables COM4 falls back to the fourth serial device, numbered from 0 (ttyS3), while
  // COM5 has no default.
  const Environment none;
  EXPECT_EQ(com_line_entry(4, std::nullopt, none), (LineEntry{Kind::device, "/dev/ttyS3", -1}));
  EXPECT_EQ(com_line_entry(5, std::nullopt, none), std::nullopt);
}

// One read only: it blocks while nothing has arrived, and both an error and the end of the stream
// give an empty string.
std::string read_some(int fd) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// The master plays the caller's end and the slave the serial device that the line opens by name.
struct Pty {
  Pty() {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave can be opened only after grantpt and unlockpt.
    grantpt(master);
    unlockpt(master);
    name = ptsname(master);
    // Held open as a BBS would, so that the line outlives our own opening.
    slave = open(name.c_str(), O_RDWR | O_NOCTTY);
  }
  // A test that hangs up early closes the master and sets it to -1, so that the same number is not
  // closed twice.
  ~Pty() {
    if (master >= 0) close(master);
    close(slave);
  }
  int master = -1;
  int slave = -1;
  std::string name;
};

// Compares field by field, because a byte comparison of the whole struct could trip over padding.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(HostLineTest, DeviceIsSetToTheFormatAndPutBackOnClose) {
  // A pseudo-terminal keeps 8 data bits and no parity whatever it is told.
  for (const char* format_text : {"38400N81", "14400N82"}) {
    SCOPED_TRACE(format_text);
    Pty pty;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    const LineFormat format = *parse_line_format(format_text);
    // Passing a format makes the line set the terminal: N81 must leave CSTOPB clear and N82 must
    // set it.
    std::unique_ptr<Line> line =
        open_host_line(LineEntry{LineEntry::Kind::device, pty.name, -1}, &format);
    ASSERT_TRUE(line);
    termios during{};
    // Settings belong to the terminal and not to a descriptor, so the test's own slave shows what
    // the line has set.
    ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "raw";
    EXPECT_EQ((during.c_cflag & CSTOPB) != 0, format.stop_bits == 2);
    // With a format given, both hardware (RTS/CTS) and software (XON/XOFF) flow control are
    // switched on.
    EXPECT_NE(during.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(during.c_iflag & IXON, 0u);
    EXPECT_NE(during.c_iflag & IXOFF, 0u);

    EXPECT_TRUE(line->carrier());
    EXPECT_EQ(line->transmit_free(), kTransmitBufferSize);
    // With output processing on, the LF would become CR LF and the master would read eight bytes,
    // not these seven.
    EXPECT_EQ(line->write("\n\rHello"), 7u);
    EXPECT_EQ(read_some(pty.master), "\n\rHello");
    line->close();
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_settings(before, after));
  }
}

// A terminal whose format the BBS set, named as a device (the FOSSIL way) or
// handed down as a descriptor: its format stays, but while Trevask holds it
// the caller's bytes are neither echoed back nor taken for signal keys, and
// on close it is as the BBS left it.
TEST(HostLineTest, TerminalTheBbsSetKeepsItsFormatCarriesRawBytesAndIsPutBack) {
  for (const bool handed_down : {false, true}) {
    SCOPED_TRACE(handed_down ? "descriptor" : "device");
    Pty pty;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    ASSERT_NE(before.c_lflag & (ICANON | ECHO | ISIG), 0u) << "a new terminal is cooked";
    // A null format means the speed, parity and bits are to be left as found, whichever way the
    // terminal is reached.
    std::unique_ptr<Line> line =
        handed_down ? open_host_line(LineEntry{LineEntry::Kind::descriptor, "", pty.slave}, nullptr)
                    : open_host_line(LineEntry{LineEntry::Kind::device, pty.name, -1}, nullptr);
    ASSERT_TRUE(line);
    termios during{};
    ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
    // Left on, ISIG would take the byte 0x03 for the interrupt key, and ICRNL would turn the
    // caller's CR into LF.
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | ISTRIP), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_cflag, before.c_cflag) << "the BBS's format";
    EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
    // Flow control stays as it was here, unlike in a line opened with a format.
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF), before.c_iflag & (IXON | IXOFF));

    // Once the bytes reach the line's end they have been through the
    // terminal's handling, echo included.
    ASSERT_EQ(write(pty.master, "**\x03typed\r", 9), 9);
    // Waits up to five seconds for the bytes to arrive, so that the read below cannot hang.
    pollfd typed = {pty.slave, POLLIN, 0};
    ASSERT_EQ(poll(&typed, 1, 5000), 1);
    EXPECT_EQ(read_some(pty.slave), "**\x03typed\r") << "as the caller sent them";
    EXPECT_EQ(line->write("\n\rHello"), 7u);
    EXPECT_EQ(read_some(pty.master), "\n\rHello") << "no echo, no CR LF mapping";
    line->close();
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_settings(before, after));
  }
}

// /dev/null can be opened but has no terminal settings; the other path cannot be opened at all.
TEST(HostLineTest, DeviceThatIsNoTerminalOrMissingDoesNotOpen) {
  const LineFormat format = *parse_line_format("38400N81");
  for (const char* path : {"/dev/null", "/no/such/device"}) {
    EXPECT_FALSE(open_host_line(LineEntry{LineEntry::Kind::device, path, -1}, &format)) << path;
  }
}

TEST(HostLineTest, HungUpPseudoTerminalHasNoCarrier) {
  Pty pty;
  std::unique_ptr<Line> line =
      open_host_line(LineEntry{LineEntry::Kind::device, pty.name, -1}, nullptr);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->carrier());
  // The slave is still open in both the Pty and the line, so closing the master alone is what
  // takes the carrier away.
  close(pty.master);
  pty.master = -1;
  EXPECT_FALSE(line->carrier());
}

TEST(HostLineTest, HandedDownSocketIsUsedAndLeftOpenAndUnchanged) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // Status flags such as O_NONBLOCK are shared with every copy of the descriptor, so a change left
  // behind would reach the BBS too.
  const int flags = fcntl(ends[0], F_GETFL);
  const int fd_flags = fcntl(ends[0], F_GETFD);
  std::unique_ptr<Line> line =
      open_host_line(LineEntry{LineEntry::Kind::descriptor, "", ends[0]}, nullptr);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->carrier());
  ASSERT_EQ(write(ends[1], "typed", 5), 5);
  EXPECT_EQ(line->write("\n\rPlease wait"), 13u);
  // Purging drops only what came in; the text already written must still reach the caller.
  line->purge_input();
  EXPECT_EQ(read_some(ends[1]), "\n\rPlease wait");
  // With nothing waiting and the other end open, a receive that may not wait fails with -1; after
  // a hang-up it would return 0.
  EXPECT_EQ(recv(ends[0], nullptr, 0, MSG_DONTWAIT), -1) << "what the caller typed is gone";

  line->close();
  line.reset();
  // These calls succeed only on an open descriptor, so they also show that neither close nor the
  // destructor closed it. Closing it stays with whoever handed it down.
  EXPECT_EQ(fcntl(ends[0], F_GETFL), flags);
  EXPECT_EQ(fcntl(ends[0], F_GETFD), fd_flags);
  close(ends[1]);
  // A line whose caller has already gone still opens; the loss shows only in the carrier.
  std::unique_ptr<Line> again =
      open_host_line(LineEntry{LineEntry::Kind::descriptor, "", ends[0]}, nullptr);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->carrier()) << "the caller hung up";
  close(ends[0]);
}

TEST(HostLineTest, CallerWhoDoesNotReadFillsTheLineWithoutBlocking) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  std::unique_ptr<Line> line =
      open_host_line(LineEntry{LineEntry::Kind::descriptor, "", ends[0]}, nullptr);
  ASSERT_TRUE(line);
  const std::string block(100, 'x');
  int rounds = 0;
  // Nobody reads the other end, so its buffer fills. The limit of 10000 rounds, at most 1,000,000
  // bytes, ends the loop if the line never reports itself full.
  while (line->transmit_free() > 0 && rounds < 10000) {
    line->write(block);
    ++rounds;
  }
  EXPECT_EQ(line->transmit_free(), 0);
  EXPECT_FALSE(line->transmit_empty());
  // A full line takes nothing and returns at once, where a plain blocking write would wait for the
  // reader.
  EXPECT_EQ(line->write(block), 0u);
  close(ends[0]);
  close(ends[1]);
}

TEST(HostLineTest, PipeWithoutReaderLosesCarrierAndDoesNotEndTheProgram) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::unique_ptr<Line> line =
      open_host_line(LineEntry{LineEntry::Kind::descriptor, "", ends[1]}, nullptr);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->write("abc"), 3u);
  // The three unread bytes count against the free space until the read below takes them out.
  EXPECT_TRUE(line->transmit_free() < kTransmitBufferSize);
  EXPECT_EQ(read_some(ends[0]), "abc");
  EXPECT_TRUE(line->transmit_empty());
  close(ends[0]);
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process, so
  // merely reaching the next line is part of the test.
  line->write("lost");
  EXPECT_FALSE(line->carrier());
  close(ends[1]);
}

TEST(HostLineTest, ClosedOrReadOnlyDescriptorIsNoLine) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The read end of a pipe cannot carry output to a caller.
  EXPECT_FALSE(open_host_line(LineEntry{LineEntry::Kind::descriptor, "", ends[0]}, nullptr));
  close(ends[0]);
  close(ends[1]);
  // The number is still in the array but no longer names an open descriptor.
  EXPECT_FALSE(open_host_line(LineEntry{LineEntry::Kind::descriptor, "", ends[1]}, nullptr));
}

TEST(HostLineOpenerTest, DescriptorLineMustBeOneTheBbsHandedDown) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const LineEntry entry{LineEntry::Kind::descriptor, "", ends[0]};
  EXPECT_TRUE(HostLineOpener({ends[0]}).open(entry, nullptr));
  // Same entry, and the descriptor is still open after the first line is gone, so only its absence
  // from the opener's list can refuse it.
  EXPECT_FALSE(HostLineOpener({}).open(entry, nullptr)) << "one of ours";
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace trevask
