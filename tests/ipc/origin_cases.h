// Page addresses and whether they are the application's own ("torvi://localhost"): the pages a
// local listener, another scheme of ours or a look-alike address could show, and the app
// origin's own forms. Shared by the origin rule's table and the dispatcher's.
#pragma once

#include <vector>

namespace torvi::testing {

struct OriginCase {
  const char* url;
  bool local;
};

inline const std::vector<OriginCase>& origin_cases() {
  static const std::vector<OriginCase> cases = {
      {"torvi://localhost/", true},
      {"torvi://localhost", true},
      {"torvi://localhost/assets/index.js?v=1#top", true},
      // The URL keeps the host's case, but WebKit lower-cases it in the document's origin (its
      // requests carry "Origin: torvi://localhost"), and our parser folds it the same way: the
      // same origin, served by our own scheme handler.
      {"torvi://LOCALHOST/", true},
      {"TORVI://localhost/", true},
      // Any listener on the machine answers *.localhost, over either http scheme, on any port.
      {"http://torvi.localhost/", false},
      {"https://torvi.localhost/", false},
      {"https://torvi.localhost:8443/", false},
      {"http://torvi-ipc.localhost/", false},
      {"http://localhost/", false},
      // The command scheme serves no pages; another port or credentials name another origin.
      {"torvi-ipc://localhost/", false},
      {"torvi://localhost:1/", false},
      {"torvi://user@localhost/", false},
      {"torvi://user:secret@localhost/", false},
      {"torvi://localhost.evil/", false},
      {"torvi://evil.localhost/", false},
      {"torvi://127.0.0.1/", false},
      {"torvi:localhost", false},
      {"file:///", false},
      {"about:blank", false},
      {"data:", false},
      {"data:text/html,<p>torvi://localhost/</p>", false},
      {"", false},
  };
  return cases;
}

}  // namespace torvi::testing
