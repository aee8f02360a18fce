/*
 * Serves reads from one k_window_size buffer that fill reloads at a chosen offset. view answers
 * from the window when the offset lies inside the bytes loaded, and refills otherwise. read_exact
 * retries a short view by refilling at the record's own start. The size taken at open bounds every
 * read.
 */
#include "src/archive/archive_source.h"

#include <algorithm>
#include <utility>

#include "src/archive/zip_errors.h"

namespace launcher::archive {

std::expected<ArchiveSource, std::string> ArchiveSource::open(InputFile file) {
  auto size = file.regular_size();
  if (!size) return std::unexpected(size.error());
  return ArchiveSource(std::move(file), *size);
}

ArchiveSource::ArchiveSource(InputFile file, std::uint64_t size)
    : file_(std::move(file)), size_(size), window_(k_window_size) {}

std::expected<void, std::string> ArchiveSource::fill(std::uint64_t offset) {
  // The length is cleared before reading, so a failed read leaves an empty window and the next
  // view refills rather than serving stale bytes.
  window_offset_ = offset;
  window_length_ = 0;
  auto got = file_.read_at(offset, window_);
  if (!got) return std::unexpected(got.error());
  window_length_ = *got;
  return {};
}

std::expected<std::span<const std::uint8_t>, std::string> ArchiveSource::view(std::uint64_t offset,
                                                                              std::size_t max) {
  if (offset >= size_ || max == 0) return std::span<const std::uint8_t>{};
  const bool inside = offset >= window_offset_ && offset < window_offset_ + window_length_;
  if (!inside) {
    if (auto filled = fill(offset); !filled) return std::unexpected(filled.error());
  }
  const auto start = static_cast<std::size_t>(offset - window_offset_);
  // The length is clipped to what the window still holds: with 262,144 bytes loaded at offset 0,
  // view(262100, 100) gives 44 bytes.
  const std::size_t length = std::min(max, window_length_ - start);
  return std::span<const std::uint8_t>(window_.data() + start, length);
}

std::expected<std::span<const std::uint8_t>, std::string> ArchiveSource::read_exact(std::uint64_t offset,
                                                                                    std::size_t count) {
  auto part = view(offset, count);
  if (!part) return part;
  if (part->size() == count) return part;
  // The window ended inside the record: start a fresh window at the record itself.
  if (offset < size_) {
    if (auto filled = fill(offset); !filled) return std::unexpected(filled.error());
    // Near the end of the file the refill can be short. For example, 30 bytes asked for 10 bytes
    // before the end loads only 10 and falls through to the truncated-record error.
    if (window_length_ >= count) return std::span<const std::uint8_t>(window_.data(), count);
  }
  return std::unexpected(std::string(k_truncated_record));
}

}  // namespace launcher::archive
