/*
 * Exercises the archive commands against real files in a scratch folder. unzip_file is compared
 * with the system unzip tool on archives made by several tools. unzip_file, hash_zip_file and
 * delete_file are each held to exact error text for missing files, folders, bad archives and paths
 * carrying a NUL. Each command returns an expected value whose error side is a message, and
 * EXPECT_ERROR_TEXT asserts failure and compares that message. Several tests need zip, unzip, 7z,
 * python3 and sha256sum installed and fail rather than skip without them.
 */
#include "src/archive/archive_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/archive/test_support.h"

namespace {

using namespace archive_test;

// The do/while makes the macro one statement, so it is safe after an unbraced if. The ASSERT
// leaves the test before error() could be read from a result that succeeded.
#define EXPECT_ERROR_TEXT(call, text)                    \
  do {                                                   \
    auto result_ = (call);                               \
    ASSERT_FALSE(result_.has_value()) << "succeeded";    \
    EXPECT_EQ(result_.error(), (text));                  \
  } while (0)

// Builds exactly size bytes of varied but repeatable numbered lines. The loop may overshoot by
// part of a line, and resize trims it back.
std::string sample(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "entry " + std::to_string(i * 104729 % 1299709) + "\n";
  text.resize(size);
  return text;
}

class UnzipFileTest : public ::testing::Test {
 protected:
  // The tree every tool archives: nested folders, an empty folder, an empty file, names with
  // spaces, several permission sets, a file larger than any buffer and one that will not
  // compress.
  void SetUp() override {
    tree_ = scratch_ / "tree";
    write_file(tree_ + "/readme.txt", "hello\n");
    write_file(tree_ + "/bin/run tool.sh", "#!/bin/sh\necho run\n");
    // Just over 3 MiB, with 11 extra bytes, so the size lands on no round buffer boundary.
    write_file(tree_ + "/data/levels/level 1.dat", sample(3 * 1024 * 1024 + 11));
    // Random bytes do not shrink, so archivers may keep this entry stored even inside a compressed
    // archive.
    write_file(tree_ + "/data/noise.bin", shell_output("head -c 1100000 /dev/urandom"));
    write_file(tree_ + "/data/empty.txt", "");
    write_file(tree_ + "/secret.cfg", "key=value\n");
    std::filesystem::create_directories(tree_ + "/saves/empty folder");
    // Modes are set after writing so that extraction must carry an executable mode and a private
    // mode, which the snapshot comparison checks.
    chmod((tree_ + "/bin/run tool.sh").c_str(), 0755);
    chmod((tree_ + "/secret.cfg").c_str(), 0600);
  }

  ScratchDir scratch_;
  std::string tree_;
};

TEST_F(UnzipFileTest, ExtractsArchivesOfEveryToolAsInfoZipUnzipDoes) {
  for (const char* tool : {"zip", "unzip", "7z", "python3"}) ASSERT_TRUE(has_tool(tool)) << tool;
  const std::string made = scratch_ / "made.zip";
  const std::string in_tree = "cd " + shell_quoted(tree_) + " && ";
  const std::string python_zip =
      "python3 -c \"import os, sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  for root, dirs, files in sorted(os.walk('.')):\n"
      "    for name in sorted(dirs + files):\n"
      "      z.write(os.path.join(root, name))\n"
      "  z.writestr('unicode/\\u00fcber \\u00e9t\\u00e9.txt', 'utf-8 name')\" " + shell_quoted(made);
  struct Maker {
    std::string label;
    std::string command;
  };
  const std::vector<Maker> makers = {
      {"info-zip deflate", in_tree + "zip -q -r " + shell_quoted(made) + " ."},
      {"info-zip stored", in_tree + "zip -q -r -0 " + shell_quoted(made) + " ."},
      {"info-zip bzip2", in_tree + "zip -q -r -Z bzip2 " + shell_quoted(made) + " ."},
      {"info-zip zip64", in_tree + "zip -q -r -fz " + shell_quoted(made) + " ."},
      {"info-zip streamed, with data descriptors", in_tree + "zip -q -r - . > " + shell_quoted(made)},
      {"info-zip with a comment", in_tree + "zip -q -r " + shell_quoted(made) + " . && echo note | zip -q -z " + shell_quoted(made)},
      {"data in front", in_tree + "zip -q -r ../plain.zip . && (head -c 5000 /dev/urandom; cat ../plain.zip) > " +
                            shell_quoted(made)},
      {"python zipfile", in_tree + python_zip},
      {"7z deflate", in_tree + "7z a -tzip " + shell_quoted(made) + " . >/dev/null"},
      {"7z bzip2", in_tree + "7z a -tzip -mm=BZip2 " + shell_quoted(made) + " . >/dev/null"},
  };
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.label);
    // Every maker reuses the same paths, so the old archive and both output folders are cleared
    // first. zip would otherwise add to the existing made.zip.
    std::filesystem::remove(made);
    std::filesystem::remove_all(scratch_ / "ours");
    std::filesystem::remove_all(scratch_ / "theirs");
    ASSERT_EQ(run_shell(maker.command), 0) << maker.command;

    auto result = launcher::unzip_file(made, scratch_ / "ours");
    ASSERT_TRUE(result.has_value()) << result.error();
    // Exit status 1 is Info-ZIP's warning, given for data in front of the archive.
    const int status = run_shell("unzip -o -q " + shell_quoted(made) + " -d " + shell_quoted(scratch_ / "theirs") + " 2>/dev/null");
    ASSERT_TRUE(status == 0 || status == 1) << status;

    const TreeSnapshot ours = snapshot(scratch_.path() / "ours");
    // Both extractions must agree entry for entry.
    EXPECT_EQ(ours, snapshot(scratch_.path() / "theirs"));
    // A file's snapshot value reads "file 644 " plus a fingerprint of its bytes, so kind, mode and
    // content are all compared. Checking against the source file as well proves the content right,
    // not just the same for both tools.
    EXPECT_EQ(ours.at("data/levels/level 1.dat"), "file 644 " + fingerprint(read_file(tree_ + "/data/levels/level 1.dat")));
    // An empty folder has no file to imply it, so it must be created explicitly.
    EXPECT_EQ(ours.count("saves/empty folder"), 1u);
  }
}

TEST_F(UnzipFileTest, ReportsTheStepThatFailed) {
  write_file(scratch_ / "text.txt", sample(5000));
  // 21 bytes is one short of the smallest ZIP end-of-central-directory record, so it fails the
  // same way as an empty file.
  write_file(scratch_ / "short.zip", std::string(21, 'P'));
  write_file(scratch_ / "empty.zip", "");
  struct Case {
    std::string label;
    std::string zip_path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing archive", scratch_ / "missing.zip", "Failed to open zip file: No such file or directory (os error 2)"},
      {"folder", scratch_.path().string(), "Failed to open zip file: Is a directory (os error 21)"},
      {"not an archive", scratch_ / "text.txt",
       "Failed to read zip archive: invalid Zip archive: Could not find central directory end"},
      {"21 bytes", scratch_ / "short.zip", "Failed to read zip archive: invalid Zip archive: Invalid zip header"},
      {"empty file", scratch_ / "empty.zip", "Failed to read zip archive: invalid Zip archive: Invalid zip header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_ERROR_TEXT(launcher::unzip_file(c.zip_path, scratch_ / "out"), c.expected);
    // No case leaves an output folder behind, even when failing at open or read.
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "out"));
  }
}

TEST_F(UnzipFileTest, LeavesTheArchiveInPlace) {
  const std::string made = scratch_ / "made.zip";
  ASSERT_EQ(run_shell("cd " + shell_quoted(tree_) + " && zip -q -r " + shell_quoted(made) + " ."), 0);
  const std::string before = read_file(made);
  ASSERT_TRUE(launcher::unzip_file(made, scratch_ / "out").has_value());
  // same_bytes returns an empty string when the inputs match, so extraction must not touch the
  // archive's bytes.
  EXPECT_EQ(same_bytes(read_file(made), before), "");
}

// The system would read each path only up to the NUL, which names a real file here.
const std::string k_after_nul("\0junk", 5);
// Expected system text for a path holding a NUL, which these commands refuse outright.
constexpr char k_invalid_argument[] = "Invalid argument (os error 22)";

TEST_F(UnzipFileTest, RefusesPathsHoldingNul) {
  const std::string made = scratch_ / "made.zip";
  ASSERT_EQ(run_shell("cd " + shell_quoted(tree_) + " && zip -q -r " + shell_quoted(made) + " ."), 0);
  // A NUL in the archive path fails at opening, while a NUL in the target folder fails only at
  // extracting, after the archive was read.
  EXPECT_ERROR_TEXT(launcher::unzip_file(made + k_after_nul, scratch_ / "out"),
                    std::string("Failed to open zip file: ") + k_invalid_argument);
  EXPECT_ERROR_TEXT(launcher::unzip_file(made, (scratch_ / "out") + k_after_nul),
                    std::string("Failed to extract files: ") + k_invalid_argument);
  // Neither refusal creates the folder named by the text before the NUL.
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "out"));
}

class HashZipFileTest : public ::testing::Test {
 protected:
  ScratchDir scratch_;
};

TEST_F(HashZipFileTest, AgreesWithSha256sum) {
  ASSERT_TRUE(has_tool("sha256sum"));
  // Empty, exactly one read, one byte more than a read, and many reads.
  for (const std::size_t size : {std::size_t{0}, std::size_t{8192}, std::size_t{8193}, std::size_t{3 * 1024 * 1024 + 5}}) {
    SCOPED_TRACE(size);
    const std::string path = scratch_ / ("file" + std::to_string(size));
    // A size of zero writes the empty file directly instead of running head.
    write_file(path, size ? shell_output("head -c " + std::to_string(size) + " /dev/urandom") : "");
    auto digest = launcher::hash_zip_file(path);
    ASSERT_TRUE(digest.has_value()) << digest.error();
    // sha256sum prints the 64 hex digits before the file name, so only that prefix is compared.
    // hash_zip_file must therefore give lowercase hex.
    EXPECT_EQ(*digest, shell_output("sha256sum " + shell_quoted(path)).substr(0, 64));
  }
}

TEST_F(HashZipFileTest, ReportsOpeningAndReadingFailures) {
  EXPECT_ERROR_TEXT(launcher::hash_zip_file(scratch_ / "missing.zip"),
                    "Error opening zip file: No such file or directory (os error 2)");
  // A folder opens for reading on this system; reading it is what fails.
  EXPECT_ERROR_TEXT(launcher::hash_zip_file(scratch_.path().string()),
                    "Error reading file: Is a directory (os error 21)");
}

TEST_F(HashZipFileTest, RefusesAPathHoldingNul) {
  write_file(scratch_ / "real.zip", "content");
  EXPECT_ERROR_TEXT(launcher::hash_zip_file((scratch_ / "real.zip") + k_after_nul),
                    std::string("Error opening zip file: ") + k_invalid_argument);
}

class DeleteFileTest : public ::testing::Test {
 protected:
  ScratchDir scratch_;
};

TEST_F(DeleteFileTest, RemovesOneFileAndNothingElse) {
  write_file(scratch_ / "game.zip", "zip");
  write_file(scratch_ / "game.zip.keep", "other");
  ASSERT_TRUE(launcher::delete_file(scratch_ / "game.zip").has_value());
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "game.zip"));
  // A file whose name merely starts with the deleted name survives, so only the exact path goes.
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "game.zip.keep"));
}

TEST_F(DeleteFileTest, RefusesFoldersEvenEmptyOnesAndMissingFiles) {
  std::filesystem::create_directories(scratch_ / "empty folder");
  write_file(scratch_ / "full folder/inside.txt", "x");
  EXPECT_ERROR_TEXT(launcher::delete_file(scratch_ / "empty folder"),
                    "Failed to delete file: Is a directory (os error 21)");
  EXPECT_ERROR_TEXT(launcher::delete_file(scratch_ / "full folder"),
                    "Failed to delete file: Is a directory (os error 21)");
  // Both refusals leave the folders as they were, including the full folder's contents.
  EXPECT_TRUE(std::filesystem::is_directory(scratch_ / "empty folder"));
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "full folder/inside.txt"));
  EXPECT_ERROR_TEXT(launcher::delete_file(scratch_ / "missing.zip"),
                    "Failed to delete file: No such file or directory (os error 2)");
}

TEST_F(DeleteFileTest, RefusesAPathHoldingNulAndKeepsTheFile) {
  write_file(scratch_ / "real.zip", "zip");
  EXPECT_ERROR_TEXT(launcher::delete_file((scratch_ / "real.zip") + k_after_nul),
                    std::string("Failed to delete file: ") + k_invalid_argument);
  // The file named by the text before the NUL keeps its contents.
  EXPECT_EQ(read_file(scratch_ / "real.zip"), "zip");
}

}  // namespace
