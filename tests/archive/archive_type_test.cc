// Archive type detection from a file's name and bytes, built byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive_type.h"

namespace trevask {
namespace {

const std::vector<std::string> kSignatureTypes = {"ARC", "ARJ", "HYP", "LZH",
                                                  "PAK", "SQZ", "ZIP", "ZOO"};

ArchiverDef archiver_of(const std::string& type) {
  ArchiverDef def;
  def.type = type;
  for (const std::string& known : kSignatureTypes) def.known_type |= (type == known);
  return def;
}

Config config_of(const std::vector<std::string>& types) {
  Config config;
  for (const std::string& type : types) config.archivers.push_back(archiver_of(type));
  return config;
}

// Every signature type, ZIP as the third block: ARJ 0, ZOO 1, ZIP 2, LZH 3,
// PAK 4, ARC 5, HYP 6, SQZ 7.
const std::vector<std::string> kAll = {"ARJ", "ZOO", "ZIP", "LZH", "PAK", "ARC", "HYP", "SQZ"};
constexpr int ARJ = 0, ZOO = 1, ZIP = 2, LZH = 3, PAK = 4, ARC = 5, HYP = 6, SQZ = 7;

std::string raw(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// `head` followed by filler up to `size` bytes; the filler matches nothing.
std::string padded(std::string head, std::size_t size = 64) {
  head.resize(std::max(size, head.size()), 'x');
  return head;
}

std::string with_second_last(std::string s, int byte) {
  s[s.size() - 2] = static_cast<char>(byte);
  return s;
}

// A program file: "MZ", zero bytes, and the given marks at their offsets.
std::string program(std::size_t size, std::vector<std::pair<std::size_t, std::string>> marks) {
  std::string s(size, '\0');
  s.replace(0, 2, "MZ");
  for (const auto& [offset, mark] : marks) s.replace(offset, mark.size(), mark);
  return s;
}

const std::string kZipMark = "PK\x03\x04";
const std::string kSqzMark = std::string("SQZ") + "1234" + "SFX";

struct DetectCase {
  const char* label;
  std::string path;  // the extension is its name's
  std::string content;
  std::vector<std::string> types = kAll;
  int expected = kUnknownArchive;
  std::size_t disk_buffer = 4096;
};

// The decision on `content` as the archive step reads it: the start in one
// read of the size asked for, the byte before the last apart.
int decide(const DetectCase& c) {
  const Config config = config_of(c.types);
  const std::string extension = extension_of(c.path);
  const std::size_t wanted = archive_start_size(extension, c.disk_buffer);
  const std::string_view read = std::string_view(c.content).substr(0, wanted);
  const FileStart start{reinterpret_cast<const uint8_t*>(read.data()), read.size(),
                        read.size() < wanted};
  const std::string& whole = c.content;
  return archive_type(config, extension, start, c.disk_buffer, [&whole] {
    return whole.size() < 2 ? -1 : static_cast<uint8_t>(whole[whole.size() - 2]);
  });
}

void run_table(const std::vector<DetectCase>& cases) {
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(decide(c), c.expected);
  }
}

TEST(ArchiveType, HeaderTestsInTheirOrder) {
  const std::string arc_head =
      "\x1A\x03"
      "ABCDEFGH.TXT" +
      raw({0});
  run_table({
      {"zip, third block", "C:\\X.ZIP", padded(kZipMark), kAll, ZIP},
      {"no zip archiver, no later test", "C:\\X.ZIP", padded(kZipMark), {"ARJ", "ARC"}},
      {"two zip entries: the first", "C:\\X.ZIP", padded(kZipMark), {"ZIP", "ZIP"}, 0},
      {"arj", "C:\\X.ARJ", padded("\x60\xEA"), kAll, ARJ},
      // 60 EA followed by -lh: the ARJ test comes first and decides alone.
      {"arj before lzh", "C:\\X", padded("\x60\xEA-lh"), kAll, ARJ},
      {"arj without entry hides lzh", "C:\\X", padded("\x60\xEA-lh"), {"LZH"}},
      {"lzh", "C:\\X.LZH", padded(raw({0x21, 0}) + "-lh5-"), kAll, LZH},
      {"lzh before pak", "C:\\X", with_second_last(padded("\x1A\x03-lh"), 0xFE), kAll, LZH},
      {"pak", "C:\\X.PAK", with_second_last(padded(arc_head), 0xFE), kAll, PAK},
      {"arc", "C:\\X.ARC", with_second_last(padded(arc_head), 0x00), kAll, ARC},
      {"arc, two zero bytes in the name field", "C:\\X.ARC",
       padded("\x1A\x03"
              "ABC" +
              raw({0}) + "DEFGHIJK" + raw({0})),
       kAll},
      // A short name padded with zeros to the end of its field.
      {"arc, zero-padded name", "C:\\X.ARC",
       padded("\x1A\x03"
              "A.TXT" +
              raw({0, 0, 0, 0, 0, 0, 0, 0})),
       kAll, ARC},
      {"arc, empty name", "C:\\X.ARC", padded("\x1A\x03" + std::string(13, '\0')), kAll},
      {"arc method 9", "C:\\X.ARC",
       padded("\x1A\x09"
              "ABCDEFGH.TXT" +
              raw({0})),
       kAll, ARC},
      {"1A 0A is neither arc nor hyp", "C:\\X.ARC",
       padded("\x1A\x0A"
              "ABCDEFGH.TXT" +
              raw({0})),
       kAll},
      {"1A 0A with FE is pak", "C:\\X", with_second_last(padded("\x1A\x0A"), 0xFE), kAll, PAK},
      {"1A 01 is no arc", "C:\\X.ARC",
       padded("\x1A\x01"
              "ABCDEFGH.TXT" +
              raw({0})),
       kAll},
      {"1A 80 with FE is no pak", "C:\\X", with_second_last(padded("\x1A\x80"), 0xFE), kAll},
      {"hyp HP", "C:\\X.HYP", padded("\x1AHP"), kAll, HYP},
      {"hyp ST", "C:\\X.HYP", padded("\x1AST"), kAll, HYP},
      {"zoo", "C:\\X.ZOO", padded("ZOO 2.10 Archive.\x1A"), kAll, ZOO},
      {"zoo 1.x is not", "C:\\X.ZOO", padded("ZOO 1.50 Archive.\x1A"), kAll},
      {"sqz", "C:\\X.SQZ", padded("HLSQZ1"), kAll, SQZ},
      {"gif87a", "C:\\X.PIC", padded("GIF87a"), kAll, kGif87a},
      {"gif89a", "C:\\X.PIC", padded("GIF89a"), kAll, kGif89a},
      {"gif88a", "C:\\X.PIC", padded("GIF88a"), kAll},
      {"plain text", "C:\\README.TXT", padded("Hello"), kAll},
  });
}

TEST(ArchiveType, ExtensionLookupOutranksSignatures) {
  run_table({
      {"zip named X.RAR", "C:\\X.RAR", padded(kZipMark), {"ZIP", "RAR"}, 1},
      {"gif with a GIF entry", "C:\\X.GIF", padded("GIF87a"), {"ZIP", "GIF"}, 1},
      {"gif without one", "C:\\X.GIF", padded("GIF87a"), {"ZIP", "RAR"}, kGif87a},
      {"unknown content, known extension", "C:\\X.RAR", padded("Rar!"), {"ZIP", "RAR"}, 1},
      // A known type is found through its signature only.
      {"known type is not matched by name", "C:\\X.ZIP", padded("junk"), {"ZIP"}},
      {"first of two entries", "C:\\X.RAR", padded("junk"), {"RAR", "RAR"}, 0},
      {"three letters match a longer extension", "C:\\X.RARX", padded("junk"), {"RAR"}, 0},
      {"a shorter type only itself", "C:\\X.GIF", padded("junk"), {"GI"}},
      {"a shorter type matches itself", "C:\\X.GI", padded("junk"), {"GI"}, 0},
      // Names as Linux keeps them: the case of the extension does not matter.
      {"lower-case extension", "C:\\X.rar", padded("junk"), {"RAR"}, 0},
      {"lower-case path", "C:\\srv\\cd1\\x.rar", padded("junk"), {"RAR"}, 0},
      // The extension is the file name's: a dot in a directory is no part of it.
      {"dot in a directory", "C:\\BBS.1\\WORK1\\FILE.ZIP", padded(kZipMark), {"ZIP", "1\\W"}, 0},
      {"dot in a directory leaves the name's",
       "C:\\BBS.1\\WORK1\\FILE.RAR",
       padded("junk"),
       {"RAR"},
       0},
      {"the name's last dot", "C:\\TOOL.V2.RAR", padded("junk"), {"RAR", "V2"}, 0},
      {"no dot: nothing non-empty matches", "C:\\NODOT", padded("junk"), {"RAR", "GIF"}},
  });
}

TEST(ArchiveType, SelfExtractorScanWindowsInOneChunk) {
  // DISK_BUFFER 32000: one chunk covers the whole window and counts are offsets.
  const std::size_t big = 32000;
  const std::size_t size = 25000;
  struct Mark {
    const char* label;
    std::size_t offset;
    std::string mark;
    int expected;
  };
  const Mark marks[] = {
      {"zip early", 2000, kZipMark, ZIP},
      {"zip at 3499", 3499, kZipMark, ZIP},
      {"zip at 3500 ignored", 3500, kZipMark, kUnknownArchive},
      {"zip at 5000 ignored", 5000, kZipMark, kUnknownArchive},
      {"zip at 12700 ignored", 12700, kZipMark, kUnknownArchive},
      {"zip at 12701", 12701, kZipMark, ZIP},
      {"zip late", 13000, kZipMark, ZIP},
      {"zip at 20001 still tested", 20001, kZipMark, ZIP},
      {"zip at 20002 past the scan", 20002, kZipMark, kUnknownArchive},
      {"arj at 1000", 1000, "aRJsfX", ARJ},
      {"arj at 1023", 1023, "aRJsfX", ARJ},
      {"arj at 1024 ignored", 1024, "aRJsfX", kUnknownArchive},
      {"lzh at 99", 99, "'s SFX", LZH},
      {"lzh at 100 ignored", 100, "'s SFX", kUnknownArchive},
      {"sqz at 18001", 18001, kSqzMark, SQZ},
      {"sqz at 18000 ignored", 18000, kSqzMark, kUnknownArchive},
      {"sqz without its SFX", 19000, "SQZ1234SFY", kUnknownArchive},
  };
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.label);
    EXPECT_EQ(decide({m.label, "C:\\SETUP.EXE", program(size, {{m.offset, m.mark}}), kAll,
                      kUnknownArchive, big}),
              m.expected);
  }
}

TEST(ArchiveType, SelfExtractorScanCounterRunsAheadInChunks) {
  // DISK_BUFFER 4096: chunks begin at offsets 0, 4076, 8152, 12228, 16304
  // with the counter at 0, 4087, 8174, 12261, 16348.
  const std::size_t size = 25000;
  auto exe = [&](std::vector<std::pair<std::size_t, std::string>> marks) {
    return program(size, std::move(marks));
  };
  run_table({
      {"zip at 12695 counts 12728", "C:\\SFX.EXE", exe({{12695, kZipMark}}), kAll, ZIP},
      {"the same in one chunk", "C:\\SFX.EXE", exe({{12695, kZipMark}}), kAll, kUnknownArchive,
       32000},
      {"zip at 12667 counts 12700", "C:\\SFX.EXE", exe({{12667, kZipMark}}), kAll},
      {"zip at 12668 counts 12701", "C:\\SFX.EXE", exe({{12668, kZipMark}}), kAll, ZIP},
      // Across the end of the fourth chunk: seen whole in the fifth.
      {"zip across a chunk end", "C:\\SFX.EXE", exe({{16322, kZipMark}}), kAll, ZIP},
      {"zip at 19957 counts 20001", "C:\\SFX.EXE", exe({{19957, kZipMark}}), kAll, ZIP},
      {"zip at 19958 past the scan", "C:\\SFX.EXE", exe({{19958, kZipMark}}), kAll},
      // A mark without an archiver ends its chunk and advances the counter
      // only to its own position, so the next chunk counts from 100.
      {"unconfigured mark holds the counter back",
       "C:\\SFX.EXE",
       exe({{100, kZipMark}, {4576, "aRJsfX"}}),
       {"ARJ"},
       0},
      {"configured mark wins at once",
       "C:\\SFX.EXE",
       exe({{100, kZipMark}, {4576, "aRJsfX"}}),
       {"ARJ", "ZIP"},
       1},
  });
}

TEST(ArchiveType, WhichFilesAreScanned) {
  const std::string sfx = program(8000, {{2000, kZipMark}});
  run_table({
      {"upper-case EXE", "C:\\SFX.EXE", sfx, kAll, ZIP},
      {"extension beginning with EXE", "C:\\SFX.EXE1", sfx, kAll, ZIP},
      {"lower-case exe scanned too", "C:\\SFX.exe", sfx, kAll, ZIP},
      {"lower-case path of an exe", "C:\\srv\\cd1\\files\\tool.exe", sfx, kAll, ZIP},
      {"EX not scanned", "C:\\SFX.EX", sfx, kAll},
      {"no dot not scanned", "C:\\SFX", sfx, kAll},
      {"a dotted directory is no extension", "C:\\BBS.EXE\\SFX", sfx, kAll},
      {"a header match is not scanned", "C:\\SFX.EXE", padded("\x60\xEA", 8000), kAll, ARJ},
      // A header signature whose type has no archiver still leads to the scan.
      {"header without archiver, then scanned",
       "C:\\SFX.EXE",
       program(8000, {{0, "\x60\xEA"}, {2000, kZipMark}}),
       {"ZIP"},
       0},
      {"no mark, FE at the end is pak", "C:\\SFX.EXE", with_second_last(program(8000, {}), 0xFE),
       kAll, PAK},
      {"no mark, no FE", "C:\\SFX.EXE", program(8000, {}), kAll},
      // The scan skips the extension lookup, even for an EXE entry.
      {"no lookup after the scan", "C:\\SFX.EXE", program(8000, {}), {"EXE"}},
      {"lower-case exe skips the lookup too", "C:\\SFX.exe", program(8000, {}), {"EXE"}},
  });
}

TEST(ArchiveType, ShortFilesAndSmallBuffers) {
  run_table({
      {"empty file", "C:\\EMPTY.ZIP", "", kAll},
      {"four-byte zip", "C:\\X.ZIP", kZipMark, kAll, ZIP},
      {"three bytes of zip", "C:\\X.ZIP", "PK\x03", kAll},
      {"one byte 1A", "C:\\X.ARC", "\x1A", kAll},
      {"two bytes 1A 03", "C:\\X.ARC", "\x1A\x03", kAll},
      // Four bytes: the second-last byte (FE) is there, so the file is a PAK.
      {"four bytes with FE", "C:\\X", raw({0x1A, 0x03, 0xFE, 0x00}), kAll, PAK},
      // The name field is not all there: no zero count is made.
      {"short arc", "C:\\X.ARC",
       "\x1A\x03"
       "AB" +
           raw({0}) + "C",
       kAll},
      {"GIF8 and nothing more", "C:\\X.GIF", "GIF8", kAll},
      {"GIF87 cut", "C:\\X.GIF", "GIF87", kAll},
      {"six-byte gif", "C:\\X.GIF", "GIF89a", kAll, kGif89a},
      {"empty EXE", "C:\\X.EXE", "", kAll},
      {"tiny EXE", "C:\\X.EXE", "MZ", kAll},
      {"EXE shorter than a mark", "C:\\X.EXE", "MZ" + kZipMark, kAll},
      {"EXE mark ending the file", "C:\\X.EXE", "MZxxxx" + kZipMark + "abcdef", kAll, ZIP},
      // A buffer of 20 bytes or less scans its first chunk only.
      {"buffer 20, mark in reach", "C:\\X.EXE", program(8000, {{10, kZipMark}}), kAll, ZIP, 20},
      {"buffer 20, mark beyond", "C:\\X.EXE", program(8000, {{11, kZipMark}}), kAll,
       kUnknownArchive, 20},
      {"buffer 20, FE test still made", "C:\\X.EXE", with_second_last(program(8000, {}), 0xFE),
       kAll, PAK, 20},
      // 21 bytes move one byte a chunk while the counter moves 12.
      {"buffer 21 steps on", "C:\\X.EXE", program(8000, {{50, kZipMark}}), kAll, ZIP, 21},
      {"buffer 21 runs out of count", "C:\\X.EXE", program(8000, {{2000, kZipMark}}), kAll,
       kUnknownArchive, 21},
      {"buffer 5", "C:\\X.EXE", program(8000, {{2, kZipMark}}), kAll, kUnknownArchive, 5},
      {"no buffer", "C:\\X.EXE", program(8000, {{2, kZipMark}}), kAll, kUnknownArchive, 0},
  });
}

TEST(FindArchiver, ComparesAtMostThreeCharacters) {
  Config config = config_of({"ZIP", "ARJ", "ZI", "ZIP"});
  EXPECT_EQ(find_archiver(config, "ZIP"), 0);
  EXPECT_EQ(find_archiver(config, "ARJ"), 1);
  EXPECT_EQ(find_archiver(config, "ZI"), 2);
  EXPECT_EQ(find_archiver(config, "LZH"), kUnknownArchive);
  EXPECT_EQ(find_archiver(config, "zip"), kUnknownArchive);
  EXPECT_EQ(find_archiver(Config{}, "ZIP"), kUnknownArchive);
}

}  // namespace
}  // namespace trevask
