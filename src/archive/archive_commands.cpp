/*
 * Implements the three archive commands by chaining the archive layer's steps, each returning
 * early with a failure whose text is a fixed step prefix plus the underlying error. unzip_file
 * opens the file, wraps it in a windowed ArchiveSource, reads the ZIP directory through it, then
 * extracts those entries through the same source. hash_zip_file feeds the file to SHA-256 one
 * buffer at a time until a read returns zero bytes.
 */
#include "src/archive/archive_commands.h"

#include <array>
#include <cstdint>
#include <utility>

#include "src/archive/archive_source.h"
#include "src/archive/file_io.h"
#include "src/archive/sha256.h"
#include "src/archive/zip_directory.h"
#include "src/archive/zip_extract.h"

namespace launcher {

namespace {

// Hashing reads through one buffer of this size, so memory use does not grow with the file.
constexpr std::size_t k_hash_read_size = 8192;

// Both failure texts share this one join of a prefix and the underlying text.
std::unexpected<std::string> failure(std::string_view prefix, const std::string& text) {
  return std::unexpected(std::string(prefix) + text);
}

}  // namespace

std::expected<void, std::string> unzip_file(const std::string& zip_path, const std::string& dest_path) {
  constexpr std::string_view k_open = "Failed to open zip file: ";
  auto file = archive::InputFile::open(zip_path);
  if (!file) return failure(k_open, file.error());
  // The opened file is moved into the source, so `file` must not be used after this line.
  auto source = archive::ArchiveSource::open(std::move(*file));
  if (!source) return failure(k_open, source.error());

  auto entries = archive::read_zip_directory(*source);
  if (!entries) return failure("Failed to read zip archive: ", entries.error());

  if (auto extracted = archive::extract_entries(*source, *entries, dest_path); !extracted) {
    return failure("Failed to extract files: ", extracted.error());
  }
  return {};
}

std::expected<std::string, std::string> hash_zip_file(const std::string& zip_path) {
  constexpr std::string_view k_reading = "Error reading file: ";
  auto file = archive::InputFile::open(zip_path);
  if (!file) return failure("Error opening zip file: ", file.error());

  auto digest = archive::Sha256::start();
  if (!digest) return failure(k_reading, digest.error());
  std::array<std::uint8_t, k_hash_read_size> buffer;
  for (;;) {
    auto got = file->read(buffer);
    if (!got) return failure(k_reading, got.error());
    // A zero-byte read is the end of the file, so an empty file goes to finish_hex without any
    // update.
    if (*got == 0) break;
    // Only the `*got` bytes just read are hashed, so a short read never feeds stale bytes left in
    // the buffer.
    if (auto fed = digest->update(std::span(buffer.data(), *got)); !fed) return failure(k_reading, fed.error());
  }
  auto hex = digest->finish_hex();
  if (!hex) return failure(k_reading, hex.error());
  return *hex;
}

std::expected<void, std::string> delete_file(const std::string& file_path) {
  if (auto removed = archive::remove_file(file_path); !removed) {
    return failure("Failed to delete file: ", removed.error());
  }
  return {};
}

}  // namespace launcher
