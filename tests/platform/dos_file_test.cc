/*
 * Drives HostDosFs and the DosFile objects it opens against real files in a temporary directory
 * that serves as drive C. A test plants bytes on the host side, acts on them by DOS path, and
 * checks the outcome through return values or by reading the host file back. Locks between nodes
 * are tried with a forked child that opens a file through a file system of its own and keeps it
 * until the parent closes a pipe. One table of sharing cases serves both the test between
 * processes and the one within a single process, so the two must come to the same answers.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/dos_fs_posix.h"
#include "support/temp_dir.h"

extern char** environ;

namespace trevask {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Slot 'C' - 'A' = 2 is the one slot given a root, so a path on another drive, such as
// D:\FILE.ZIP, has nowhere to lead. The child in OtherProcess calls this again for the same
// TempDir, which makes both processes' paths lead to the same files.
DriveMap drives_over(const TempDir& dir) {
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = dir / "c";
  testing::make_dirs(roots['C' - 'A']);
  return DriveMap(roots, roots['C' - 'A']);
}

// Another node: a child process that opens a file through its own DosFs and
// holds it until released.
class OtherProcess {
 public:
  // Returns after the child has said whether its open worked, so an open by the parent that
  // follows cannot race it. The answer pipe carries one byte, 'y' or 'n'; the hold pipe carries no
  // data, and its closing is the signal to let go.
  OtherProcess(const TempDir& dir, const char* dos_path, Access access, Share share) {
    int answer[2], hold[2];
    if (pipe(answer) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    // The child has to close its own copy of the write end of hold. With that copy open, its read
    // below would not meet the end of the pipe, and release() would wait for ever.
    if (pid_ == 0) {
      ::close(answer[0]);
      ::close(hold[1]);
      // Made after the fork, so the open file and the lock on it belong to the child and share
      // nothing with the parent's opens.
      HostDosFs fs(drives_over(dir));
      DosFile file = fs.open(dos_path, access, share);
      char opened = file.is_open() ? 'y' : 'n';
      if (::write(answer[1], &opened, 1) != 1) _exit(2);
      char ignored;
      // Nothing is written to this pipe, so the read blocks until the parent's end is closed and
      // then returns 0.
      while (::read(hold[0], &ignored, 1) > 0) {
      }
      // _exit runs no destructors or exit handlers, so the copies of the parent's objects, the
      // TempDir among them, are left alone. The kernel closes the file, which ends its lock.
      _exit(0);
    }
    ::close(answer[1]);
    ::close(hold[0]);
    release_fd_ = hold[1];
    char opened = 'n';
    // The parent has closed its own copy of the write end, so a child that dies before answering
    // gives end of file here and opened_ stays false, where the test would otherwise hang.
    if (::read(answer[0], &opened, 1) == 1) opened_ = opened == 'y';
    ::close(answer[0]);
  }
  // Frees and reaps the child also when a failed ASSERT leaves the test early.
  ~OtherProcess() { release(); }

  bool opened() const { return opened_; }
  // The close comes before the wait, since the child exits only when its read ends; the other way
  // round, each would wait for the other. Once waitpid returns the child is gone and its lock with
  // it. Both members are reset, so the destructor does nothing more after an explicit call.
  void release() {
    if (release_fd_ >= 0) ::close(release_fd_);
    release_fd_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool opened_ = false;
};

class DosFileTest : public ::testing::Test {
 protected:
  // Takes the letter case exactly as given and forward slashes: WORK1/SHARED.DAT becomes
  // c/WORK1/SHARED.DAT below the temporary directory.
  std::string host(const std::string& rest) const { return dir_ / ("c/" + rest); }

  // Declared before fs_, which is built from it; the reverse order of destruction then keeps the
  // directory until fs_ is gone.
  TempDir dir_;
  HostDosFs fs_{drives_over(dir_)};
};

// Whether an open is allowed while another open holds the file.
struct SharingCase {
  const char* what;
  // The open that comes first and is still in force when the second is tried.
  Access held_access;
  Share held_share;
  Access access;
  Share share;
  bool allowed;
};
// The rows behave like shared and exclusive locks. Reading with deny_write goes beside another
// such reader; deny_all, or writing or appending with deny_write, goes beside no other open that
// denies something. Compatibility goes beside either kind, whichever of the two came first.
constexpr SharingCase kSharingCases[] = {
    {"two readers denying write", Access::read, Share::deny_write, Access::read, Share::deny_write,
     true},
    {"a writer while a reader denies write", Access::read, Share::deny_write, Access::read_write,
     Share::deny_all, false},
    {"a second appender to the log", Access::append, Share::deny_write, Access::append,
     Share::deny_write, false},
    {"a plain reader of the log", Access::append, Share::deny_write, Access::read,
     Share::compatibility, true},
    {"a reader denying write while held deny-all", Access::read_write, Share::deny_all,
     Access::read, Share::deny_write, false},
    {"deny-all while held deny-all", Access::read, Share::deny_all, Access::read, Share::deny_all,
     false},
    {"deny-all while a plain reader holds it", Access::read, Share::compatibility,
     Access::read_write, Share::deny_all, true},
};

TEST_F(DosFileTest, SharingModesAreEnforcedBetweenProcesses) {
  write_file(host("SHARED.DAT"), "data");
  for (const auto& test : kSharingCases) {
    // Declared before the parent's own file, so at the end of each pass that file is closed first
    // and then the child is released, and the next row finds SHARED.DAT free.
    OtherProcess other(dir_, "C:\\SHARED.DAT", test.held_access, test.held_share);
    ASSERT_TRUE(other.opened()) << test.what;
    DosFile file = fs_.open("C:\\SHARED.DAT", test.access, test.share);
    EXPECT_EQ(file.is_open(), test.allowed) << test.what;
  }
}

TEST_F(DosFileTest, ARefusedOpenSucceedsOnceTheOtherProcessLetsGo) {
  write_file(host("LIST.TXT"), "a\n");
  OtherProcess other(dir_, "C:\\LIST.TXT", Access::read, Share::deny_write);
  ASSERT_TRUE(other.opened());
  EXPECT_FALSE(fs_.open("C:\\LIST.TXT", Access::write, Share::deny_write).is_open());
  // The refused open must not stay on the books as an open file.
  EXPECT_EQ(fs_.open_count(), 0u);
  // This waits for the child to exit, so the open below needs no delay or second try.
  other.release();
  EXPECT_TRUE(fs_.open("C:\\LIST.TXT", Access::write, Share::deny_write).is_open());
}

TEST_F(DosFileTest, ARefusedOpenDoesNotEmptyTheHeldFile) {
  write_file(host("STAGED.ZIP"), "keep me");
  OtherProcess other(dir_, "C:\\STAGED.ZIP", Access::read_write, Share::deny_all);
  ASSERT_TRUE(other.opened());
  // Asks to create and to truncate, so the lock has to be won before the file is emptied. Emptying
  // it as part of the open itself, as O_TRUNC does, would lose the text although the open is then
  // refused.
  DosFile file = fs_.open("C:\\STAGED.ZIP", Access::read_write, Share::deny_all, true, true);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(read_file(host("STAGED.ZIP")), "keep me");
}

TEST_F(DosFileTest, ConflictingOpensInOneProcessAreRefusedToo) {
  write_file(host("A.ZIP"), "x");
  // Denying all makes even a read exclusive, so the second reader is turned away although neither
  // of the two writes.
  DosFile first = fs_.open("C:\\A.ZIP", Access::read, Share::deny_all);
  ASSERT_TRUE(first.is_open());
  EXPECT_FALSE(fs_.open("C:\\A.ZIP", Access::read, Share::deny_write).is_open());
}

// In the node's own held directory, which no other process opens, the
// sharing modes still hold among our own opens, and a refused open empties
// nothing (a copy of a file onto itself).
TEST_F(DosFileTest, SharingModesHoldAmongOurOwnOpensInTheHeldDirectory) {
  // Nothing has made WORK1 before this call, so the answer held also means that the directory was
  // created.
  ASSERT_EQ(fs_.hold_private_dir("C:\\WORK1"), DirHold::held);
  write_file(host("WORK1/SHARED.DAT"), "data");
  for (const auto& test : kSharingCases) {
    DosFile first = fs_.open("C:\\WORK1\\SHARED.DAT", test.held_access, test.held_share);
    ASSERT_TRUE(first.is_open()) << test.what;
    // A second open that writes also asks to create and truncate, which gives a refused one its
    // chance to destroy the data; one that reads asks for neither.
    const bool writes = test.access != Access::read;
    // The lower-case spelling has to lead to the same file and so to the same conflict.
    DosFile second = fs_.open("C:\\WORK1\\shared.dat", test.access, test.share, writes, writes);
    EXPECT_EQ(second.is_open(), test.allowed) << test.what;
    // Checked for refusals alone, because an allowed writing open has emptied the file as asked.
    if (!test.allowed) {
      EXPECT_EQ(read_file(host("WORK1/SHARED.DAT")), "data") << test.what;
    }
    second.close();
    first.close();
    // Closed, it is free again.
    EXPECT_TRUE(fs_.open("C:\\WORK1\\SHARED.DAT", test.access, test.share).is_open());
    // An allowed writer leaves the file empty, so the bytes are put back for the next row's check.
    write_file(host("WORK1/SHARED.DAT"), "data");
  }
}

TEST_F(DosFileTest, ChildProgramsDoNotInheritFilesOrTheirLocks) {
  write_file(host("A.ZIP"), "x");
  DosFile file = fs_.open("C:\\A.ZIP", Access::read_write, Share::deny_all);
  ASSERT_TRUE(file.is_open());
  pid_t child;
  char sleep_path[] = "/bin/sleep";
  // Far longer than the check takes, so the child is still running when the file is opened again;
  // it is killed and reaped at the end.
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  // With no file actions given, the child gets every descriptor that is not marked close-on-exec,
  // so this mark is what the test depends on.
  ASSERT_EQ(posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
  file.close();
  // Were the handle inherited, the running child would still hold the lock.
  EXPECT_TRUE(fs_.open("C:\\A.ZIP", Access::read_write, Share::deny_all).is_open());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(DosFileTest, OpenFailsForWhatCannotBeOpened) {
  testing::make_dirs(host("WORK3"));
  // Each row fails for another cause: a drive without a root, a missing file without leave to
  // create it, a missing directory that create does not make, and a name that is a directory.
  struct Case {
    const char* path;
    bool create;
  } cases[] = {
      {"D:\\FILE.ZIP", true},  // drive not ready
      {"C:\\MISSING.TXT", false},
      {"C:\\NODIR\\NEW.TXT", true},
      {"C:\\WORK3", false},
  };
  for (const auto& test : cases) {
    EXPECT_FALSE(fs_.open(test.path, Access::read, Share::deny_write, test.create).is_open())
        << test.path;
  }
  EXPECT_EQ(fs_.open_count(), 0u);
}

// The status flags of the one descriptor we hold on `path`, as the kernel
// reports them; -1 unless exactly one is open.
int flags_of_open_file(const std::string& path) {
  int found = -1;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // An entry that cannot be read, such as a descriptor closed since the listing, gives an empty
    // path and is passed over. The comparison is with the path as the kernel knows it, so `path`
    // must not itself run through a link.
    if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
    ++count;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string field;
    while (info >> field) {
      // The kernel writes this field in octal, so it is read that way to be comparable with the O_
      // constants.
      if (field == "flags:") info >> std::oct >> found;
    }
  }
  return count == 1 ? found : -1;
}

TEST_F(DosFileTest, OpenFilesBlockAndKeepTheirAccess) {
  // Opened without blocking so that a FIFO cannot hold the open up; a file
  // that is one then reads and writes as any other.
  write_file(host("FLAGS.DAT"), "data");
  struct Case {
    Access access;
    int mode;
    bool appends;
  } cases[] = {
      {Access::read, O_RDONLY, false},
      {Access::write, O_WRONLY, false},
      {Access::read_write, O_RDWR, false},
      {Access::append, O_WRONLY, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.access));
    DosFile file = fs_.open("C:\\FLAGS.DAT", c.access, Share::deny_write);
    ASSERT_TRUE(file.is_open());
    const int flags = flags_of_open_file(host("FLAGS.DAT"));
    // A -1 has all its bits set, so it has to be stopped before the masks below are applied to it.
    ASSERT_GE(flags, 0);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    // The access mode is a value under a mask and not a set of flags: O_RDONLY is 0 and could not
    // be tested as a bit.
    EXPECT_EQ(flags & O_ACCMODE, c.mode);
    EXPECT_EQ((flags & O_APPEND) != 0, c.appends);
  }
}

TEST_F(DosFileTest, CreateTruncateAndAppend) {
  // A file made with the common 0666 would come out of this umask as 0644, so the 0600 found below
  // shows that the open itself asks for less.
  mode_t old_mask = umask(022);
  DosFile created = fs_.open("C:\\New.Log", Access::write, Share::deny_write, true);
  // The umask belongs to the whole process, so it is put back before an ASSERT can leave the test.
  umask(old_mask);
  ASSERT_TRUE(created.is_open());
  EXPECT_EQ(created.write("first\r\n", 7), 7);
  created.close();
  struct stat st;
  ASSERT_EQ(stat(host("New.Log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a file of the node's own";

  // The file on disk is New.Log. Create finds it under the other spelling and makes no second
  // file, as the two lines read back from New.Log show.
  DosFile appended = fs_.open("C:\\NEW.LOG", Access::append, Share::deny_write, true);
  ASSERT_TRUE(appended.is_open());
  EXPECT_EQ(appended.write("second\r\n", 8), 8);
  appended.close();
  EXPECT_EQ(read_file(host("New.Log")), "first\r\nsecond\r\n");

  // Create without truncate keeps the 7 + 8 = 15 bytes; the open with truncate further down drops
  // them.
  DosFile kept = fs_.open("C:\\NEW.LOG", Access::read_write, Share::deny_all, true, false);
  EXPECT_EQ(kept.size(), 15);
  kept.close();
  DosFile emptied = fs_.open("C:\\NEW.LOG", Access::read_write, Share::deny_all, true, true);
  EXPECT_EQ(emptied.size(), 0);
}

TEST_F(DosFileTest, SharedFilesKeepGroupAccessWhateverTheUmask) {
  // This umask takes away all group access: 0660 would become 0600 if the mode were left to the
  // creating call alone.
  const mode_t old_mask = umask(077);
  DosFile shared =
      fs_.open("C:\\SHARED.LOG", Access::append, Share::deny_write, true, false, kSharedFileMode);
  umask(old_mask);
  ASSERT_TRUE(shared.is_open());
  struct stat st;
  ASSERT_EQ(stat(host("SHARED.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  // A file that was there keeps the mode its owner gave it.
  chmod(host("SHARED.LOG").c_str(), 0640);
  shared =
      fs_.open("C:\\SHARED.LOG", Access::append, Share::deny_write, true, false, kSharedFileMode);
  ASSERT_EQ(stat(host("SHARED.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DosFileTest, WritingNeverGoesThroughALinkButReadingDoes) {
  write_file(host("target.txt"), "target");
  ASSERT_EQ(symlink(host("target.txt").c_str(), host("LINK.TXT").c_str()), 0);
  struct Case {
    Access access;
    bool create;
    bool truncate;
  } writes[] = {{Access::write, true, true},
                {Access::append, true, false},
                {Access::read_write, false, false}};
  // Each kind of writing is refused whether it would create, truncate or do neither, and the
  // target's text is checked after the loop.
  for (const Case& c : writes) {
    DosFile file = fs_.open("C:\\LINK.TXT", c.access, Share::deny_all, c.create, c.truncate);
    EXPECT_FALSE(file.is_open());
  }
  EXPECT_EQ(read_file(host("target.txt")), "target");
  DosFile read = fs_.open("C:\\LINK.TXT", Access::read, Share::deny_write);
  EXPECT_TRUE(read.is_open()) << "CD-ROM trees hold links, and they are read through";
  // Deleting the name deletes the link.
  EXPECT_TRUE(fs_.remove_file("C:\\LINK.TXT"));
  EXPECT_EQ(read_file(host("target.txt")), "target");
}

TEST_F(DosFileTest, TruncateCutsBackToAGivenSize) {
  DosFile file = fs_.open("C:\\CUT.LOG", Access::append, Share::deny_write, true);
  ASSERT_EQ(file.write("whole\r\nhalf", 11), 11);
  // The first 7 bytes are the whole line with its CR LF. The append that follows lands at the new
  // end, byte 7, and not at 11 where the last write stopped, which would leave a gap of zero
  // bytes.
  EXPECT_TRUE(file.truncate(7));
  EXPECT_EQ(file.write("next\r\n", 6), 6);
  file.close();
  EXPECT_EQ(read_file(host("CUT.LOG")), "whole\r\nnext\r\n");
}

TEST_F(DosFileTest, RawReadsAndWritesAreUntranslated) {
  // The length is passed because the text holds a NUL. The bytes are A, CR, LF, Ctrl-Z, NUL and B,
  // several of which a text read would change or stop at.
  const std::string bytes("A\r\n\x1A\0B", 6);
  DosFile out = fs_.open("C:\\RAW.BIN", Access::read_write, Share::deny_all, true, true);
  ASSERT_EQ(out.write(bytes.data(), bytes.size()), 6);
  ASSERT_TRUE(out.seek(0));
  char buffer[16];
  EXPECT_EQ(out.read(buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), bytes);
  EXPECT_EQ(out.read(buffer, sizeof buffer), 0);
  ASSERT_TRUE(out.seek(4));
  EXPECT_EQ(out.read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_FALSE(out.seek(-1));
}

TEST_F(DosFileTest, ReadsAtAnOffsetLeaveThePositionAlone) {
  // The lines begin at bytes 0, 5 and 10, and the file is 15 bytes long, which gives the offsets
  // used below.
  write_file(host("AT.TXT"), "one\r\ntwo\r\nthree");
  DosFile file = fs_.open("C:\\AT.TXT", Access::read, Share::deny_write);
  std::string piece;
  ASSERT_TRUE(file.read_text(piece, 127));
  char buffer[8];
  // Read ahead by the text read, and read again at an offset: neither moves
  // what the next read gets.
  ASSERT_EQ(file.read_at(buffer, 3, 5), 3);
  EXPECT_EQ(std::string(buffer, 3), "two");
  ASSERT_TRUE(file.read_text(piece, 127));
  EXPECT_EQ(piece, "two\n");
  ASSERT_EQ(file.read_at(buffer, sizeof buffer, 10), 5) << "cut at the end";
  EXPECT_EQ(std::string(buffer, 5), "three");
  // Two text reads have brought the position to byte 10, and the read at an offset in between has
  // not moved it, so this gets the start of the third line.
  ASSERT_EQ(file.read(buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "th");
  EXPECT_EQ(file.read_at(buffer, 1, 15), 0) << "at the end";
  EXPECT_EQ(file.read_at(buffer, 1, 99), 0) << "past the end";
  EXPECT_EQ(file.read_at(buffer, 1, -1), -1);
}

struct Piece {
  std::string text;
  bool hit_end;
};

// Gathers pieces until read_text returns false. The flag lives outside the loop because its value
// after the failing call is recorded too: true at the end of the text, but false where the limit
// left no room to read.
std::vector<Piece> read_pieces(DosFile& file, std::size_t limit) {
  std::vector<Piece> pieces;
  std::string piece;
  bool hit_end = false;
  while (file.read_text(piece, limit, &hit_end)) {
    pieces.push_back({piece, hit_end});
    // Stops after 101 pieces, so a read_text that kept on succeeding would fail the test and not
    // loop for ever.
    if (pieces.size() > 100) break;
  }
  pieces.push_back({"(none)", hit_end});  // the failed read that ends it all
  return pieces;
}

TEST_F(DosFileTest, TextReadsWorkLikeFgetsInDosTextMode) {
  struct Case {
    const char* what;
    std::string content;
    // Counts a place for a terminator as fgets does, so 4 allows 3 characters. A full piece ends
    // the read before the end of file is looked for: abc comes back with hit_end false, while an
    // unfinished last line under a limit of 127 comes back with true.
    std::size_t limit;
    std::vector<Piece> pieces;
  } cases[] = {
      {"CR LF and LF end lines",
       "one\r\ntwo\nthree\r\n",
       127,
       {{"one\n", false}, {"two\n", false}, {"three\n", false}, {"(none)", true}}},
      {"a last line without a line end meets the end",
       "one\nlast",
       127,
       {{"one\n", false}, {"last", true}, {"(none)", true}}},
      {"long lines come in pieces of limit-1",
       "abcdefgh\n",
       4,
       {{"abc", false}, {"def", false}, {"gh\n", false}, {"(none)", true}}},
      {"CR LF counts as one character",
       "ab\r\ncd\r\n",
       4,
       {{"ab\n", false}, {"cd\n", false}, {"(none)", true}}},
      {"a piece that fills the limit does not look ahead",
       "abc",
       4,
       {{"abc", false}, {"(none)", true}}},
      {"Ctrl-Z ends the file", "line\n\x1Agarbage\n", 127, {{"line\n", false}, {"(none)", true}}},
      {"Ctrl-Z after a last line", "last\x1A", 127, {{"last", true}, {"(none)", true}}},
      {"a lone CR is an ordinary character",
       "a\rb\nc\r",
       127,
       {{"a\rb\n", false}, {"c\r", true}, {"(none)", true}}},
      {"NUL bytes are kept",
       std::string("a\0b\n", 4),
       127,
       {{std::string("a\0b\n", 4), false}, {"(none)", true}}},
      {"an empty file", "", 127, {{"(none)", true}}},
      {"a limit without room reads nothing", "abc\n", 1, {{"(none)", false}}},
      // The line end straddles the read-ahead's refill.
      {"CR LF across a refill",
       std::string(4095, 'x') + "\r\nz",
       5000,
       {{std::string(4095, 'x') + "\n", false}, {"z", true}, {"(none)", true}}},
  };
  for (const auto& test : cases) {
    write_file(host("TEXT.TXT"), test.content);
    DosFile file = fs_.open("C:\\TEXT.TXT", Access::read, Share::deny_write);
    ASSERT_TRUE(file.is_open());
    auto pieces = read_pieces(file, test.limit);
    // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(pieces.size(), test.pieces.size()) << test.what;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].text, test.pieces[i].text) << test.what << ", piece " << i;
      EXPECT_EQ(pieces[i].hit_end, test.pieces[i].hit_end) << test.what << ", piece " << i;
    }
  }
}

TEST_F(DosFileTest, SeekAndRawAccessCarryOnFromTheTextReads) {
  write_file(host("LIST.TXT"), "one\r\ntwo\r\nrest");
  DosFile file = fs_.open("C:\\LIST.TXT", Access::read_write, Share::deny_all);
  std::string piece;
  ASSERT_TRUE(file.read_text(piece, 127));
  ASSERT_TRUE(file.read_text(piece, 127));
  EXPECT_EQ(piece, "two\n");

  // A second pass over the list starts from the top.
  ASSERT_TRUE(file.seek(0));
  ASSERT_TRUE(file.read_text(piece, 127));
  EXPECT_EQ(piece, "one\n");

  char buffer[4];
  // The text read may have taken more than its line from the file, yet the raw read has to start
  // at byte 5, right behind that line.
  ASSERT_EQ(file.read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "two");
  // The raw read stopped at byte 8, on the CR, so all that is left of this line is its end.
  ASSERT_TRUE(file.read_text(piece, 127));
  EXPECT_EQ(piece, "\n");
  // The position is now byte 10, so these four bytes replace the last word in place.
  ASSERT_EQ(file.write("REST", 4), 4);
  file.close();
  EXPECT_EQ(read_file(host("LIST.TXT")), "one\r\ntwo\r\nREST");
}

TEST_F(DosFileTest, TheEndOfTheTextStaysUntilASeek) {
  // The literal is split because the b would otherwise be taken as a further digit of the hex
  // escape.
  write_file(host("P.TXT"),
             "a\x1A"
             "b\n");
  DosFile file = fs_.open("C:\\P.TXT", Access::read, Share::deny_write);
  std::string piece;
  bool hit_end = false;
  EXPECT_TRUE(file.read_text(piece, 127, &hit_end));
  EXPECT_TRUE(hit_end);
  // Having met Ctrl-Z, the reader has to stay there: a repeated read must not step over it and
  // return the b. The seek below is what clears this state.
  EXPECT_FALSE(file.read_text(piece, 127, &hit_end));
  EXPECT_FALSE(file.read_text(piece, 127, &hit_end));
  EXPECT_TRUE(hit_end);
  ASSERT_TRUE(file.seek(0));
  EXPECT_TRUE(file.read_text(piece, 127, &hit_end));
  EXPECT_EQ(piece, "a");
}

TEST_F(DosFileTest, TheStampIsCarriedOverAtFullPrecision) {
  write_file(host("SRC.ZIP"), "archive");
  // UTIME_OMIT leaves the access time as it is; the second entry sets the modification time, with
  // nanoseconds that would show up any rounding to whole seconds.
  struct timespec times[2] = {{0, UTIME_OMIT}, {812815402, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, host("SRC.ZIP").c_str(), times, 0), 0);

  DosFile source = fs_.open("C:\\SRC.ZIP", Access::read, Share::deny_write);
  DosFile copy = fs_.open("C:\\COPY.ZIP", Access::read_write, Share::deny_all, true, true);
  auto stamp = source.stamp();
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(*stamp, (FileStamp{812815402, 123456789}));
  // Written before the stamp is set, because a later write would move the modification time on to
  // the present.
  ASSERT_EQ(copy.write("archive", 7), 7);
  ASSERT_TRUE(copy.set_stamp(*stamp));
  EXPECT_EQ(copy.stamp(), stamp);
  copy.close();

  // Looked at once more after the close, which must not touch the time either.
  struct stat st;
  ASSERT_EQ(stat(host("COPY.ZIP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 812815402);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
}

TEST_F(DosFileTest, ClosedFilesRefuseEverything) {
  // Made without an open, so each call has to answer with its own failure value: -1, false, an
  // empty optional, or a non-zero result from close().
  DosFile file;
  char byte;
  std::string piece;
  EXPECT_EQ(file.read(&byte, 1), -1);
  EXPECT_EQ(file.read_at(&byte, 1, 0), -1);
  EXPECT_EQ(file.write("x", 1), -1);
  EXPECT_FALSE(file.read_text(piece, 127));
  EXPECT_FALSE(file.seek(0));
  EXPECT_EQ(file.size(), -1);
  EXPECT_EQ(file.stamp(), std::nullopt);
  EXPECT_FALSE(file.set_stamp({1, 0}));
  EXPECT_NE(file.close(), 0);
}

}  // namespace
}  // namespace trevask
