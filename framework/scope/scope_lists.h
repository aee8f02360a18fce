// The converted allow and deny entries of one scope (or of several joined), as a capability
// checks them. Plain values; safe for concurrent reads.
#pragma once

#include <vector>

namespace framework::scope {

template <class Entry>
struct ScopeLists {
  std::vector<Entry> allow;
  std::vector<Entry> deny;
};

}  // namespace framework::scope
