// Objects the page refers to by a numeric resource id (an HTTP request, its response body, an
// open file...). Each id remembers the type of its object, so an id handed out for one kind of
// object is never read as another. Safe for concurrent use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace framework::runtime {

class ResourceTable {
 public:
  using Rid = std::uint32_t;

  template <class T>
  Rid add(std::shared_ptr<T> resource) {
    std::lock_guard lock(mutex_);
    Rid rid = next_++;
    resources_.emplace(rid, Entry{std::type_index(typeid(T)), std::move(resource)});
    return rid;
  }

  // The object of `rid` when it is a T; nullptr for an unknown id or an object of another type.
  template <class T>
  std::shared_ptr<T> get(Rid rid) const {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(rid);
    if (found == resources_.end() || found->second.type != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(found->second.object);
  }

  // Removes `rid` and hands its object over when it is a T; otherwise changes nothing and gives
  // nullptr. The object lives on while someone still holds it.
  template <class T>
  std::shared_ptr<T> take(Rid rid) {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(rid);
    if (found == resources_.end() || found->second.type != typeid(T)) return nullptr;
    auto object = std::static_pointer_cast<T>(std::move(found->second.object));
    resources_.erase(found);
    return object;
  }

  // Removes `rid`, whatever its type; false for an unknown id.
  bool close(Rid rid) {
    std::lock_guard lock(mutex_);
    return resources_.erase(rid) > 0;
  }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> object;
  };

  mutable std::mutex mutex_;
  std::map<Rid, Entry> resources_;
  Rid next_ = 1;
};

}  // namespace framework::runtime
