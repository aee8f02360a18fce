#include "framework/plugins/fs/fs_own_scope.h"

namespace framework::plugins {

// A picked name is no pattern: "a[1].txt" or a folder named "*" stand for themselves only.
void FsOwnScope::allow_file(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  allow_.add(scope::ScopePath{file, {}});
}

void FsOwnScope::allow_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  allow_.add(scope::ScopePath{folder, {}});
  allow_.add(scope::ScopePath{folder, "**"});
}

scope::FsPatternSet FsOwnScope::allowed() const {
  std::lock_guard lock(mutex_);
  return allow_;
}

std::shared_ptr<FsOwnScope> shared_fs_own_scope() {
  static const auto instance = std::make_shared<FsOwnScope>();
  return instance;
}

}  // namespace framework::plugins
