/*
 * Tests how PathResolver builds per-application folders from the XDG base-directory variables and
 * HOME. It also tests the mapping between base-directory numbers, variable names and enum values.
 * ScopedEnv sets or clears one environment variable for a scope and restores its earlier state
 * when destroyed, so each test leaves the process environment as it found it.
 */
#include "framework/system/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using framework::system::BaseDirectory;
using framework::system::PathResolver;

class ScopedEnv {
 public:
  // A null value unsets the variable. The earlier value is stored only when one existed, so the
  // destructor knows whether to restore it or unset it.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PathResolver, AppFoldersFollowXdgAndJoinTheIdentifier) {
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
  ScopedEnv cache("XDG_CACHE_HOME", "relative/ignored");
  PathResolver r("torvilauncher");
  EXPECT_EQ(r.resolve(BaseDirectory::AppLocalData).value(), "/home/u/.local/share/torvilauncher");
  EXPECT_EQ(r.resolve(BaseDirectory::AppConfig).value(), "/cfg/torvilauncher");
  // XDG variables that are not absolute are ignored.
  EXPECT_EQ(r.resolve(BaseDirectory::AppCache).value(), "/home/u/.cache/torvilauncher");
  // The log folder is built on the data folder: with XDG_DATA_HOME unset, that is HOME plus
  // .local/share, then the identifier, then logs.
  EXPECT_EQ(r.resolve(BaseDirectory::AppLog).value(), "/home/u/.local/share/torvilauncher/logs");
}

TEST(PathResolver, FailsWithoutHomeOrXdgVariable) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  PathResolver r("torvilauncher");
  EXPECT_FALSE(r.resolve(BaseDirectory::AppLocalData).has_value());
  // The same resolver sees the new variable, so resolve reads the environment on each call rather
  // than once at construction.
  ScopedEnv data2("XDG_DATA_HOME", "/d");
  EXPECT_EQ(r.resolve(BaseDirectory::AppLocalData).value(), "/d/torvilauncher");
}

TEST(BaseDirectoryNumbers, MatchThePageNumbering) {
  EXPECT_EQ(framework::system::base_directory_from_number(15), BaseDirectory::AppLocalData);
  EXPECT_EQ(framework::system::base_directory_variable(BaseDirectory::AppLocalData), "$APPLOCALDATA");
  EXPECT_EQ(framework::system::base_directory_from_variable("$EXE"), BaseDirectory::Executable);
  EXPECT_FALSE(framework::system::base_directory_from_number(0));
  EXPECT_FALSE(framework::system::base_directory_from_number(24));
}

}  // namespace
