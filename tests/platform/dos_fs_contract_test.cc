// What every DosFs keeps to, run against the host's (over a temporary
// directory) and the one in memory that tests use in its place, so that the
// two cannot drift apart. What only the host has (flock between processes,
// O_NOFOLLOW races, modes, the umask) is tested in dos_fs_test.cc and beside
// the host pieces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "core/dos_text.h"
#include "host/dos_fs_posix.h"
#include "support/faulty_file_io.h"
#include "support/memory_dos_fs.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

// A disk with one DosFs on it, and what a test sets up beside it, by DOS
// paths taken as written (the case of each name exactly so).
class Disk {
 public:
  virtual ~Disk() = default;
  virtual DosFs& fs() = 0;
  // A second node's services on the same disk.
  virtual std::unique_ptr<DosFs> another_node() = 0;
  virtual void write(std::string_view dos_path, std::string_view bytes) = 0;
  virtual void make_dirs(std::string_view dos_path) = 0;
  virtual void make_read_only(std::string_view dos_path) = 0;
  virtual void plant_link(std::string_view dos_path, std::string_view target_dos_path) = 0;
  // Space given back by deleting or cutting a file can be used again. With 4, a write of 8 bytes
  // takes 4 and the next write fails with ENOSPC.
  virtual void fill_disk_after(int64_t bytes) = 0;
  // Reads of `dos_path` (the only file the test reads) fail from `offset`.
  virtual void fail_reads_from(std::string_view dos_path, int64_t offset) = 0;
  // Reads of `dos_path` (the only file the test reads) throw std::bad_alloc,
  // each after calling `first`.
  virtual void run_out_of_memory_reading(std::string_view dos_path,
                                         std::function<void()> first) = 0;
  // Whether write permission is beyond the test's reach (root has it anyway).
  virtual bool permissions_ignored() const = 0;
};

// Drive C with its working directory C:\BBS.
DriveMap drives_at(const std::string& root) {
  // Both disks build their maps here, so a DOS path resolves alike on each. The working directory
  // is what a path without a leading backslash starts from: ..\WORK\R* means C:\WORK\R*.
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = root + "/c";
  return DriveMap(roots, root + "/c/BBS");
}

class HostDisk final : public Disk {
 public:
  // C:\BBS is made before the file system that has it as working directory, which is why fs_ is
  // filled in the body.
  HostDisk() {
    testing::make_dirs(dir_ / "c/BBS");
    fs_ = std::make_unique<HostDosFs>(drives_at(dir_.path()), io_);
  }
  DosFs& fs() override { return *fs_; }
  std::unique_ptr<DosFs> another_node() override {
    // Works over the same directory but is not given io_, so a fault set on this disk does not
    // reach the second node.
    return std::make_unique<HostDosFs>(drives_at(dir_.path()));
  }
  // Goes straight to the host, past fs_ and io_, so what a test plants does not depend on the code
  // it is testing.
  void write(std::string_view dos_path, std::string_view bytes) override {
    testing::write_file(host(dos_path), bytes);
  }
  void make_dirs(std::string_view dos_path) override { testing::make_dirs(host(dos_path)); }
  void make_read_only(std::string_view dos_path) override {
    ASSERT_EQ(::chmod(host(dos_path).c_str(), 0444), 0);
  }
  void plant_link(std::string_view dos_path, std::string_view target_dos_path) override {
    ASSERT_EQ(::symlink(host(target_dos_path).c_str(), host(dos_path).c_str()), 0);
  }
  // io_ is consulted while files are in use, so setting it also affects files that are already
  // open; the full-disk test relies on this and sets the limit after its open.
  void fill_disk_after(int64_t bytes) override { io_.file_size_limit = bytes; }
  // The path is dropped because the fault is set on io_ as a whole and not on one file. This is
  // why the test may read no other file.
  void fail_reads_from(std::string_view, int64_t offset) override { io_.reads_fail_after = offset; }
  void run_out_of_memory_reading(std::string_view, std::function<void()> first) override {
    io_.reads_run_out_of_memory = true;
    io_.memory_ran_out = std::move(first);
  }
  bool permissions_ignored() const override { return ::geteuid() == 0; }

 private:
  // Keeps the case of each name, where fs_.host_path() would settle on an existing name in another
  // case. Planting a.txt and A.TXT therefore makes two files. value() throws if there is no such
  // path, so a slip in a test shows at once.
  std::string host(std::string_view dos_path) const {
    return fs_->drives().as_written(dos_path).value();
  }

  // Declared first and so destroyed last: fs_ goes before the io_ it works through and before the
  // directory that holds its files.
  testing::TempDir dir_;
  testing::FaultyFileIo io_;
  std::unique_ptr<HostDosFs> fs_;
};

class MemoryDisk final : public Disk {
 public:
  DosFs& fs() override { return fs_; }
  std::unique_ptr<DosFs> another_node() override {
    // Handed the first node's tree, so both nodes see the same files, as two HostDosFs over one
    // directory do.
    return std::make_unique<testing::MemoryDosFs>(drives_at(""), fs_.tree());
  }
  void write(std::string_view dos_path, std::string_view bytes) override {
    fs_.write_file(dos_path, bytes);
  }
  void make_dirs(std::string_view dos_path) override { fs_.make_dirs(dos_path); }
  void make_read_only(std::string_view dos_path) override { fs_.make_read_only(dos_path); }
  void plant_link(std::string_view dos_path, std::string_view target_dos_path) override {
    // The target is turned into a host path first, just as the host disk does for its symbolic
    // link.
    fs_.plant_link(dos_path, fs_.drives().as_written(target_dos_path).value());
  }
  void fill_disk_after(int64_t bytes) override { fs_.fill_disk_after(bytes); }
  void fail_reads_from(std::string_view dos_path, int64_t offset) override {
    fs_.fail_reads_from(dos_path, offset);
  }
  void run_out_of_memory_reading(std::string_view dos_path, std::function<void()> first) override {
    fs_.run_out_of_memory_reading(dos_path, std::move(first));
  }
  // With false here, the check that a read-only file cannot be opened for writing runs on this
  // disk whoever runs the tests.
  bool permissions_ignored() const override { return false; }

 private:
  testing::MemoryDosFs fs_{drives_at("")};
};

// Holds a maker and not a disk, because the parameters are set up once when the suite is
// registered, while each test needs a fresh disk.
struct Backend {
  const char* name;
  std::unique_ptr<Disk> (*make)();
};

// GoogleTest finds this through the namespace of Backend and prints the name in its messages,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const Backend& backend, std::ostream* out) {
  *out << backend.name;
}

class DosFsContract : public ::testing::TestWithParam<Backend> {
 protected:
  // disk_ is declared before fs_ and so is made first; the reference then binds to the DosFs
  // inside it and is good for as long as the disk is.
  DosFsContract() : disk_(GetParam().make()), fs_(disk_->fs()) {}

  // Opens in compatibility mode, which takes no lock and is refused by none, so it can look at a
  // file that is still held. A failed open gives a text that no test stores, so it cannot pass for
  // an empty file.
  std::string read_all(std::string_view dos_path) {
    DosFile file = fs_.open(dos_path, Access::read, Share::compatibility);
    if (!file.is_open()) return "<not opened>";
    std::string bytes;
    char buffer[64];
    long n;
    while ((n = file.read(buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }
  // A short write, such as a full disk gives, counts as a failure here.
  bool write_all(DosFile& file, std::string_view bytes) {
    return file.write(bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  }

  std::unique_ptr<Disk> disk_;
  DosFs& fs_;
};

TEST_P(DosFsContract, SharingModesConflictAsFlockJudgesThem) {
  disk_->write("C:\\SHARED.DAT", "x");
  struct Case {
    Access first_access;
    Share first_share;
    Access second_access;
    Share second_share;
    // Expected alike for a second open by the same node and for one by another node.
    bool second_opens;
  } cases[] = {
      {Access::read, Share::deny_write, Access::read, Share::deny_write, true},
      {Access::read, Share::deny_write, Access::read_write, Share::deny_write, false},
      {Access::read, Share::deny_write, Access::read, Share::deny_all, false},
      {Access::write, Share::deny_write, Access::read, Share::deny_write, false},
      {Access::read_write, Share::deny_all, Access::read, Share::deny_write, false},
      // Compatibility mode takes no lock, and is refused by none.
      {Access::read_write, Share::deny_all, Access::read, Share::compatibility, true},
      {Access::read, Share::compatibility, Access::read_write, Share::deny_all, true},
  };
  for (const Case& test : cases) {
    // The rows carry no label, so a failure names its index, worked out from the row's address.
    SCOPED_TRACE(::testing::Message() << "case " << &test - cases);
    DosFile first = fs_.open("C:\\SHARED.DAT", test.first_access, test.first_share);
    ASSERT_TRUE(first.is_open());
    // The file opened here is a temporary, closed at the end of the statement, so it cannot get in
    // the way of the other node's open below.
    EXPECT_EQ(fs_.open("c:\\shared.dat", test.second_access, test.second_share).is_open(),
              test.second_opens);
    auto other = disk_->another_node();
    EXPECT_EQ(other->open("C:\\SHARED.DAT", test.second_access, test.second_share).is_open(),
              test.second_opens);
    first.close();
    // Every row's second open has to succeed now, which shows that a refusal came from the first
    // open and not from the mode asked for.
    EXPECT_TRUE(fs_.open("C:\\SHARED.DAT", test.second_access, test.second_share).is_open());
  }
}

TEST_P(DosFsContract, NamesAreFoundInAnyCaseOfAToZ) {
  disk_->write("C:\\Sub\\Mixed.Txt", "mixed");
  disk_->write("C:\\Sub\\a.txt", "lower");
  disk_->write("C:\\Sub\\A.TXT", "upper");
  // The expected paths are built on the answer for C:\Sub, which keeps either disk's own root out
  // of the table.
  const std::string sub = *fs_.host_path("C:\\Sub");
  // A name that is there exactly as written comes first. Failing that, the lowest match in byte
  // order is taken: a.TXT is neither of the two files as written, and A.TXT sorts before a.txt
  // because A is 65 and a is 97. The part of a path that does not exist, such as NEW.TXT, stays as
  // it was asked for.
  struct Case {
    const char* dos_path;
    std::string host;
  } cases[] = {
      {"C:\\SUB\\MIXED.TXT", sub + "/Mixed.Txt"},
      {"c:/sub/mixed.txt", sub + "/Mixed.Txt"},
      {"C:\\SUB\\a.txt", sub + "/a.txt"},  // there as written
      {"C:\\SUB\\a.TXT", sub + "/A.TXT"},  // the lowest in byte order
      {"C:\\SUB\\NEW.TXT", sub + "/NEW.TXT"},
      {"\\SUB\\..\\BBS\\X", *fs_.host_path("C:\\BBS") + "/X"},
  };
  for (const Case& test : cases)
    EXPECT_EQ(fs_.host_path(test.dos_path), test.host) << test.dos_path;
  EXPECT_EQ(read_all("c:\\sub\\MIXED.txt"), "mixed");
  EXPECT_TRUE(fs_.exists("C:\\SUB\\mixed.TXT"));
  EXPECT_TRUE(fs_.exists("c:\\sub"));
  EXPECT_FALSE(fs_.exists("C:\\SUB\\MIXED.TX"));
  // Drive F has no root in the map, so there is no host path to give.
  EXPECT_EQ(fs_.host_path("F:\\X"), std::nullopt);
}

TEST_P(DosFsContract, StampsKeepFullPrecision) {
  disk_->write("C:\\STAMPED", "abc");
  const FileStamp stamp{1'234'567'890, 123'456'789};
  {
    // Lives in a block of its own: the deny_all has to be gone before the next open, which would
    // otherwise be refused.
    DosFile file = fs_.open("C:\\STAMPED", Access::read_write, Share::deny_all);
    ASSERT_TRUE(file.set_stamp(stamp));
  }
  DosFile file = fs_.open("C:\\STAMPED", Access::read, Share::deny_write);
  EXPECT_EQ(file.stamp(), stamp);
  file.close();
  file = fs_.open("C:\\STAMPED", Access::append, Share::deny_all);
  ASSERT_TRUE(write_all(file, "d"));
  // A write has to move the stamp on. The test does not say to what, since that depends on the
  // clock.
  EXPECT_NE(file.stamp(), stamp);
}

TEST_P(DosFsContract, NewFilesAreMadeOnlyWhereTheNameIsFree) {
  EXPECT_TRUE(fs_.create_new("C:\\FLAG"));
  // The name is taken already, in whatever case it is written.
  EXPECT_FALSE(fs_.create_new("c:\\flag"));
  EXPECT_FALSE(fs_.create_new("C:\\NODIR\\FLAG"));
  // create is true here, yet only_new turns a name that is already there into a failure.
  EXPECT_FALSE(fs_.open("C:\\FLAG", Access::write, Share::deny_all, true, false, kPrivateFileMode,
                        /*only_new=*/true)
                   .is_open());

  disk_->write("C:\\OLD.DAT", "old");
  {
    // Create without truncate opens what is there and leaves its 3 bytes alone.
    DosFile kept = fs_.open("C:\\OLD.DAT", Access::read_write, Share::deny_all, /*create=*/true);
    EXPECT_EQ(kept.size(), 3);
  }
  {
    DosFile emptied = fs_.open("C:\\OLD.DAT", Access::write, Share::deny_all, true, true);
    EXPECT_EQ(emptied.size(), 0);
    // Puts the old text back after the truncating open, so that create_fresh below has something
    // to replace.
    EXPECT_TRUE(write_all(emptied, "old"));
  }
  {
    DosFile held = fs_.open("C:\\OLD.DAT", Access::read, Share::deny_all);
    // Cleared first, so that the EEXIST checked below must come from this call. A file that
    // someone holds is not replaced but reported as a name already taken.
    errno = 0;
    EXPECT_FALSE(fs_.create_fresh("C:\\OLD.DAT").is_open());
    EXPECT_EQ(errno, EEXIST);
  }
  // With the holder gone the old file gives way, found under another case, and the new one starts
  // empty.
  DosFile fresh = fs_.create_fresh("c:\\old.dat");
  ASSERT_TRUE(fresh.is_open());
  EXPECT_EQ(fresh.size(), 0);
  // fresh is still open and denies others, so even a plain reader that denies writing is refused.
  EXPECT_FALSE(fs_.open("C:\\OLD.DAT", Access::read, Share::deny_write).is_open());
  EXPECT_FALSE(fs_.create_fresh("C:\\NODIR\\NEW.DAT").is_open());
}

TEST_P(DosFsContract, ReadOnlyFilesAreNotDeleted) {
  disk_->write("C:\\RO.DAT", "kept");
  disk_->write("C:\\RW.DAT", "gone");
  disk_->make_dirs("C:\\DIR");
  disk_->make_read_only("C:\\RO.DAT");
  // A POSIX host lets a file be deleted by the permissions of its directory, whatever the file's
  // own mode, so this refusal has to come from remove_file itself, as DOS has it. It is therefore
  // checked for root too, unlike the open at the end.
  EXPECT_FALSE(fs_.remove_file("c:\\ro.dat"));
  EXPECT_EQ(read_all("C:\\RO.DAT"), "kept");
  EXPECT_TRUE(fs_.remove_file("c:\\rw.dat"));
  EXPECT_FALSE(fs_.exists("C:\\RW.DAT"));
  EXPECT_FALSE(fs_.remove_file("C:\\RW.DAT"));
  // A directory is not a file to this call, even when it is empty.
  EXPECT_FALSE(fs_.remove_file("C:\\DIR"));
  if (!disk_->permissions_ignored()) {
    EXPECT_FALSE(fs_.open("C:\\RO.DAT", Access::write, Share::compatibility).is_open());
  }
}

TEST_P(DosFsContract, FindFilesListsVisiblePlainFilesThatMatch) {
  // SUBDIR is what the link LINKDIR.ZIP leads to. dir.zip and LINKDIR.ZIP match *.zip by name, but
  // one is a directory and the other leads to one, so neither may be listed; .hidden.zip is left
  // out for its leading dot.
  disk_->make_dirs("C:\\WORK\\SUBDIR");
  disk_->make_dirs("C:\\WORK\\dir.zip");
  for (const char* name : {"GAME.ZIP", "notes.txt", "README", ".hidden.zip", "RO.ZIP"}) {
    disk_->write(std::string("C:\\WORK\\") + name, "x");
  }
  disk_->make_read_only("C:\\WORK\\RO.ZIP");
  disk_->plant_link("C:\\WORK\\LINK.ZIP", "C:\\WORK\\GAME.ZIP");
  disk_->plant_link("C:\\WORK\\LINKDIR.ZIP", "C:\\WORK\\SUBDIR");
  using Names = std::vector<std::string>;
  // As in DOS, *.* also takes a name without a dot such as README, and case does not matter. Four
  // question marks take GAME and LINK but neither RO nor LINKDIR. An empty pattern, a missing
  // directory and a drive without a root all give an empty list.
  struct Case {
    const char* pattern;
    Names names;
  } cases[] = {
      {"C:\\WORK\\*.*", {"GAME.ZIP", "LINK.ZIP", "README", "RO.ZIP", "notes.txt"}},
      {"c:/work/*.zip", {"GAME.ZIP", "LINK.ZIP", "RO.ZIP"}},
      {"C:\\WORK\\NOTES.TXT", {"notes.txt"}},
      {"C:\\WORK\\????.ZIP", {"GAME.ZIP", "LINK.ZIP"}},
      {"..\\WORK\\R*", {"README", "RO.ZIP"}},
      {"C:\\WORK\\", {}},
      {"C:\\NOWHERE\\*.*", {}},
      {"F:\\*.*", {}},
  };
  for (const Case& test : cases) {
    Names found = fs_.find_files(test.pattern);
    // The order of the result is left open, so it is sorted before the comparison. Byte order puts
    // capitals first, which is why notes.txt stands last in the table.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, test.names) << test.pattern;
  }
}

TEST_P(DosFsContract, DirectoriesAreMadeAndRemovedWhenEmpty) {
  EXPECT_TRUE(fs_.make_dir("C:\\NEW"));
  EXPECT_FALSE(fs_.make_dir("c:\\new"));
  EXPECT_FALSE(fs_.make_dir("C:\\MISSING\\NEW"));
  EXPECT_TRUE(fs_.exists("C:\\NEW"));
  // The temporary closes at once, but the file stays, and its presence alone makes the remove_dir
  // below fail.
  EXPECT_TRUE(fs_.open("C:\\NEW\\F", Access::write, Share::deny_all, true).is_open());
  EXPECT_FALSE(fs_.remove_dir("C:\\NEW"));
  EXPECT_TRUE(fs_.remove_file("C:\\NEW\\F"));
  EXPECT_TRUE(fs_.remove_dir("c:\\new"));
  EXPECT_FALSE(fs_.exists("C:\\NEW"));
  EXPECT_FALSE(fs_.remove_dir("C:\\NEW"));
}

TEST_P(DosFsContract, LockFilesAreTakenOnceAndTakenOverWhenLeft) {
  auto other = disk_->another_node();
  LockFile mine;
  LockFile theirs;
  ASSERT_EQ(fs_.take_lock("C:\\NODE.LCK", mine), LockTake::taken);
  EXPECT_TRUE(mine.held());
  EXPECT_TRUE(fs_.exists("C:\\NODE.LCK"));
  EXPECT_EQ(other->take_lock("c:\\node.lck", theirs), LockTake::held);
  EXPECT_FALSE(theirs.held());
  // Letting go also deletes the file, and from then on the other node can take the lock.
  mine.release();
  EXPECT_FALSE(fs_.exists("C:\\NODE.LCK"));
  EXPECT_EQ(other->take_lock("C:\\NODE.LCK", theirs), LockTake::taken);

  // One that a node left behind when it died is nobody's.
  disk_->write("C:\\LEFT.LCK", "");
  // The file is there but nobody has a hold on it, so it is taken over. What makes the answer held
  // is another's hold, not the mere presence of the file.
  EXPECT_EQ(fs_.take_lock("C:\\LEFT.LCK", mine), LockTake::taken);
  disk_->make_dirs("C:\\DIR.LCK");
  // A name that is there but is no file to lock reads as held, whereas a missing directory or
  // drive below gives cannot_create.
  EXPECT_EQ(fs_.take_lock("C:\\DIR.LCK", mine), LockTake::held);
  EXPECT_EQ(fs_.take_lock("C:\\MISSING\\NODE.LCK", mine), LockTake::cannot_create);
  EXPECT_EQ(fs_.take_lock("F:\\NODE.LCK", mine), LockTake::cannot_create);
}

TEST_P(DosFsContract, TheNodesOwnDirectoryIsHeldAgainstASecondSession) {
  disk_->make_dirs("C:\\WORK");
  // NODE1 does not exist yet and is made by the call, but its parent has to be there, as the case
  // of C:\MISSING\NODE2 further down shows.
  ASSERT_EQ(fs_.hold_private_dir("C:\\WORK\\NODE1"), DirHold::held);
  EXPECT_TRUE(fs_.holds_private_dir("c:\\work\\node1"));
  // Holding a directory says nothing about the one above it.
  EXPECT_FALSE(fs_.holds_private_dir("C:\\WORK"));
  // The hold is kept between nodes, so a second session given the same directory is told that it
  // is in use.
  EXPECT_EQ(disk_->another_node()->hold_private_dir("C:\\WORK\\NODE1"), DirHold::in_use);

  DosFile made = fs_.open("C:\\WORK\\NODE1\\COPY.ZIP", Access::write, Share::deny_all, true);
  ASSERT_TRUE(write_all(made, "zip"));
  made.close();
  // The list has to match exactly, so nothing that serves to hold the directory may show up among
  // its files.
  EXPECT_EQ(fs_.find_files("C:\\WORK\\NODE1\\*.*"), std::vector<std::string>{"COPY.ZIP"});
  DosFile examined = fs_.open_to_examine("c:\\work\\node1\\copy.zip");
  char bytes[8];
  // Asks for 8 bytes and gets the 3 there are, through a name in another case.
  EXPECT_EQ(examined.read(bytes, sizeof bytes), 3);
  examined.close();
  EXPECT_TRUE(fs_.remove_file("C:\\WORK\\NODE1\\COPY.ZIP"));
  // The node may remove the directory while it still holds it, once its last file is gone.
  EXPECT_TRUE(fs_.remove_dir("C:\\WORK\\NODE1"));
  EXPECT_FALSE(fs_.exists("C:\\WORK\\NODE1"));

  auto other = disk_->another_node();
  EXPECT_EQ(other->hold_private_dir("C:\\MISSING\\NODE2"), DirHold::unusable);
  disk_->write("C:\\WORK\\NODE3", "a file");
  // A plain file of that name is in the way, which is unusable and not in use.
  EXPECT_EQ(other->hold_private_dir("C:\\WORK\\NODE3"), DirHold::unusable);
}

TEST_P(DosFsContract, AFullDiskTakesWhatFitsThenRefuses) {
  DosFile file = fs_.open("C:\\BIG.DAT", Access::write, Share::deny_all, true);
  disk_->fill_disk_after(4);
  // The count of 4 is the sole sign that half the data was left out; errno tells something only at
  // the next write, for which nothing fits. A caller has to compare the count with what it asked
  // for.
  EXPECT_EQ(file.write("abcdefgh", 8), 4);
  errno = 0;
  EXPECT_EQ(file.write("i", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  file.close();
  EXPECT_EQ(read_all("C:\\BIG.DAT"), "abcd");
}

TEST_P(DosFsContract, AFullDiskTakesBackWhatIsDeletedOrCut) {
  disk_->fill_disk_after(4);
  DosFile first = fs_.open("C:\\FIRST.DAT", Access::write, Share::deny_all, true);
  EXPECT_EQ(first.write("abcdefgh", 8), 4);
  first.close();
  // Gives back the 4 bytes, without which the second file could not take its own 4.
  EXPECT_TRUE(fs_.remove_file("C:\\FIRST.DAT"));
  DosFile second = fs_.open("C:\\SECOND.DAT", Access::read_write, Share::deny_all, true);
  EXPECT_EQ(second.write("wxyz", 4), 4);
  // Cutting to 1 byte leaves the w and frees 3 bytes. The seek puts the next write right behind
  // the w, and 123 then fits exactly, giving w123.
  ASSERT_TRUE(second.truncate(1));
  ASSERT_TRUE(second.seek(1));
  EXPECT_EQ(second.write("123", 3), 3);
  second.close();
  EXPECT_EQ(read_all("C:\\SECOND.DAT"), "w123");
}

TEST_P(DosFsContract, ReadsThatRunOutOfMemoryThrowAfterSayingSo) {
  disk_->write("C:\\LIST.TXT", "one\r\n");
  int told = 0;
  // Counts how often the disk reports the shortage. The raw read and the text read each bring it
  // up by one, so the report is made before the exception leaves the read.
  disk_->run_out_of_memory_reading("C:\\LIST.TXT", [&told] { ++told; });
  DosFile file = fs_.open("C:\\LIST.TXT", Access::read, Share::deny_write);
  ASSERT_TRUE(file.is_open());
  char bytes[8];
  EXPECT_THROW(file.read(bytes, sizeof bytes), std::bad_alloc);
  EXPECT_EQ(told, 1);
  std::string line;
  EXPECT_THROW(file.read_text(line, 80), std::bad_alloc);
  EXPECT_EQ(told, 2);
}

TEST_P(DosFsContract, ABadSectorFailsReadsFromWhereItLies) {
  disk_->write("C:\\BAD.DAT", "0123456789");
  disk_->fail_reads_from("C:\\BAD.DAT", 4);
  DosFile file = fs_.open("C:\\BAD.DAT", Access::read, Share::deny_write);
  char bytes[16];
  // Bytes 0 to 3 are good, so the first read returns those 4 as a short count. The failure shows
  // at the next read, which starts at the bad byte and gives -1 with EIO.
  EXPECT_EQ(file.read(bytes, sizeof bytes), 4);
  errno = 0;
  EXPECT_EQ(file.read(bytes, sizeof bytes), -1);
  EXPECT_EQ(errno, EIO);
}

TEST_P(DosFsContract, ALinkIsReadThroughButNeverWrittenThrough) {
  disk_->write("C:\\REAL.TXT", "real");
  disk_->plant_link("C:\\LINK.TXT", "C:\\REAL.TXT");
  EXPECT_EQ(read_all("c:\\link.txt"), "real");
  // Each open asks to create and truncate, so following the link even once would empty REAL.TXT,
  // whose text is checked at the end.
  for (Access access : {Access::write, Access::read_write, Access::append}) {
    EXPECT_FALSE(fs_.open("C:\\LINK.TXT", access, Share::deny_all, true, true).is_open());
  }
  errno = 0;
  // A plain old file would be replaced by this call, but a link of that name is left in place and
  // reported as a name already taken.
  EXPECT_FALSE(fs_.create_fresh("C:\\LINK.TXT").is_open());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(fs_.remove_file("C:\\LINK.TXT"));
  EXPECT_FALSE(fs_.exists("C:\\LINK.TXT"));
  EXPECT_EQ(read_all("C:\\REAL.TXT"), "real");
}

// The driver's log, rewritten in one step: a reader that has it open keeps
// the old text whole, and the edit's result is all the new one holds.
TEST_P(DosFsContract, ARewritePutsTheEditedTextInPlaceInOneStep) {
  // Text that is already in capitals comes back as it was. That is how the second rewrite below
  // gets an edit without effect and answers unchanged.
  const auto shout = [](const std::string& text) {
    std::string loud = text;
    for (char& c : loud) c = dos_upper(c);
    return loud;
  };
  disk_->write("C:\\BBS\\DSZ.LOG", "z 1 a.zip\r\n");
  DosFile reader = fs_.open("C:\\BBS\\DSZ.LOG", Access::read, Share::compatibility);
  EXPECT_EQ(fs_.rewrite_file("C:\\BBS\\DSZ.LOG", shout), host::Rewrite::rewritten);
  EXPECT_EQ(read_all("C:\\BBS\\DSZ.LOG"), "Z 1 A.ZIP\r\n");
  char old[16] = {};
  // The old line is 9 characters and CR LF, so 11 bytes. The reader still gets them because the
  // rewrite puts a new file under the name and does not write into the one that is open.
  EXPECT_EQ(reader.read(old, sizeof old), 11);
  EXPECT_EQ(std::string(old, 11), "z 1 a.zip\r\n");
  EXPECT_EQ(fs_.rewrite_file("C:\\BBS\\DSZ.LOG", shout), host::Rewrite::unchanged);

  // Named by its host path, as the BBS names it; a read-only log stays so.
  const std::string host_path = fs_.drives().as_written("C:\\BBS\\DSZ.LOG").value();
  disk_->make_read_only("C:\\BBS\\DSZ.LOG");
  // Succeeds although the log is read-only, where an open for writing would be refused.
  EXPECT_EQ(fs_.rewrite_file(host_path, [](const std::string&) { return std::string("new"); }),
            host::Rewrite::rewritten);
  EXPECT_EQ(read_all("C:\\BBS\\DSZ.LOG"), "new");
  // The refusal to delete shows that the new file took over the read-only mark of the old one.
  EXPECT_FALSE(fs_.remove_file("C:\\BBS\\DSZ.LOG"));
}

TEST_P(DosFsContract, ARewriteLeavesAllButAPlainFileOfThatNameAlone) {
  disk_->write("C:\\REAL.LOG", "real");
  disk_->plant_link("C:\\LINK.LOG", "C:\\REAL.LOG");
  disk_->make_dirs("C:\\DIR.LOG");
  const auto edit = [](const std::string&) { return std::string("edited"); };
  // In turn a link, a directory, a name that is not there and a drive without a root. The checks
  // after the loop show that the link's target kept its text and that no file was made for the
  // missing name.
  for (const char* path : {"C:\\LINK.LOG", "C:\\DIR.LOG", "C:\\NONE.LOG", "Q:\\Q.LOG"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fs_.rewrite_file(path, edit), host::Rewrite::not_rewritten);
  }
  EXPECT_EQ(read_all("C:\\REAL.LOG"), "real");
  EXPECT_FALSE(fs_.exists("C:\\NONE.LOG"));
  // Named as written: another case of the name is another file.
  EXPECT_EQ(fs_.rewrite_file("C:\\real.log", edit), host::Rewrite::not_rewritten);
  EXPECT_EQ(read_all("C:\\REAL.LOG"), "real");
}

TEST_P(DosFsContract, TextAndRawReadsShareOnePosition) {
  // The second line starts at byte 5, Ctrl-Z is byte 8 and the last word starts at byte 9, which
  // makes 14 bytes in all.
  disk_->write("C:\\TEXT.TXT", "one\r\ntwo\x1Athree");
  DosFile file = fs_.open("C:\\TEXT.TXT", Access::read_write, Share::deny_all);
  std::string piece;
  ASSERT_TRUE(file.read_text(piece, 80));
  EXPECT_EQ(piece, "one\n");
  char bytes[4] = {};
  ASSERT_EQ(file.read(bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "two");
  // A read at an offset is raw, so it reaches past the Ctrl-Z.
  EXPECT_EQ(file.read_at(bytes, 3, 10), 3);
  EXPECT_EQ(std::string(bytes, 3), "hre");
  // Back to the start of the second line, which the text read then ends at the Ctrl-Z, reporting
  // the end although 5 more bytes follow.
  ASSERT_TRUE(file.seek(5));
  bool hit_end = false;
  ASSERT_TRUE(file.read_text(piece, 80, &hit_end));
  EXPECT_EQ(piece, "two");
  EXPECT_TRUE(hit_end);
  EXPECT_EQ(file.size(), 14);
  ASSERT_TRUE(file.truncate(3));
  EXPECT_EQ(file.size(), 3);
  ASSERT_TRUE(file.seek(3));
  // The file now ends at the position, so this gives 0. Bytes read earlier from behind the cut
  // must not turn up again.
  EXPECT_EQ(file.read(bytes, 3), 0);
}

TEST_P(DosFsContract, WhatIsStillOpenIsClosedTogether) {
  disk_->write("C:\\A", "a");
  DosFile a = fs_.open("C:\\A", Access::read, Share::deny_write);
  DosFile b = fs_.open("C:\\B", Access::write, Share::deny_all, true);
  // A move hands the open file over and opens nothing, so the count below is two, and close_all()
  // has to reach the file through its new owner.
  DosFile moved = std::move(b);
  EXPECT_EQ(fs_.open_count(), 2u);
  EXPECT_EQ(fs_.close_all(), 0);
  EXPECT_FALSE(a.is_open());
  EXPECT_FALSE(moved.is_open());
  EXPECT_EQ(fs_.open_count(), 0u);
  // Succeeds only if close_all() has also given up the first file's deny_write.
  EXPECT_TRUE(fs_.open("C:\\A", Access::read_write, Share::deny_all).is_open());
}

// Runs each test once on each disk, with a new disk from make() every time. The last argument puts
// the backend's name into the test's name, for which GoogleTest takes letters, digits and
// underscores. Another DosFs joins in with a Disk of its own and one more entry here.
INSTANTIATE_TEST_SUITE_P(
    Backends, DosFsContract,
    ::testing::Values(
        Backend{"Host", []() -> std::unique_ptr<Disk> { return std::make_unique<HostDisk>(); }},
        Backend{"Memory",
                []() -> std::unique_ptr<Disk> { return std::make_unique<MemoryDisk>(); }}),
    [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trevask
