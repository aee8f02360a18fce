// Resource ids that a capability issued for objects of one type. The shared resource table
// holds objects of every capability without their types, so a capability looks its own ids up
// here: an id of another capability, or one already closed, is refused instead of being read as
// the wrong type. Safe for concurrent use.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "framework/runtime/resource_table.h"

namespace framework::plugins {

template <class T>
class TypedResources {
 public:
  using Rid = runtime::ResourceTable::Rid;

  Rid add(runtime::ResourceTable& table, std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    Rid rid = table.add(object);
    issued_[rid] = object;
    return rid;
  }

  // The object while the table still holds `rid`; nullptr for a closed or foreign id.
  std::shared_ptr<T> get(runtime::ResourceTable& table, Rid rid) {
    std::lock_guard lock(mutex_);
    auto found = issued_.find(rid);
    if (found == issued_.end()) return nullptr;
    if (table.get<void>(rid) == nullptr) {
      issued_.erase(found);
      return nullptr;
    }
    return found->second.lock();
  }

  // Removes `rid` from the table and hands the object over; nullptr for a closed or foreign id.
  std::shared_ptr<T> take(runtime::ResourceTable& table, Rid rid) {
    std::lock_guard lock(mutex_);
    auto found = issued_.find(rid);
    if (found == issued_.end()) return nullptr;
    issued_.erase(found);
    return std::static_pointer_cast<T>(table.take(rid));
  }

 private:
  std::mutex mutex_;
  std::map<Rid, std::weak_ptr<T>> issued_;
};

}  // namespace framework::plugins
