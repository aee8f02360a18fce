// Objects the page refers to by a numeric resource id (an HTTP request, its response body...).
// Safe for concurrent use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace framework::runtime {

class ResourceTable {
 public:
  using Rid = std::uint32_t;

  Rid add(std::shared_ptr<void> resource) {
    std::lock_guard lock(mutex_);
    Rid rid = next_++;
    resources_[rid] = std::move(resource);
    return rid;
  }

  template <class T>
  std::shared_ptr<T> get(Rid rid) const {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(rid);
    if (found == resources_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

  // Removes the resource; the object lives on while someone still holds it.
  std::shared_ptr<void> take(Rid rid) {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(rid);
    if (found == resources_.end()) return nullptr;
    auto resource = std::move(found->second);
    resources_.erase(found);
    return resource;
  }

  bool close(Rid rid) { return take(rid) != nullptr; }

 private:
  mutable std::mutex mutex_;
  std::map<Rid, std::shared_ptr<void>> resources_;
  Rid next_ = 1;
};

}  // namespace framework::runtime
