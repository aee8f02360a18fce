// The generator as the build runs it: its output depends only on the folder's content, and bad
// input ends with a clear message and no output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/asset-generator/html_scripts.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a scratch folder named after the process id. SetUp removes it before creating it,
// so files left by an earlier run with the same id cannot reach the generator.
class AssetGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("torvi-generator-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Exit status and standard error of one run.
  std::pair<int, std::string> run(const fs::path& input, const fs::path& output) const {
    // Standard error is redirected to a file so the test can read the generator's message after
    // the run. Each path is single-quoted so the shell passes it as one argument even if it
    // contains spaces.
    const fs::path err = dir_ / "stderr.txt";
    const std::string command = std::string(ASSET_GENERATOR) + " '" + input.string() + "' '" + output.string() +
                                "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    // A run that ends by a signal reports -1. No exit status can equal -1, so the zero and nonzero
    // checks in the tests still hold.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(err)};
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static void write(const fs::path& path, std::string_view text) {
    // The parent folders are created first, so a nested key such as assets/deep/c.css needs only
    // one call.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path dir_;
};

TEST_F(AssetGenerator, SameFilesGiveTheSameSourceWhateverTheirCreationOrder) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"index.html", "<!doctype html><script type=\"module\" src=\"/assets/b.js\"></script><script>inline()</script>"},
      {"assets/b.js", "export const b = 2;"},
      {"assets/a.js", "export const a = 1;"},
      {"assets/deep/c.css", "body{}"},
      {"z.svg", "<svg/>"}};
  for (auto it = files.begin(); it != files.end(); ++it) write(dir_ / "one" / it->first, it->second);
  // Folder two gets the same files written in reverse order. Any dependence on creation or listing
  // order would show up as a difference between one.cpp and two.cpp.
  for (auto it = files.rbegin(); it != files.rend(); ++it) write(dir_ / "two" / it->first, it->second);

  ASSERT_EQ(run(dir_ / "one", dir_ / "one.cpp").first, 0);
  ASSERT_EQ(run(dir_ / "two", dir_ / "two.cpp").first, 0);
  const std::string source = read(dir_ / "one.cpp");
  EXPECT_EQ(source, read(dir_ / "two.cpp"));

  // The key rule and the record order, as they stand in the source.
  for (std::string_view key : {"\"/index.html\"", "\"/assets/a.js\"", "\"/assets/b.js\"", "\"/assets/deep/c.css\"",
                               "\"/z.svg\""}) {
    // A key is the path relative to the folder with a leading slash and forward slashes, so
    // assets/deep/c.css appears as "/assets/deep/c.css".
    EXPECT_NE(source.find(key), std::string::npos) << key;
  }
  // Global records in key order ("/assets/a.js" before "/assets/b.js"), then the page's records
  // in element order: the empty body, then the inline script.
  using asset_generator::sha256_source_expression;
  const std::size_t globals = source.find("k_global_hashes[]");
  // Every search starts at the globals table, so a matching text earlier in the source is not
  // counted.
  const std::size_t a = source.find(sha256_source_expression("export const a = 1;"), globals);
  const std::size_t b = source.find(sha256_source_expression("export const b = 2;"), globals);
  // The hash of zero bytes stands for the page's script element that loads b.js by src, whose body
  // is empty.
  const std::size_t empty = source.find(sha256_source_expression(""), globals);
  const std::size_t inline_script = source.find(sha256_source_expression("inline()"), globals);
  ASSERT_NE(globals, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, empty);
  EXPECT_LT(empty, inline_script);
  // This check is needed because an inline hash that is missing gives npos, and npos passes the
  // less-than check above it.
  EXPECT_NE(inline_script, std::string::npos);
}

TEST_F(AssetGenerator, MissingFolderFailsWithItsNameAndWritesNothing) {
  const auto [status, error] = run(dir_ / "absent", dir_ / "out.cpp");
  EXPECT_NE(status, 0);
  EXPECT_NE(error.find("not a folder: " + (dir_ / "absent").string()), std::string::npos) << error;
  // A rejected input must leave no output file at all, not even an empty or partial one.
  EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
}

TEST_F(AssetGenerator, UnwritableOutputFails) {
  write(dir_ / "dist" / "index.html", "<p>x</p>");
  // The output's parent folder is never created, by this helper or by run, so opening the output
  // must fail.
  const auto [status, error] = run(dir_ / "dist", dir_ / "no-such-folder" / "out.cpp");
  EXPECT_NE(status, 0);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
