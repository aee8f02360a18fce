// The file capability's own scope: paths admitted for the whole run in addition to the
// compiled scopes, empty at start and grown only by what the user picks in the dialog
// capability's open and save dialogs. One instance is shared by both capabilities. Safe for
// concurrent use.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "framework/scope/fs_scope.h"

namespace framework::plugins {

class FsOwnScope {
 public:
  // A picked file: the file itself.
  void allow_file(const std::filesystem::path& file);
  // A picked folder: the folder and everything below it.
  void allow_folder(const std::filesystem::path& folder);

  // A copy, so checks run without the lock.
  scope::FsPatternSet allowed() const;

 private:
  mutable std::mutex mutex_;
  scope::FsPatternSet allow_;
};

// The instance the standard file and dialog capabilities share.
std::shared_ptr<FsOwnScope> shared_fs_own_scope();

}  // namespace framework::plugins
