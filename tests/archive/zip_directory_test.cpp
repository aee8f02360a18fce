/*
 * Tests read_zip_directory in two ways. Archives made by zip, 7z and Python's zipfile are
 * described entry by entry and compared with Python's own reading of the same file. Archives from
 * build_zip, some of them patched afterwards, probe the end-record search, data placed in front,
 * nested archives and a table of broken directories, each checked against its exact error text.
 * Every case goes through read_path, which opens the file as an InputFile, wraps it as an
 * ArchiveSource and reads the directory, passing the first error on unchanged.
 */
#include "src/archive/zip_directory.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "src/archive/file_io.h"
#include "tests/archive/test_support.h"
#include "tests/archive/zip_builder.h"

namespace {

using namespace archive_test;
using launcher::archive::ArchiveSource;
using launcher::archive::InputFile;
using launcher::archive::read_zip_directory;
using launcher::archive::ZipEntry;

class ZipDirectoryTest : public ::testing::Test {
 protected:
  // Each call overwrites the same archive.zip in the fixture's scratch folder, so cases inside a
  // loop need no cleanup between them.
  std::expected<std::vector<ZipEntry>, std::string> read_bytes(const std::string& bytes) {
    const std::string path = scratch_ / "archive.zip";
    write_file(path, bytes);
    return read_path(path);
  }

  // Opening the file and wrapping it can each fail on their own; their error texts are returned as
  // the result's error, so tests compare one string in every case.
  static std::expected<std::vector<ZipEntry>, std::string> read_path(const std::string& path) {
    auto file = InputFile::open(path);
    if (!file) return std::unexpected(file.error());
    auto source = ArchiveSource::open(std::move(*file));
    if (!source) return std::unexpected(source.error());
    return read_zip_directory(*source);
  }

  // One line per entry, as this reader sees it and as Python's zipfile sees it.
  static std::string describe(const std::vector<ZipEntry>& entries) {
    std::ostringstream out;
    for (const ZipEntry& e : entries) {
      // The fields and separators follow the Python script's format, so the two descriptions
      // compare as whole strings, one line per entry.
      out << e.name << "|" << e.method << "|" << e.crc32 << "|" << e.compressed_size << "|" << e.header_offset
          << "|" << e.flags << "\n";
    }
    return out.str();
  }

  static std::string python_describe(const std::string& path) {
    // The script is a single double-quoted sh argument whose lines are separated by real newlines;
    // the quoted archive path follows it as sys.argv[1], and each line is encoded before it goes
    // to the binary output.
    return shell_output(
        "python3 -c \"import sys, zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "  sys.stdout.buffer.write(('%s|%d|%d|%d|%d|%d\\n' % (i.filename, i.compress_type, i.CRC, "
        "i.compress_size, i.header_offset, i.flag_bits)).encode())\" " +
        shell_quoted(path));
  }

  ScratchDir scratch_;
};

TEST_F(ZipDirectoryTest, AgreesWithPythonOnArchivesMadeByTools) {
  // All three tools must be on PATH; the test fails rather than skips when one is missing.
  ASSERT_TRUE(has_tool("zip") && has_tool("7z") && has_tool("python3"));
  const std::string tree = scratch_ / "tree";
  write_file(tree + "/a.txt", std::string(5000, 'a'));
  write_file(tree + "/sub/b.bin", "bee");
  // An empty file and two levels of folders give the tool-made archives entries with no data.
  write_file(tree + "/sub/deeper/c.txt", "");
  const std::string t = shell_quoted(tree);
  const std::string out = scratch_.path().string();
  struct Maker {
    std::string label;
    std::string command;
  };
  const std::vector<Maker> makers = {
      {"info-zip deflate", "cd " + t + " && zip -q -r " + out + "/made.zip ."},
      {"info-zip forced zip64", "cd " + t + " && zip -q -r -fz " + out + "/made.zip ."},
      {"info-zip with data in front",
       "cd " + t + " && zip -q -r " + out + "/plain.zip . && (head -c 777 /dev/urandom; cat " + out +
           "/plain.zip) > " + out + "/made.zip"},
      {"7z bzip2", "cd " + t + " && 7z a -tzip -mm=BZip2 " + out + "/made.zip . >/dev/null"},
      {"python utf-8 names",
       "python3 -c \"import zipfile\nwith zipfile.ZipFile('" + out +
           "/made.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
           "  z.writestr('caf\\u00e9/\\u00fcber.txt', 'x' * 100)\n  z.writestr('dir/', '')\""},
      {"python zip64 with a comment",
       "python3 -c \"import zipfile\nwith zipfile.ZipFile('" + out +
           "/made.zip', 'w', zipfile.ZIP_STORED) as z:\n"
           "  z.comment = b'PK hello'\n"
           "  [z.writestr('f%d' % i, 'y') for i in range(3)]\n"
           "  z.open('big', 'w', force_zip64=True).write(b'z' * 10)\""},
  };
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.label);
    // The previous maker's archive is removed first, because zip adds to an existing archive
    // instead of replacing it.
    std::filesystem::remove(out + "/made.zip");
    ASSERT_EQ(run_shell(maker.command), 0) << maker.command;
    auto entries = read_path(out + "/made.zip");
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_FALSE(entries->empty());
    EXPECT_EQ(describe(*entries), python_describe(out + "/made.zip"));
  }
}

TEST_F(ZipDirectoryTest, FindsTheEndRecordBehindTheLongestComment) {
  CraftedArchive archive;
  archive.entries.push_back(stored_entry("a.txt", "abc"));
  // The longest comment puts the record at the farthest place the search must still reach.
  archive.comment = std::string(65535, 'c');
  // The comment length holds 65535, its largest value, so the end record begins 22 + 65535 = 65557
  // bytes before the end of the file.
  auto entries = read_bytes(build_zip(archive).bytes);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "a.txt");
}

TEST_F(ZipDirectoryTest, TakesTheLastEndRecordWhenAStoredArchiveHoldsAnother) {
  CraftedArchive inner;
  inner.entries.push_back(stored_entry("inner.txt", "inside"));
  CraftedArchive outer;
  // The nested archive is stored unchanged, so its own end record lies inside the outer archive's
  // data, earlier in the file than the outer end record; only the last one describes two entries.
  outer.entries.push_back(stored_entry("nested.zip", build_zip(inner).bytes));
  outer.entries.push_back(stored_entry("outer.txt", "outside"));
  auto entries = read_bytes(build_zip(outer).bytes);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "nested.zip");
  EXPECT_EQ((*entries)[1].name, "outer.txt");
}

TEST_F(ZipDirectoryTest, DataInFrontShiftsEveryOffsetAlsoWithZip64Records) {
  for (const bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip64" : "classic");
    CraftedArchive archive;
    // The records state their offsets without these 1000 bytes; in the ZIP64 pass the second
    // entry's offset and size also come from its ZIP64 field, so every path that reads an offset
    // must add the shift.
    archive.prefix = std::string(1000, 'p');
    archive.zip64_end = zip64;
    archive.entries.push_back(stored_entry("one", "1"));
    archive.entries.push_back(stored_entry("two", "22"));
    archive.entries.back().zip64_fields = zip64;
    const BuiltArchive built = build_zip(archive);
    auto entries = read_bytes(built.bytes);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    // local_headers already include the prefix, so equality shows that the reader added the 1000
    // bytes to the stated offsets.
    EXPECT_EQ((*entries)[0].header_offset, built.local_headers[0]);
    EXPECT_EQ((*entries)[1].header_offset, built.local_headers[1]);
    // In the ZIP64 pass this size comes from the extra field, not from the 0xFFFFFFFF in the
    // header.
    EXPECT_EQ((*entries)[1].compressed_size, 2u);
  }
}

// make is called inside the loop after the case's trace label is set, so a failure while building
// is reported under that label.
struct FaultCase {
  std::string label;
  std::function<std::string()> make;
  std::string expected;
};

CraftedArchive one_entry() {
  CraftedArchive archive;
  archive.entries.push_back(stored_entry("a.txt", "abc"));
  return archive;
}

// Only the central header gets the extra field and the method; the local header keeps method 0 and
// no extra field.
std::string with_central_extra(const std::string& extra, std::uint16_t method = 0) {
  CraftedArchive archive = one_entry();
  archive.entries[0].central_extra = extra;
  archive.entries[0].method = method;
  return build_zip(archive).bytes;
}

// The archive is taken by value and built fresh, so a lambda that names zip64 can run without
// changing it.
std::string patched(CraftedArchive archive, const std::function<void(BuiltArchive&)>& patch) {
  BuiltArchive built = build_zip(archive);
  patch(built);
  return built.bytes;
}

TEST_F(ZipDirectoryTest, RefusesBrokenDirectoriesWithTheirReasons) {
  // zip64 is copied into each lambda that names it, so every such case patches a fresh build of
  // one entry with a ZIP64 end record and locator.
  CraftedArchive zip64 = one_entry();
  zip64.zip64_end = true;
  // Offsets used by the patches: in the end record, +4 is its disk number, +8 and +10 the entry
  // counts and +16 the directory offset; in the ZIP64 end record, +48 is the directory offset; in
  // the locator, +8 is the record's offset and +16 the disk count; in a central header, +24 is the
  // uncompressed size and +28 the name length.
  const std::vector<FaultCase> cases = {
      {"shorter than an end record", [] { return std::string(21, 'x'); }, "invalid Zip archive: Invalid zip header"},
      {"no end record", [] { return std::string(4000, 'x'); },
       "invalid Zip archive: Could not find central directory end"},
      // Nothing after a real end record can be longer than the longest comment.
      {"end record too far from the end",
       [] {
         CraftedArchive a = one_entry();
         // 65536 trailer bytes are one more than any comment can hold, so the real end record lies
         // one byte beyond the farthest place searched.
         a.trailer = std::string(65536, 't');
         return build_zip(a).bytes;
       },
       "invalid Zip archive: Could not find central directory end"},
      {"directory header signature",
       [] { return patched(one_entry(), [](BuiltArchive& b) { put32(b.bytes, b.central_headers[0], 0x12345678); }); },
       "invalid Zip archive: Invalid Central Directory header"},
      {"directory beyond the end record",
       [] { return patched(one_entry(), [](BuiltArchive& b) { put32(b.bytes, b.end + 16, 0x7FFFFFFF); }); },
       "invalid Zip archive: Invalid central directory size or offset"},
      {"ZIP64 directory beyond its end record",
       [zip64] { return patched(zip64, [](BuiltArchive& b) { put64(b.bytes, b.zip64_end + 48, 1u << 30); }); },
       "invalid Zip archive: Invalid central directory size or offset"},
      {"ZIP64 end record missing",
       [zip64] { return patched(zip64, [](BuiltArchive& b) { put32(b.bytes, b.zip64_end, 0); }); },
       "invalid Zip archive: Could not find ZIP64 central directory end"},
      {"ZIP64 locator with no room for the record",
       [] {
         // A 20-byte locator naming offset 0 and one disk, then an end record made of its
         // signature and 18 zero bytes: 42 bytes in all, while a ZIP64 end record needs 56 bytes
         // in front of its locator.
         return le32(0x07064b50) + le32(0) + le64(0) + le32(1) + le32(0x06054b50) + std::string(18, '\0');
       },
       "invalid Zip archive: File cannot contain ZIP64 central directory end"},
      // Data in front moves the record only later than stated; here even that place is too late.
      {"ZIP64 locator naming a place past the last one the record fits",
       [zip64] {
         // The locator sits 56 bytes after the real record, so a record starting one byte later
         // than the real one would run into the locator.
         return patched(zip64, [](BuiltArchive& b) { put64(b.bytes, b.zip64_locator + 8, b.zip64_end + 1); });
       },
       "invalid Zip archive: File cannot contain ZIP64 central directory end"},
      {"second disk",
       [] { return patched(one_entry(), [](BuiltArchive& b) { put16(b.bytes, b.end + 4, 1); }); },
       "unsupported Zip archive: Support for multi-disk files is not implemented"},
      {"entries on other disks",
       [] { return patched(one_entry(), [](BuiltArchive& b) { put16(b.bytes, b.end + 8, 0); }); },
       "unsupported Zip archive: Support for multi-disk files is not implemented"},
      {"ZIP64 locator counting two disks",
       [zip64] { return patched(zip64, [](BuiltArchive& b) { put32(b.bytes, b.zip64_locator + 16, 2); }); },
       "unsupported Zip archive: Support for multi-disk files is not implemented"},
      {"fewer entries than stated",
       [] {
         return patched(one_entry(), [](BuiltArchive& b) {
           // Both counts claim two entries where the directory holds one.
           put16(b.bytes, b.end + 8, 2);
           put16(b.bytes, b.end + 10, 2);
         });
       },
       "failed to fill whole buffer"},
      {"name running past the directory",
       [] { return patched(one_entry(), [](BuiltArchive& b) { put16(b.bytes, b.central_headers[0] + 28, 60000); }); },
       "failed to fill whole buffer"},
      {"AES method without its field", [] { return with_central_extra("", 99); },
       "invalid Zip archive: AES encryption without AES extra data field"},
      {"AES vendor version 3", [] { return with_central_extra(extra_field(0x9901, aes_data(3, "AE", 3, 8)), 99); },
       "invalid Zip archive: Invalid AES vendor version"},
      {"AES vendor", [] { return with_central_extra(extra_field(0x9901, aes_data(2, "XY", 3, 8)), 99); },
       "invalid Zip archive: Invalid AES vendor"},
      {"AES strength 0", [] { return with_central_extra(extra_field(0x9901, aes_data(1, "AE", 0, 8)), 99); },
       "invalid Zip archive: Invalid AES encryption strength"},
      {"AES strength 4", [] { return with_central_extra(extra_field(0x9901, aes_data(1, "AE", 4, 8)), 99); },
       "invalid Zip archive: Invalid AES encryption strength"},
      {"AES field of 8 bytes",
       [] { return with_central_extra(extra_field(0x9901, aes_data(2, "AE", 3, 8) + "x"), 99); },
       "invalid Zip archive: AES extra data field has an unsupported length"},
      // Shifted by the byte in front, the largest offset no longer fits in 64 bits.
      {"header offset overflowing when shifted",
       [] {
         CraftedArchive a = one_entry();
         a.prefix = "x";
         a.entries[0].zip64_fields = true;
         // The stated offset is 2^64 - 1, so adding the single prefix byte wraps past the 64-bit
         // range.
         a.entries[0].zip64_offset_override = ~std::uint64_t{0};
         return build_zip(a).bytes;
       },
       "invalid Zip archive: Archive header is too large"},
      // A full 32-bit uncompressed size asks for a third value that the field does not hold.
      {"ZIP64 field shorter than the values it must carry",
       [] {
         CraftedArchive a = one_entry();
         a.entries[0].zip64_fields = true;
         // An uncompressed size of 0xFFFFFFFF at +24 asks the ZIP64 field for three 8-byte values,
         // 24 bytes, but build_zip wrote only the compressed size and the offset, 16 bytes.
         return patched(a, [](BuiltArchive& b) { put32(b.bytes, b.central_headers[0] + 24, 0xFFFFFFFF); });
       },
       "failed to fill whole buffer"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto entries = read_bytes(c.make());
    // ASSERT_FALSE ends the whole test at the first case that unexpectedly succeeds, before
    // error() is read from a value.
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error(), c.expected);
  }
}

TEST_F(ZipDirectoryTest, AcceptsWellFormedAesEntriesAsEncrypted) {
  // Version 2, vendor AE, strength 3 and inner method 8 in 7 bytes is the form whose parts the
  // refused AES cases each vary.
  auto entries = read_bytes(with_central_extra(extra_field(0x9901, aes_data(2, "AE", 3, 8)), 99));
  ASSERT_TRUE(entries.has_value()) << entries.error();
  // The entry's flags are 0 here, so encrypted() has to come from the AES method and its field.
  EXPECT_TRUE((*entries)[0].encrypted());
}

}  // namespace
