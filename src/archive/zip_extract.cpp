#include "src/archive/zip_extract.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_set>

#include "framework/system/error_text.h"
#include "src/archive/entry_decoder.h"
#include "src/archive/file_io.h"
#include "src/archive/little_endian.h"
#include "src/archive/zip_errors.h"
#include "src/archive/zip_names.h"

namespace launcher::archive {

namespace {

constexpr std::uint32_t k_local_header_signature = 0x04034b50;
constexpr std::size_t k_local_header_size = 30;
constexpr std::size_t k_output_buffer_size = 256 * 1024;
constexpr std::uint32_t k_owner_write = 0200;

constexpr std::uint16_t k_method_stored = 0;
constexpr std::uint16_t k_method_deflate = 8;
constexpr std::uint16_t k_method_bzip2 = 12;
constexpr std::uint16_t k_method_zstd = 93;

std::uint32_t update_crc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

// The entry's compressed bytes, exactly as long as the directory says, in window-sized pieces.
class EntryData {
 public:
  EntryData(ArchiveSource& source, std::uint64_t start, std::uint64_t length)
      : source_(source), at_(start), left_(length) {}

  bool ended() const { return left_ == 0; }

  // The next piece; "failed to fill whole buffer" when the archive file ends inside the data.
  std::expected<std::span<const std::uint8_t>, std::string> next() {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left_, ArchiveSource::k_window_size));
    auto piece = source_.view(at_, wanted);
    if (!piece) return piece;
    if (piece->empty() && wanted > 0) return std::unexpected(std::string(k_truncated_record));
    at_ += piece->size();
    left_ -= piece->size();
    return piece;
  }

 private:
  ArchiveSource& source_;
  std::uint64_t at_;
  std::uint64_t left_;
};

// One decoder per method, made when first needed and kept for every later entry.
class Decoders {
 public:
  std::expected<EntryDecoder*, std::string> for_method(std::uint16_t method) {
    std::unique_ptr<EntryDecoder>* slot = nullptr;
    decltype(&make_deflate_decoder) make = nullptr;
    if (method == k_method_deflate) {
      slot = &deflate_;
      make = &make_deflate_decoder;
    } else if (method == k_method_bzip2) {
      slot = &bzip2_;
      make = &make_bzip2_decoder;
    } else {
      slot = &zstd_;
      make = &make_zstd_decoder;
    }
    if (!*slot) {
      auto made = make();
      if (!made) return std::unexpected(made.error());
      *slot = std::move(*made);
    }
    if (auto ready = (*slot)->reset(); !ready) return std::unexpected(ready.error());
    return slot->get();
  }

 private:
  std::unique_ptr<EntryDecoder> deflate_;
  std::unique_ptr<EntryDecoder> bzip2_;
  std::unique_ptr<EntryDecoder> zstd_;
};

bool method_is_readable(std::uint16_t method) {
  return method == k_method_stored || method == k_method_deflate || method == k_method_bzip2 ||
         method == k_method_zstd;
}

// Copies stored data straight from the archive's window into the file.
std::expected<std::uint32_t, std::string> copy_stored(EntryData& data, OutputFile& out) {
  std::uint32_t crc = 0;
  while (!data.ended()) {
    auto piece = data.next();
    if (!piece) return std::unexpected(piece.error());
    crc = update_crc(crc, *piece);
    if (auto written = out.write_all(*piece); !written) return std::unexpected(written.error());
  }
  return crc;
}

std::expected<std::uint32_t, std::string> decode_into(EntryData& data, EntryDecoder& decoder,
                                                      std::span<std::uint8_t> buffer, OutputFile& out) {
  std::uint32_t crc = 0;
  std::size_t filled = 0;
  std::span<const std::uint8_t> input;
  auto flush = [&]() -> std::expected<void, std::string> {
    const auto bytes = std::span<const std::uint8_t>(buffer.data(), filled);
    crc = update_crc(crc, bytes);
    filled = 0;
    return out.write_all(bytes);
  };
  for (;;) {
    if (input.empty() && !data.ended()) {
      auto piece = data.next();
      if (!piece) return std::unexpected(piece.error());
      input = *piece;
    }
    auto step = decoder.step(input, data.ended(), buffer.subspan(filled));
    if (!step) return std::unexpected(step.error());
    input = input.subspan(step->consumed);
    filled += step->produced;
    if (filled == buffer.size() || (step->finished && filled > 0)) {
      if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
    }
    if (step->finished) return crc;
    // Input is refilled before every step, so a step without progress means the data is spent.
    if (step->consumed == 0 && step->produced == 0) {
      // Whatever was decoded still reaches the file, as with any failure part-way.
      if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
      return std::unexpected(std::string(k_unfinished_stream));
    }
  }
}

std::string join(const std::string& destination, const std::string& relative) {
  if (destination.empty()) return relative;
  if (relative.empty()) return destination;
  if (destination.back() == '/') return destination + relative;
  return destination + '/' + relative;
}

// The folders entries land in. The destination itself may be or lie under a link; below it,
// only real folders are used, so no link already there can lead an entry outside. What exists
// already is remembered, so many files in one folder cost one system call between them.
class Folders {
 public:
  explicit Folders(const std::string& destination) : destination_(destination) {}

  // Makes the folder `relative` (as enclosed_path gives it; "" is the destination) and every
  // missing one above it.
  std::expected<void, std::string> ensure(const std::string& relative) {
    if (known_.contains(relative)) return {};
    if (!known_.contains("")) {
      if (auto made = create_folder_all(destination_); !made) return made;
      known_.insert("");
    }
    if (relative.empty()) return {};
    // From the top down, each folder checked or made once; the system refuses a path too long
    // before the walk grows costly.
    for (std::size_t at = 0;;) {
      const std::size_t slash = relative.find('/', at);
      const std::string part = relative.substr(0, slash);
      if (!known_.contains(part)) {
        if (auto made = create_plain_folder(join(destination_, part)); !made) return made;
        known_.insert(part);
      }
      if (slash == std::string::npos) return {};
      at = slash + 1;
    }
  }

 private:
  const std::string& destination_;
  std::unordered_set<std::string> known_;
};

// The folder part of an entry's relative place; "" when it lies directly in the destination.
std::string parent_of_relative(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// Buffers and decoders live for the whole extraction, whatever the number of entries.
struct Extraction {
  ArchiveSource& source;
  const std::string& destination;
  Decoders decoders;
  Folders folders;
  std::uint32_t umask = process_umask();
  std::unique_ptr<std::uint8_t[]> buffer = std::make_unique<std::uint8_t[]>(k_output_buffer_size);
};

std::expected<void, std::string> write_entry(Extraction& run, const ZipEntry& entry, const std::string& target,
                                             std::uint64_t data_start) {
  auto out = OutputFile::create(target);
  if (!out) return std::unexpected(out.error());
  EntryData data(run.source, data_start, entry.compressed_size);
  std::expected<std::uint32_t, std::string> crc;
  if (entry.method == k_method_stored) {
    crc = copy_stored(data, *out);
  } else {
    auto decoder = run.decoders.for_method(entry.method);
    if (!decoder) return std::unexpected(decoder.error());
    crc = decode_into(data, **decoder, std::span(run.buffer.get(), k_output_buffer_size), *out);
  }
  if (!crc) return std::unexpected(crc.error());
  if (const std::uint32_t mode = entry.unix_permissions(); mode != 0) {
    // The archive's bits pass through the umask, as they would for any file this process makes.
    // The owner keeps write access: a read-only file would make the next extraction of the same
    // archive, a later entry of the same name or an update of this file fail.
    if (auto set = out->set_permissions((mode & ~run.umask) | k_owner_write); !set) return set;
  }
  if (auto closed = out->close(); !closed) return closed;
  // The file stays as written: the caller learns of the mismatch, the bytes are not withheld.
  if (*crc != entry.crc32) return std::unexpected(std::string("Invalid checksum"));
  return {};
}

std::expected<void, std::string> extract_entry(Extraction& run, const ZipEntry& entry) {
  if (entry.encrypted()) return std::unexpected(unsupported_archive("Password required to decrypt file"));

  auto header = run.source.read_exact(entry.header_offset, k_local_header_size);
  if (!header) return std::unexpected(header.error());
  if (le32(*header, 0) != k_local_header_signature) {
    return std::unexpected(invalid_archive("Invalid local file header"));
  }
  // The local header's own name and extra lengths decide where the data starts; they may
  // differ from the directory's.
  const std::uint64_t data_start =
      entry.header_offset + k_local_header_size + le16(*header, 26) + le16(*header, 28);

  if (!method_is_readable(entry.method)) {
    return std::unexpected(unsupported_archive("Compression method not supported"));
  }
  const std::optional<std::string> relative = enclosed_path(entry.name);
  if (!relative) return std::unexpected(invalid_archive("Invalid file path"));

  if (entry.name.ends_with('/')) return run.folders.ensure(*relative);

  if (auto parent = run.folders.ensure(parent_of_relative(*relative)); !parent) return parent;
  // A file name that resolves to the destination itself (".", "a/..") names the folder just
  // made; it is never opened, since a link there is the destination and must not be replaced.
  if (relative->empty()) return std::unexpected(framework::system::os_error_text(EISDIR));
  return write_entry(run, entry, join(run.destination, *relative), data_start);
}

}  // namespace

std::expected<void, std::string> extract_entries(ArchiveSource& source, const std::vector<ZipEntry>& entries,
                                                 const std::string& destination) {
  Extraction run{source, destination, {}, Folders(destination)};
  for (const ZipEntry& entry : entries) {
    if (auto done = extract_entry(run, entry); !done) return done;
  }
  return {};
}

}  // namespace launcher::archive
