// Test helper: a throw-away folder tree with HOME and the XDG base variables pointed into it, so
// the application folders ("$APPLOCALDATA" and friends) resolve below it. Restores the
// environment and removes the tree afterwards. One at a time per process (it changes the
// environment).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/system/paths.h"

namespace torvi_test {

class AppFolders : public ::testing::Test {
 protected:
  static constexpr char k_identifier[] = "torvilauncher";

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvi-scope-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Resolved so that expected texts compare with the fully resolved paths the checks produce.
    root_ = std::filesystem::canonical(pattern);
    set_env("HOME", root_ / "home");
    set_env("XDG_DATA_HOME", root_ / "data");
    set_env("XDG_CONFIG_HOME", root_ / "config");
    set_env("XDG_CACHE_HOME", root_ / "cache");
    std::filesystem::create_directories(root_ / "home");
  }

  void TearDown() override {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1); else unsetenv(it->first.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void set_env(const std::string& name, const std::filesystem::path& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

  std::filesystem::path app_local_data() const { return root_ / "data" / k_identifier; }

  static void write_file(const std::filesystem::path& path, const std::string& content = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }

  framework::system::PathResolver paths_{k_identifier};
  std::filesystem::path root_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace torvi_test
