// Runs a JavaScript program in Node.js for tests that check page scripts in a real JavaScript
// engine. Test thread only.
#pragma once

#include <optional>
#include <string>

namespace torvi::testing {

bool node_available();

// Runs `program` with node and returns what it printed on standard output; nothing when node
// could not run it or it exited with an error (its standard error then goes to the test log).
std::optional<std::string> run_node(const std::string& program);

}  // namespace torvi::testing
