// Putting a new file in place of an existing one in one step: the content goes to a temporary
// file beside the target, is synced, renamed over the target, and the folder is synced, so that
// a crash or a failure leaves either the old file or the new one, never a mixture, and a failure
// leaves no temporary file behind. Safe for concurrent use on different targets.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace framework::system {

// Appends bytes to the new file; fails with the system's error text.
using ByteSink = std::function<std::expected<void, std::string>(std::span<const std::uint8_t> bytes)>;

// Produces the whole new content through the sink it is given; an error aborts the replacement.
using ContentProducer = std::function<std::expected<void, std::string>(const ByteSink& write)>;

// Replaces `target` with what `produce` writes, giving the new file the permission bits `mode`.
// A folder that cannot be written fails with the system's text (os_error_text) before `produce`
// runs; an error of `produce` is passed on unchanged. On any failure `target` is untouched.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, unsigned mode,
                                              const ContentProducer& produce);

}  // namespace framework::system
