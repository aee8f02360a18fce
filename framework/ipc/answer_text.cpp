#include "framework/ipc/answer_text.h"

namespace framework::ipc {
namespace {

// What the page receives if even the replacing encoder fails (memory exhausted): still a
// failure text it can parse.
constexpr char k_unencodable[] = "\"the answer could not be encoded\"";

}  // namespace

std::string answer_text(const json& value) noexcept {
  try {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (...) {
    return k_unencodable;
  }
}

std::string failure_text(std::string_view message) noexcept {
  try {
    return answer_text(json(std::string(message)));
  } catch (...) {
    return k_unencodable;
  }
}

}  // namespace framework::ipc
