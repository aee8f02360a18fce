/*
 * Drives launcher::unzip_file end to end on archives from build_zip, checking both the error text
 * it returns and the tree it leaves behind, read through snapshot. The fixture writes every
 * archive to one scratch path and extracts into deep/out, a folder two levels down that does not
 * exist at first, so tests can see whether anything lands beside it. The cases cover names that
 * leave the destination, every compression method read, faults inside one entry, checksum
 * failures, permission bits under several umasks, and what already stands at an entry's path.
 * Tests that depend on permission bits or that might block run the extraction in a forked child.
 */
#include "src/archive/zip_extract.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "src/archive/archive_commands.h"
#include "tests/archive/test_support.h"
#include "tests/archive/zip_builder.h"

namespace {

using namespace archive_test;

// Every error text from unzip_file that these tests check begins with this prefix, followed by the
// reason.
constexpr char k_extract_failed[] = "Failed to extract files: ";

// Extraction is reached through the command, so the texts are the ones the page receives.
class ZipExtractTest : public ::testing::Test {
 protected:
  // The archive file is overwritten on each call, but the destination is left as it is, so tests
  // that loop clear it themselves.
  std::expected<void, std::string> unzip(const std::string& bytes) {
    write_file(archive_path(), bytes);
    return launcher::unzip_file(archive_path(), dest());
  }
  std::expected<void, std::string> unzip(const CraftedArchive& archive) { return unzip(build_zip(archive).bytes); }

  std::string archive_path() const { return scratch_ / "archive.zip"; }
  std::string dest() const { return scratch_ / "deep/out"; }
  std::string in_dest(const std::string& relative) const { return dest() + "/" + relative; }

  // Matches the form snapshot gives a regular file: mode is the octal permission text, and content
  // of 64 bytes or fewer appears as itself.
  static std::string file_facts(const std::string& mode, const std::string& content) {
    return "file " + mode + " " + content;
  }

  ScratchDir scratch_;
};

TEST_F(ZipExtractTest, RefusesNamesThatLeaveTheDestinationAndKeepsEarlierEntries) {
  // Each name leaves by a different route: parent steps, a leading slash or backslash, a drive
  // letter with or without a slash, parent steps written with backslashes, a UNC path, and a name
  // with a NUL inside, built with an explicit length of 6 so that the NUL and the rest are kept.
  const std::vector<std::string> names = {"../x.txt",  "/x.txt",          "\\x.txt",  "C:/x.txt",
                                          "c:x.txt",   "a/../../x.txt",   "a\\..\\..\\x.txt",
                                          "\\\\server\\share\\x.txt", std::string("x\0.txt", 6)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Removing deep rather than out lets the snapshot show anything written beside out.
    std::filesystem::remove_all(scratch_ / "deep");
    CraftedArchive archive;
    // first.txt comes before the bad name, so the test can see that extraction stops without
    // undoing earlier entries.
    archive.entries = {stored_entry("first.txt", "one"), stored_entry(name, "escaped")};
    auto result = unzip(archive);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), std::string(k_extract_failed) + "invalid Zip archive: Invalid file path");
    // Only the entry before the bad one exists, and nothing was written beside the destination.
    EXPECT_EQ(snapshot(scratch_.path() / "deep"),
              (TreeSnapshot{{"out", "dir"}, {"out/first.txt", file_facts("644", "one")}}));
  }
}

TEST_F(ZipExtractTest, PlacesNamesThatStayInsideAfterResolvingThem) {
  CraftedArchive archive;
  // A backslash counts as a separator, so dir\file.txt makes a folder, and ./ steps vanish; a name
  // ending in a backslash still becomes a file, while one ending in a slash becomes a folder.
  archive.entries = {stored_entry("a/../x.txt", "x"), stored_entry("./b/./c.txt", "c"),
                     stored_entry("dir\\file.txt", "f"), stored_entry("ends-in-backslash\\", "bs"),
                     stored_entry("empty-dir/", "")};
  ASSERT_TRUE(unzip(archive).has_value());
  // No "a" folder: the ".." is resolved in the name, as Windows resolves it in the path.
  EXPECT_EQ(snapshot(dest()), (TreeSnapshot{{"x.txt", file_facts("644", "x")},
                                            {"b", "dir"},
                                            {"b/c.txt", file_facts("644", "c")},
                                            {"dir", "dir"},
                                            {"dir/file.txt", file_facts("644", "f")},
                                            {"ends-in-backslash", file_facts("644", "bs")},
                                            {"empty-dir", "dir"}}));
}

std::string bzip2_of(const ScratchDir& scratch, const std::string& content) {
  // The helpers share one plain file in the scratch folder and rewrite it on each call; -c sends
  // the compressed stream to standard output.
  write_file(scratch / "plain", content);
  return shell_output("bzip2 -c " + shell_quoted(scratch / "plain"));
}

std::string zstd_of(const ScratchDir& scratch, const std::string& content) {
  write_file(scratch / "plain", content);
  return shell_output("zstd -q -c " + shell_quoted(scratch / "plain"));
}

std::string sample(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i * 7919 % 100003) + "\n";
  text.resize(size);
  return text;
}

CraftedEntry entry_with(const std::string& name, const std::string& plain, const std::string& stored,
                        std::uint16_t method) {
  // The CRC-32 comes from plain through stored_entry; stored and method are then replaced, so the
  // entry claims plain as its content whatever bytes are stored.
  CraftedEntry entry = stored_entry(name, plain);
  entry.stored = stored;
  entry.method = method;
  return entry;
}

TEST_F(ZipExtractTest, DecompressesEveryReadableMethodAcrossBufferBoundaries) {
  ASSERT_TRUE(has_tool("bzip2") && has_tool("zstd"));
  // Larger than the read window and the output buffer, so each stream is resumed many times.
  const std::string big = sample(3 * 1024 * 1024 + 17);
  const std::string small = sample(1000);
  CraftedArchive archive;
  archive.entries = {
      stored_entry("stored.txt", big),
      deflated_entry("deflate.txt", big),
      entry_with("bzip2.txt", big, bzip2_of(scratch_, big), 12),
      entry_with("zstd.txt", big, zstd_of(scratch_, big), 93),
      // Two frames back to back are one entry's data.
      entry_with("zstd-frames.txt", big + small, zstd_of(scratch_, big) + zstd_of(scratch_, small), 93),
      deflated_entry("empty.txt", ""),
  };
  ASSERT_TRUE(unzip(archive).has_value());
  EXPECT_EQ(same_bytes(read_file(in_dest("stored.txt")), big), "");
  EXPECT_EQ(same_bytes(read_file(in_dest("deflate.txt")), big), "");
  EXPECT_EQ(same_bytes(read_file(in_dest("bzip2.txt")), big), "");
  EXPECT_EQ(same_bytes(read_file(in_dest("zstd.txt")), big), "");
  EXPECT_EQ(same_bytes(read_file(in_dest("zstd-frames.txt")), big + small), "");
  // Even an empty deflated entry carries a short deflate stream, and it must still yield an
  // existing, empty file.
  EXPECT_TRUE(std::filesystem::is_regular_file(in_dest("empty.txt")));
  EXPECT_EQ(read_file(in_dest("empty.txt")), "");
}

// damage alters the middle entry before building and patch changes the built bytes; an empty patch
// is skipped.
struct EntryFault {
  std::string label;
  std::function<void(CraftedEntry&)> damage;
  std::function<void(BuiltArchive&)> patch;  // applied after building; may be empty
  std::string expected;
};

TEST_F(ZipExtractTest, StopsAtTheFirstFaultyEntryWithItsText) {
  ASSERT_TRUE(has_tool("bzip2"));
  const std::string content = sample(20000);
  const std::string bzip2 = bzip2_of(scratch_, content);
  const std::string deflated = raw_deflate(content);
  std::string corrupt_bzip2 = bzip2;
  // Flipping bits in bytes 100 to 199 leaves the stream's opening bytes intact, so the header is
  // accepted and the damage shows up in the data.
  for (std::size_t i = 100; i < 200; ++i) corrupt_bzip2[i] = static_cast<char>(corrupt_bzip2[i] ^ 0x55);

  // In the patches, a central header's +20 is the compressed size and +42 the local header's
  // offset, and writing 0 over a local header's first four bytes wipes its signature.
  const std::vector<EntryFault> cases = {
      {"encryption flag", [](CraftedEntry& e) { e.flags |= 1; }, {},
       "unsupported Zip archive: Password required to decrypt file"},
      {"AES method",
       [](CraftedEntry& e) {
         // A well-formed AES entry is still refused for its encryption, not as an unknown method.
         e.method = 99;
         e.central_extra = extra_field(0x9901, aes_data(2, "AE", 3, 8));
       },
       {}, "unsupported Zip archive: Password required to decrypt file"},
      {"encryption is refused before the local header is read", [](CraftedEntry& e) { e.flags |= 1; },
       [](BuiltArchive& b) { put32(b.bytes, b.local_headers[1], 0); },
       "unsupported Zip archive: Password required to decrypt file"},
      {"method 14", [](CraftedEntry& e) { e.method = 14; }, {},
       "unsupported Zip archive: Compression method not supported"},
      {"the method is refused before the name is judged",
       [](CraftedEntry& e) {
         e.method = 14;
         e.name = "../bad.bin";
       },
       {}, "unsupported Zip archive: Compression method not supported"},
      {"local header signature", [](CraftedEntry&) {}, [](BuiltArchive& b) { put32(b.bytes, b.local_headers[1], 0); },
       "invalid Zip archive: Invalid local file header"},
      {"corrupt deflate data",
       [](CraftedEntry& e) {
         e.method = 8;
         e.stored = "\x07\x01\x02\x03";  // a final block of the reserved type 3
       },
       {}, "corrupt deflate stream"},
      {"deflate data cut short",
       [&](CraftedEntry& e) {
         e.method = 8;
         // Half of the deflate stream ends before its final block, so the input runs out while
         // more output is still due.
         e.stored = deflated.substr(0, deflated.size() / 2);
       },
       {}, "decompression not finished but EOF reached"},
      {"corrupt bzip2 data",
       [&](CraftedEntry& e) {
         e.method = 12;
         e.stored = corrupt_bzip2;
       },
       {}, "bzip2: invalid data"},
      {"bzip2 data without its header",
       [&](CraftedEntry& e) {
         e.method = 12;
         // Deflate data does not begin with a bzip2 stream header.
         e.stored = deflated;
       },
       {}, "bzip2: bz2 header missing"},
      {"bzip2 data cut short",
       [&](CraftedEntry& e) {
         e.method = 12;
         // Dropping the last 20 bytes removes the end of the stream, so the input runs out first.
         e.stored = bzip2.substr(0, bzip2.size() - 20);
       },
       {}, "decompression not finished but EOF reached"},
      // libzstd names the fault itself; this is its name for data that is no zstd frame.
      {"zstd data without a frame",
       [&](CraftedEntry& e) {
         e.method = 93;
         e.stored = deflated;
       },
       {}, "Unknown frame descriptor"},
      {"data running past the end of the file", [](CraftedEntry&) {},
       [](BuiltArchive& b) { put32(b.bytes, b.central_headers[1] + 20, 0x7FFFFFFF); },
       "failed to fill whole buffer"},
      {"the local header is checked before the method", [](CraftedEntry& e) { e.method = 14; },
       [](BuiltArchive& b) { put32(b.bytes, b.local_headers[1], 0); },
       "invalid Zip archive: Invalid local file header"},
      {"local header offset past the end of the file", [](CraftedEntry&) {},
       [](BuiltArchive& b) { put32(b.bytes, b.central_headers[1] + 42, 0x7FFFFFFF); },
       "failed to fill whole buffer"},
      {"local header cut short by the end of the file", [](CraftedEntry&) {},
       [](BuiltArchive& b) {
         // The stated offset lies 10 bytes before the end of the file, too few for a 30-byte local
         // header.
         put32(b.bytes, b.central_headers[1] + 42, static_cast<std::uint32_t>(b.bytes.size() - 10));
       },
       "failed to fill whole buffer"},
  };
  for (const EntryFault& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(dest());
    CraftedArchive archive;
    // Each case builds its three entries afresh, so one case's damage never carries into the next.
    archive.entries = {stored_entry("before.txt", "b"), stored_entry("bad.bin", content),
                       stored_entry("after.txt", "a")};
    c.damage(archive.entries[1]);
    BuiltArchive built = build_zip(archive);
    // An empty std::function converts to false, so cases without a patch skip this step.
    if (c.patch) c.patch(built);
    auto result = unzip(built.bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), k_extract_failed + c.expected);
    // Nothing is rolled back and nothing after the fault is extracted.
    EXPECT_EQ(read_file(in_dest("before.txt")), "b");
    EXPECT_FALSE(std::filesystem::exists(in_dest("after.txt")));
  }
}

TEST_F(ZipExtractTest, AWrongChecksumFailsAfterTheWholeFileIsWritten) {
  const std::string content = sample(700 * 1024);
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflate" : "stored");
    CraftedArchive archive;
    archive.entries = {deflate ? deflated_entry("data.txt", content) : stored_entry("data.txt", content)};
    // Flipping the lowest bit gives a CRC that differs from the data's, while both headers still
    // agree with each other because both take the entry's value.
    archive.entries[0].crc32 ^= 1;
    auto result = unzip(archive);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), std::string(k_extract_failed) + "Invalid checksum");
    // The whole content is on disk and correct even though the call failed.
    EXPECT_EQ(same_bytes(read_file(in_dest("data.txt")), content), "");
  }
}

// The archive's bits pass through the umask like those of any file the process makes; the owner
// keeps write access; set-id and sticky bits and links never come out of an archive.
TEST_F(ZipExtractTest, KeepsPermissionBitsUnderTheUmaskAndNeverMakesLinks) {
  CraftedArchive archive;
  archive.entries = {stored_entry("setuid-tool", "#!/bin/sh\n"), stored_entry("private", "p"),
                     stored_entry("link", "target-file"), stored_entry("from-dos.txt", "d"),
                     stored_entry("read-only", "r"), stored_entry("read-execute", "x"),
                     stored_entry("shared", "s")};
  // 0104777 is a regular file with the set-uid bit and rwx for everyone.
  archive.entries[0].external_attributes = 0104777u << 16;
  archive.entries[1].external_attributes = 0100600u << 16;
  // 0120777 is a symbolic link's type; its data is the target's name, yet a regular file holding
  // that text is expected.
  archive.entries[2].external_attributes = 0120777u << 16;
  archive.entries[3].made_by = 0x0014;  // MS-DOS: its attributes carry no Unix mode
  archive.entries[3].external_attributes = 0100700u << 16;
  archive.entries[4].external_attributes = 0100444u << 16;
  // 0102555 has the set-gid bit and r-x for everyone.
  archive.entries[5].external_attributes = 0102555u << 16;
  archive.entries[6].external_attributes = 0100666u << 16;
  struct Case {
    mode_t umask;
    TreeSnapshot expected;
  };
  // Each expected mode is the entry's permission bits with owner write added, masked by the umask:
  // read-execute's 02555 keeps 0555, gains 0200 to become 0755, and stays 755 under 022; shared's
  // 0666 gives 644 under 022; the DOS entry behaves as 0666, giving 644, 600 and 664.
  const std::vector<Case> cases = {
      {022, {{"setuid-tool", file_facts("755", "#!/bin/sh\n")}, {"private", file_facts("600", "p")},
             {"link", file_facts("755", "target-file")}, {"from-dos.txt", file_facts("644", "d")},
             {"read-only", file_facts("644", "r")}, {"read-execute", file_facts("755", "x")},
             {"shared", file_facts("644", "s")}}},
      {077, {{"setuid-tool", file_facts("700", "#!/bin/sh\n")}, {"private", file_facts("600", "p")},
             {"link", file_facts("700", "target-file")}, {"from-dos.txt", file_facts("600", "d")},
             {"read-only", file_facts("600", "r")}, {"read-execute", file_facts("700", "x")},
             {"shared", file_facts("600", "s")}}},
      {002, {{"setuid-tool", file_facts("775", "#!/bin/sh\n")}, {"private", file_facts("600", "p")},
             {"link", file_facts("775", "target-file")}, {"from-dos.txt", file_facts("664", "d")},
             {"read-only", file_facts("644", "r")}, {"read-execute", file_facts("755", "x")},
             {"shared", file_facts("664", "s")}}},
  };
  // umask returns the previous mask, which is restored after the loop; 022 is set again right
  // after each extraction, so only unzip_file runs under the case's mask.
  const mode_t saved = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    std::filesystem::remove_all(dest());
    umask(c.umask);
    const auto result = unzip(archive);
    umask(022);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(snapshot(dest()), c.expected);
  }
  umask(saved);
}

TEST_F(ZipExtractTest, ReplacesNamedFilesAndLeavesTheRestAlone) {
  write_file(in_dest("kept.txt"), "not in the archive");
  write_file(in_dest("sub/replaced.txt"), "a much longer earlier content");
  CraftedArchive archive;
  archive.entries = {stored_entry("sub/replaced.txt", "new"), stored_entry("twice.txt", "first"),
                     deflated_entry("twice.txt", "second"), stored_entry("sub/", "")};
  ASSERT_TRUE(unzip(archive).has_value());
  EXPECT_EQ(read_file(in_dest("kept.txt")), "not in the archive");
  EXPECT_EQ(read_file(in_dest("sub/replaced.txt")), "new");
  EXPECT_EQ(read_file(in_dest("twice.txt")), "second");
}

TEST_F(ZipExtractTest, SomethingElseInTheWayFailsWithTheSystemText) {
  struct Case {
    std::string label;
    std::string in_the_way;  // "file" or "folder" at the entry's path
    CraftedEntry entry;
    std::string expected;
  };
  // The expected texts are the system's messages with their error numbers, for opening a folder as
  // a file and for making a folder where a file stands.
  const std::vector<Case> cases = {
      {"a folder where a file goes", "folder", stored_entry("thing", "x"), "Is a directory (os error 21)"},
      {"a file where a folder goes", "file", stored_entry("thing/", ""), "File exists (os error 17)"},
      {"a file where a parent folder goes", "file", stored_entry("thing/inner.txt", "x"),
       "File exists (os error 17)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(dest());
    if (c.in_the_way == "folder") {
      std::filesystem::create_directories(in_dest("thing"));
    } else {
      write_file(in_dest("thing"), "keep me");
    }
    CraftedArchive archive;
    archive.entries = {c.entry};
    auto result = unzip(archive);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), k_extract_failed + c.expected);
    if (c.in_the_way == "file") {
      EXPECT_EQ(read_file(in_dest("thing")), "keep me");
    }
  }
}

// Runs `body` in a child process that has given up root, where permission bits apply; returns
// what the body returned.
std::string as_unprivileged_user(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    std::string result = "could not drop root";
    // Supplementary groups are dropped first and the group before the user, since after setuid the
    // process can no longer change them; the ids given are those of the user the comments call
    // "nobody".
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) result = body();
    // Only the body's text crosses back through the pipe, and _exit ends the child without running
    // the test framework's exit handlers a second time.
    const ssize_t ignored = write(pipe_fds[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  // The parent closes its write end, so read sees end of file once the child has exited.
  close(pipe_fds[1]);
  std::string result;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

TEST_F(ZipExtractTest, AReadOnlyFileInTheWayFailsWithAccessDenied) {
  write_file(in_dest("locked.txt"), "original");
  // 0444 has no write bit, which root ignores; that is why the body runs as another user when euid
  // is 0.
  ASSERT_EQ(chmod(in_dest("locked.txt").c_str(), 0444), 0);
  CraftedArchive archive;
  archive.entries = {stored_entry("locked.txt", "replacement")};
  write_file(archive_path(), build_zip(archive).bytes);
  // Root ignores permission bits; the extraction then runs as "nobody" in a child process,
  // which must be able to reach the archive and the destination.
  for (const std::string& folder : {scratch_.path().string(), scratch_ / "deep", dest()}) {
    // 0755 lets the other user enter and read these folders.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  }
  auto attempt = [&]() -> std::string {
    auto result = launcher::unzip_file(archive_path(), dest());
    return result ? "success" : result.error();
  };
  // Without root, the permission bits already apply to the current user, so the extraction runs in
  // this process.
  const std::string outcome = geteuid() == 0 ? as_unprivileged_user(attempt) : attempt();
  EXPECT_EQ(outcome, std::string(k_extract_failed) + "Permission denied (os error 13)");
  EXPECT_EQ(read_file(in_dest("locked.txt")), "original");
}

TEST_F(ZipExtractTest, ReadOnlyEntriesCanBeExtractedAgainWithoutRoot) {
  CraftedArchive archive;
  archive.entries = {stored_entry("data/config.txt", "first"), stored_entry("data/config.txt", "second"),
                     stored_entry("tool", "#!/bin/sh\n")};
  // None of these modes has owner write; the expected snapshot shows 644 and 755, with owner write
  // added, which is what lets the second entry and the second run replace the files.
  archive.entries[0].external_attributes = 0100444u << 16;
  archive.entries[1].external_attributes = 0100444u << 16;
  archive.entries[2].external_attributes = 0100555u << 16;
  write_file(archive_path(), build_zip(archive).bytes);
  // Without root, permission bits apply; "nobody" must be able to make the destination.
  ASSERT_EQ(chmod(scratch_.path().c_str(), 0777), 0);
  // The second entry of the same name, then the whole archive again, replace what came before.
  auto twice = [&]() -> std::string {
    for (int run = 1; run <= 2; ++run) {
      auto result = launcher::unzip_file(archive_path(), dest());
      if (!result) return "run " + std::to_string(run) + ": " + result.error();
    }
    return "success";
  };
  // When root runs the suite, both runs happen as the other user, and the snapshot is taken
  // afterwards in the parent.
  EXPECT_EQ(geteuid() == 0 ? as_unprivileged_user(twice) : twice(), "success");
  EXPECT_EQ(snapshot(dest()), (TreeSnapshot{{"data", "dir"},
                                            {"data/config.txt", file_facts("644", "second")},
                                            {"tool", file_facts("755", "#!/bin/sh\n")}}));
}

TEST_F(ZipExtractTest, ReplacesLinksAtEntryPathsInsteadOfWritingThroughThem) {
  const std::string victim = scratch_ / "deep/victim.txt";
  write_file(victim, "victim");
  std::filesystem::create_directories(dest());
  // game.dat is a link to a file outside the destination, so writing through it would change
  // victim.txt.
  std::filesystem::create_symlink("../victim.txt", in_dest("game.dat"));
  // A dangling link would otherwise create its target outside the destination.
  std::filesystem::create_symlink("../created-outside.txt", in_dest("new.dat"));
  CraftedArchive archive;
  archive.entries = {stored_entry("game.dat", "game"), deflated_entry("new.dat", "new")};
  ASSERT_TRUE(unzip(archive).has_value());
  EXPECT_EQ(read_file(victim), "victim");
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "deep/created-outside.txt"));
  // Both paths end up as regular files, so the links were replaced, not followed.
  EXPECT_EQ(snapshot(dest()), (TreeSnapshot{{"game.dat", file_facts("644", "game")},
                                            {"new.dat", file_facts("644", "new")}}));
}

// Runs unzip_file in a child process and waits for its answer, for at most `limit`: an
// extraction that blocks (on a FIFO, say) is reported as such instead of hanging the suite.
std::string unzip_in_child(const std::string& archive, const std::string& destination, int limit_ms) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    // The child runs the extraction itself, so an open that blocks stalls only the child.
    auto result = launcher::unzip_file(archive, destination);
    const std::string text = result ? "success" : result.error();
    const ssize_t ignored = write(pipe_fds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string result;
  pollfd ready{pipe_fds[0], POLLIN, 0};
  // poll waits up to limit_ms for each chunk; a timeout returns 0 and ends the loop, and a closed
  // pipe makes read return 0.
  while (poll(&ready, 1, limit_ms) == 1) {
    char buffer[512];
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  // An empty answer means the child wrote nothing in time, so it is killed and reported as
  // blocked; waitpid then reaps it in every case.
  if (result.empty()) {
    kill(child, SIGKILL);
    result = "blocked";
  }
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

// What stands at an entry's path and is neither a file nor a folder is replaced by the entry's
// regular file, never opened: opening a FIFO waits for a reader, a device acts on hardware.
TEST_F(ZipExtractTest, FifosSocketsAndDevicesInTheWayAreReplacedWithoutBlocking) {
  struct Case {
    std::string label;
    std::function<bool(const std::string&)> make;  // puts the thing at the path; false: cannot here
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }},
      {"a socket",
       [](const std::string& path) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The zeroed address supplies the terminating NUL, so a path that fills sun_path or is
         // longer cannot be bound and is refused here.
         if (path.size() >= sizeof address.sun_path) return false;
         std::copy(path.begin(), path.end(), address.sun_path);
         // Binding creates the socket file at the path, and the file stays after the descriptor is
         // closed.
         const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(fd);
         return bound;
       }},
      {"a character device like /dev/null",
       [](const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"a link to a FIFO outside",
       [this](const std::string& path) {
         // The FIFO lies outside the destination, and the entry's path holds a link to it; the
         // check below makes sure the FIFO itself survives.
         return mkfifo((scratch_ / "outside-fifo").c_str(), 0666) == 0 &&
                symlink((scratch_ / "outside-fifo").c_str(), path.c_str()) == 0;
       }},
  };
  CraftedArchive archive;
  archive.entries = {stored_entry("before.txt", "b"), deflated_entry("game.dat", "the game")};
  write_file(archive_path(), build_zip(archive).bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(scratch_ / "deep");
    std::filesystem::remove(scratch_ / "outside-fifo");
    std::filesystem::create_directories(dest());
    if (!c.make(in_dest("game.dat"))) {
      // Making a device needs root; the other rows still run.
      ASSERT_NE(geteuid(), 0u) << "could not make " << c.label;
      continue;
    }
    // 30000 ms bounds the wait: an extraction that opened the FIFO would wait for a reader that
    // never comes and would be reported as blocked.
    EXPECT_EQ(unzip_in_child(archive_path(), dest(), 30000), "success");
    EXPECT_EQ(snapshot(dest()), (TreeSnapshot{{"before.txt", file_facts("644", "b")},
                                              {"game.dat", file_facts("644", "the game")}}));
    if (c.label == "a link to a FIFO outside") {
      struct stat info {};
      // lstat shows that the outside FIFO is still a FIFO, not a file written through the link.
      ASSERT_EQ(lstat((scratch_ / "outside-fifo").c_str(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
  }
}

TEST_F(ZipExtractTest, RefusesLinkedFoldersBelowTheDestination) {
  struct Case {
    std::string label;
    std::string link;  // relative to the destination, pointing outside it
    std::string entry;
  };
  const std::vector<Case> cases = {
      {"a file in a linked folder", "data", "data/game.dat"},
      {"a file deeper below a linked folder", "data", "data/levels/one.dat"},
      {"a folder entry naming a linked folder", "data", "data/"},
      {"a linked folder further down", "sub/data", "sub/data/game.dat"},
  };
  const std::string elsewhere = scratch_ / "elsewhere";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(scratch_ / "deep");
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(std::filesystem::path(in_dest(c.link)).parent_path());
    std::filesystem::create_directory_symlink(elsewhere, in_dest(c.link));
    CraftedArchive archive;
    // A name ending in '/' is a folder entry and gets no content.
    archive.entries = {stored_entry("before.txt", "b"),
                       stored_entry(c.entry, c.entry.ends_with('/') ? "" : "escaped")};
    auto result = unzip(archive);
    ASSERT_FALSE(result.has_value());
    // The expected text is the system's message for too many link levels; elsewhere staying empty
    // and the link remaining show that nothing went through it.
    EXPECT_EQ(result.error(), std::string(k_extract_failed) + "Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(std::filesystem::is_symlink(in_dest(c.link)));
    EXPECT_EQ(read_file(in_dest("before.txt")), "b");
  }
}

TEST_F(ZipExtractTest, FollowsLinksAtAndAboveTheDestination) {
  std::filesystem::create_directories(scratch_ / "real/direct");
  // The destination lies under a link ...
  std::filesystem::create_directory_symlink(scratch_ / "real", scratch_ / "deep");
  CraftedArchive archive;
  archive.entries = {stored_entry("a/b.txt", "b"), stored_entry("top.txt", "t")};
  ASSERT_TRUE(unzip(archive).has_value());
  // ... or is one.
  std::filesystem::create_directory_symlink(scratch_ / "real/direct", scratch_ / "direct");
  // direct is itself a link to real/direct, and the snapshot of real shows that the entries landed
  // through both links.
  ASSERT_TRUE(launcher::unzip_file(archive_path(), scratch_ / "direct").has_value());
  EXPECT_EQ(snapshot(scratch_.path() / "real"), (TreeSnapshot{{"out", "dir"},
                                                              {"out/a", "dir"},
                                                              {"out/a/b.txt", file_facts("644", "b")},
                                                              {"out/top.txt", file_facts("644", "t")},
                                                              {"direct", "dir"},
                                                              {"direct/a", "dir"},
                                                              {"direct/a/b.txt", file_facts("644", "b")},
                                                              {"direct/top.txt", file_facts("644", "t")}}));

  // A file entry resolving to the destination itself names a folder, and the link stays.
  archive.entries = {stored_entry("a/..", "x")};
  write_file(archive_path(), build_zip(archive).bytes);
  auto result = launcher::unzip_file(archive_path(), scratch_ / "direct");
  ASSERT_FALSE(result.has_value());
  // a/.. resolves to direct itself, which is a folder once the link is followed, so writing a file
  // there gives the folder error.
  EXPECT_EQ(result.error(), std::string(k_extract_failed) + "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_symlink(scratch_ / "direct"));
}

TEST_F(ZipExtractTest, CreatesAMissingDestinationOnlyWhenEntriesNeedIt) {
  // An archive with no entries succeeds and leaves the destination uncreated.
  ASSERT_TRUE(unzip(CraftedArchive{}).has_value());
  EXPECT_FALSE(std::filesystem::exists(dest()));

  CraftedArchive archive;
  // A single nested entry creates out and both folder levels below it.
  archive.entries = {stored_entry("a/b/c.txt", "c")};
  ASSERT_TRUE(unzip(archive).has_value());
  EXPECT_EQ(read_file(in_dest("a/b/c.txt")), "c");
}

}  // namespace
