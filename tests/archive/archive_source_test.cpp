/*
 * Checks ArchiveSource, which gives random-access reads over an opened InputFile through a
 * fixed-size window. Exact reads at any offset return the file's bytes. Views shorten at end of
 * file, while exact reads past it fail. Opening a folder is refused by ArchiveSource::open itself.
 * The test file spans a little over three windows so that reads cross window edges.
 */
#include "src/archive/archive_source.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/archive/test_support.h"

namespace {

using namespace archive_test;
using launcher::archive::ArchiveSource;
using launcher::archive::InputFile;

// Copies a byte span into a string so it compares directly with content_.
std::string as_string(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

class ArchiveSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three windows plus 123 bytes, so the final window is only partly filled.
    for (std::size_t i = 0; content_.size() < 3 * ArchiveSource::k_window_size + 123; ++i) {
      content_ += static_cast<char>(i * 31 % 251);
    }
    write_file(scratch_ / "file", content_);
  }

  // Uses EXPECT because ASSERT only works in functions returning void.
  ArchiveSource open_source() {
    auto file = InputFile::open(scratch_ / "file");
    EXPECT_TRUE(file.has_value());
    auto source = ArchiveSource::open(std::move(*file));
    EXPECT_TRUE(source.has_value());
    return std::move(*source);
  }

  ScratchDir scratch_;
  std::string content_;
};

TEST_F(ArchiveSourceTest, ExactReadsAnywhereReturnTheFileBytes) {
  ArchiveSource source = open_source();
  EXPECT_EQ(source.size(), content_.size());
  const std::size_t window = ArchiveSource::k_window_size;
  // In order, backwards, across a window edge, and ending exactly at the end of the file.
  for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{window - 5},
                                 std::uint64_t{2 * window + 3}, std::uint64_t{7},
                                 std::uint64_t{content_.size() - 100}}) {
    SCOPED_TRACE(at);
    auto bytes = source.read_exact(at, 100);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(as_string(*bytes), content_.substr(at, 100));
  }
}

TEST_F(ArchiveSourceTest, ViewsStopAtTheEndAndExactReadsPastItFail) {
  ArchiveSource source = open_source();
  // Asking for 1000 bytes ten from the end yields just those ten.
  auto tail = source.view(content_.size() - 10, 1000);
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ(as_string(*tail), content_.substr(content_.size() - 10));
  // A view starting exactly at the end succeeds and is empty.
  auto beyond = source.view(content_.size(), 10);
  ASSERT_TRUE(beyond.has_value());
  EXPECT_TRUE(beyond->empty());

  // One byte too many makes the whole exact read fail, with no partial result.
  auto cut = source.read_exact(content_.size() - 10, 11);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(), "failed to fill whole buffer");
}

TEST_F(ArchiveSourceTest, AFolderIsNoArchive) {
  auto file = InputFile::open(scratch_.path().string());
  // InputFile opens the folder without complaint; only ArchiveSource::open reports the error.
  ASSERT_TRUE(file.has_value());
  auto source = ArchiveSource::open(std::move(*file));
  ASSERT_FALSE(source.has_value());
  EXPECT_EQ(source.error(), "Is a directory (os error 21)");
}

}  // namespace
