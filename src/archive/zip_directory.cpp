/*
 * Locates a ZIP archive's central directory and parses its entries. place_directory finds the end
 * record by scanning backwards, then follows a ZIP64 locator if one sits directly before it, or
 * reads the classic record otherwise; either way the result is a DirectoryPlace. A DirectoryReader
 * then hands read_entry each entry's fixed header, name, extra and comment in turn, never past the
 * directory's end, and read_entry applies the ZIP64 and AES fields and the shift. Spans from the
 * caller's ArchiveSource may not outlive the next read, so records needed across reads are copied.
 */
#include "src/archive/zip_directory.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "src/archive/little_endian.h"
#include "src/archive/zip_errors.h"
#include "src/archive/zip_names.h"

namespace launcher::archive {

namespace {

constexpr std::uint32_t k_end_signature = 0x06054b50;
constexpr std::uint32_t k_zip64_end_signature = 0x06064b50;
constexpr std::uint32_t k_zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t k_central_header_signature = 0x02014b50;

// The end record's fixed part; a comment of up to k_max_comment bytes may follow it, so the record
// may start that far before the file's end.
constexpr std::size_t k_end_size = 22;
constexpr std::size_t k_max_comment = 65535;
constexpr std::size_t k_zip64_locator_size = 20;
constexpr std::size_t k_zip64_end_size = 56;
constexpr std::size_t k_central_header_size = 46;

constexpr std::uint16_t k_zip64_extra_id = 0x0001;
constexpr std::uint16_t k_aes_extra_id = 0x9901;
constexpr std::size_t k_aes_extra_size = 7;
constexpr std::uint16_t k_aes_vendor = 0x4541;  // "AE"
constexpr std::uint16_t k_aes_method = 99;

constexpr std::uint16_t k_flag_encrypted = 1u << 0;
constexpr std::uint16_t k_flag_utf8_name = 1u << 11;
constexpr std::uint8_t k_host_unix = 3;

constexpr std::uint64_t k_max_u64 = std::numeric_limits<std::uint64_t>::max();

std::unexpected<std::string> invalid(std::string_view reason) {
  return std::unexpected(invalid_archive(reason));
}

// Where the directory lies and how many entries it claims.
struct DirectoryPlace {
  std::uint64_t start = 0;  // first byte, shift applied
  std::uint64_t end = 0;    // one past the last byte the directory may use
  std::uint64_t entries = 0;
  std::uint64_t shift = 0;  // length of whatever stands in front of the archive
};

// The end record's position: the last signature, searching backwards from the last place a
// record fits through the longest comment one can carry.
std::expected<std::uint64_t, std::string> find_end_record(ArchiveSource& source) {
  const std::uint64_t size = source.size();
  // Too short for even a comment-less end record.
  if (size < k_end_size) return invalid("Invalid zip header");
  // Only the tail can hold the record: a 100000-byte file is read from 100000 - 65557 = 34443 on.
  const std::uint64_t span = std::min<std::uint64_t>(size, k_end_size + k_max_comment);
  const std::uint64_t first = size - span;
  auto tail = source.read_exact(first, static_cast<std::size_t>(span));
  if (!tail) return std::unexpected(tail.error());
  // Starts at span - 22, the last place a whole record fits, and counts down through 0, so the
  // signature nearest the end wins.
  for (std::size_t at = static_cast<std::size_t>(span - k_end_size) + 1; at-- > 0;) {
    if (le32(*tail, at) == k_end_signature) return first + at;
  }
  return invalid("Could not find central directory end");
}

// The first `signature` at or after `from` whose place is at most `last`.
std::expected<std::optional<std::uint64_t>, std::string> search_forward(ArchiveSource& source, std::uint64_t from,
                                                                        std::uint64_t last,
                                                                        std::uint32_t signature) {
  std::uint64_t at = from;
  while (at <= last) {
    // Four bytes beyond `last`, so a signature starting at `last` is whole, but never more than
    // one window.
    const std::uint64_t wanted = std::min<std::uint64_t>(last - at + 4, ArchiveSource::k_window_size);
    auto bytes = source.view(at, static_cast<std::size_t>(wanted));
    if (!bytes) return std::unexpected(bytes.error());
    // A view too short for a signature ends the search with nothing found.
    if (bytes->size() < 4) break;
    for (std::size_t i = 0; i + 4 <= bytes->size(); ++i) {
      if (le32(*bytes, i) == signature) return at + i;
    }
    // Resuming three bytes before the piece's end lets a signature split across two pieces appear
    // whole in the next; with at least four bytes viewed, the loop always advances.
    at += bytes->size() - 3;
  }
  return std::optional<std::uint64_t>{};
}

std::unexpected<std::string> multi_disk() {
  return std::unexpected(unsupported_archive("Support for multi-disk files is not implemented"));
}

std::expected<DirectoryPlace, std::string> place_classic(std::span<const std::uint8_t> end, std::uint64_t end_at) {
  const std::uint16_t disk = le16(end, 4);
  const std::uint16_t directory_disk = le16(end, 6);
  const std::uint16_t entries_here = le16(end, 8);
  const std::uint16_t entries = le16(end, 10);
  const std::uint32_t directory_size = le32(end, 12);
  const std::uint32_t directory_offset = le32(end, 16);
  // A single-file archive has both disk numbers 0 and the same count on this disk as in all.
  if (disk != 0 || directory_disk != 0 || entries_here != entries) return multi_disk();
  const std::uint64_t stated_end = std::uint64_t{directory_offset} + directory_size;
  if (stated_end > end_at) return invalid("Invalid central directory size or offset");
  // The directory should end where the end record starts; any gap is data in front. Example:
  // offset 1000, size 200, end record at 1300 give shift 100 and start 1100.
  const std::uint64_t shift = end_at - stated_end;
  return DirectoryPlace{directory_offset + shift, end_at, entries, shift};
}

// ZIP64: the locator in front of the end record names where the ZIP64 end record should be;
// data in front of the archive moves it later, so it is searched for from there on.
std::expected<DirectoryPlace, std::string> place_zip64(ArchiveSource& source, std::span<const std::uint8_t> locator,
                                                       std::uint64_t end_at) {
  const std::uint32_t record_disk = le32(locator, 4);
  const std::uint64_t record_offset = le64(locator, 8);
  const std::uint32_t disks = le32(locator, 16);
  // The record (56 bytes) and the locator (20) must both fit before the end record; this also
  // keeps the subtraction below from wrapping.
  if (end_at < k_zip64_locator_size + k_zip64_end_size) {
    return invalid("File cannot contain ZIP64 central directory end");
  }
  // The latest start at which a whole ZIP64 end record still ends before the locator.
  const std::uint64_t last = end_at - k_zip64_locator_size - k_zip64_end_size;
  // Data in front only ever moves the record later than stated, never earlier.
  if (record_offset > last) return invalid("File cannot contain ZIP64 central directory end");
  auto found = search_forward(source, record_offset, last, k_zip64_end_signature);
  if (!found) return std::unexpected(found.error());
  if (!*found) return invalid("Could not find ZIP64 central directory end");
  const std::uint64_t record_at = **found;

  auto record = source.read_exact(record_at, k_zip64_end_size);
  if (!record) return std::unexpected(record.error());
  const std::uint32_t disk = le32(*record, 16);
  const std::uint32_t directory_disk = le32(*record, 20);
  const std::uint64_t entries_here = le64(*record, 24);
  const std::uint64_t entries = le64(*record, 32);
  const std::uint64_t directory_size = le64(*record, 40);
  const std::uint64_t directory_offset = le64(*record, 48);
  // Writers put 0 or 1 into the locator's disk count for a single-file archive.
  if (record_disk != 0 || disks > 1 || disk != 0 || directory_disk != 0 || entries_here != entries) {
    return multi_disk();
  }
  // Example: stated 5000, found 5100 gives shift 100; a directory at 4000 of size 1000 then ends
  // at 5000, passes the test below and starts at 4100.
  const std::uint64_t shift = record_at - record_offset;
  // The first test keeps the sum from wrapping; the second works in the archive's own offsets
  // (record_at - shift is record_offset) and keeps the directory in front of the ZIP64 record.
  if (directory_offset > k_max_u64 - directory_size ||
      directory_offset + directory_size > record_at - shift) {
    return invalid("Invalid central directory size or offset");
  }
  // The directory ends at the ZIP64 record, so entry reads cannot run into it.
  return DirectoryPlace{directory_offset + shift, record_at, entries, shift};
}

std::expected<DirectoryPlace, std::string> place_directory(ArchiveSource& source) {
  auto end_at = find_end_record(source);
  if (!end_at) return std::unexpected(end_at.error());
  auto end = source.read_exact(*end_at, k_end_size);
  if (!end) return std::unexpected(end.error());
  // Copied: the next read may move the window.
  std::array<std::uint8_t, k_end_size> end_record{};
  std::copy(end->begin(), end->end(), end_record.begin());

  // Fewer than 20 bytes before the end record leave no room for a locator; the check also keeps
  // the subtraction below from wrapping.
  if (*end_at >= k_zip64_locator_size) {
    auto locator = source.read_exact(*end_at - k_zip64_locator_size, k_zip64_locator_size);
    if (!locator) return std::unexpected(locator.error());
    // ZIP64 is recognised only by a locator directly in front of the end record; the classic
    // record's fields are then not used.
    if (le32(*locator, 0) == k_zip64_locator_signature) {
      std::array<std::uint8_t, k_zip64_locator_size> copy{};
      std::copy(locator->begin(), locator->end(), copy.begin());
      return place_zip64(source, copy, *end_at);
    }
  }
  return place_classic(end_record, *end_at);
}

// Sequential reads inside the directory's bytes; a record that runs past them is cut short.
class DirectoryReader {
 public:
  DirectoryReader(ArchiveSource& source, std::uint64_t at, std::uint64_t end) : source_(source), at_(at), end_(end) {}

  std::expected<std::span<const std::uint8_t>, std::string> take(std::size_t count) {
    // at_ never passes end_: both placements put the start at or before the end, and at_ moves
    // only by counts this test allowed, so end_ - at_ cannot wrap.
    if (count > end_ - at_) return std::unexpected(std::string(k_truncated_record));
    auto bytes = source_.read_exact(at_, count);
    if (bytes) at_ += count;
    return bytes;
  }

 private:
  ArchiveSource& source_;
  std::uint64_t at_;
  std::uint64_t end_;
};

// The values of a ZIP64 extra field, present in this order for each 32-bit field that is full.
struct Zip64Needs {
  bool uncompressed_size = false;
  bool compressed_size = false;
  bool header_offset = false;
  bool disk = false;
};

std::expected<void, std::string> read_zip64_field(std::span<const std::uint8_t> data, const Zip64Needs& needs,
                                                  ZipEntry& entry) {
  std::size_t at = 0;
  auto next64 = [&]() -> std::optional<std::uint64_t> {
    // at never exceeds data.size(), so the difference cannot wrap; a missing value is a truncated
    // record.
    if (data.size() - at < 8) return std::nullopt;
    const std::uint64_t value = le64(data, at);
    at += 8;
    return value;
  };
  // The uncompressed size is not kept, since ZipEntry has no place for it, but its eight bytes
  // come first and must be there.
  if (needs.uncompressed_size && !next64()) return std::unexpected(std::string(k_truncated_record));
  if (needs.compressed_size) {
    const auto value = next64();
    if (!value) return std::unexpected(std::string(k_truncated_record));
    entry.compressed_size = *value;
  }
  if (needs.header_offset) {
    const auto value = next64();
    if (!value) return std::unexpected(std::string(k_truncated_record));
    entry.header_offset = *value;
  }
  // The four-byte disk number only has to be present; its value is not used.
  if (needs.disk && data.size() - at < 4) return std::unexpected(std::string(k_truncated_record));
  return {};
}

// WinZip's AE-1/AE-2 field: vendor version, vendor "AE", key strength, the real method.
std::expected<void, std::string> check_aes_field(std::span<const std::uint8_t> data) {
  if (data.size() != k_aes_extra_size) return invalid("AES extra data field has an unsupported length");
  const std::uint16_t version = le16(data, 0);
  if (version != 1 && version != 2) return invalid("Invalid AES vendor version");
  if (le16(data, 2) != k_aes_vendor) return invalid("Invalid AES vendor");
  const std::uint8_t strength = data[4];
  if (strength < 1 || strength > 3) return invalid("Invalid AES encryption strength");
  return {};
}

// Walks the extra fields. A field whose stated length runs past the area ends the walk: such
// padding is left by some writers and says nothing this reader needs.
std::expected<bool, std::string> read_extra_fields(std::span<const std::uint8_t> extra, const Zip64Needs& needs,
                                                   ZipEntry& entry) {
  bool has_aes = false;
  std::size_t at = 0;
  // A field needs four bytes for id and length; fewer trailing bytes are left unread.
  while (extra.size() - at >= 4) {
    const std::uint16_t id = le16(extra, at);
    const std::uint16_t length = le16(extra, at + 2);
    at += 4;
    if (length > extra.size() - at) break;
    const auto data = extra.subspan(at, length);
    at += length;
    // Fields with any other id are stepped over; a second ZIP64 field overwrites what the first
    // set.
    if (id == k_zip64_extra_id) {
      if (auto read = read_zip64_field(data, needs, entry); !read) return std::unexpected(read.error());
    } else if (id == k_aes_extra_id) {
      if (auto checked = check_aes_field(data); !checked) return std::unexpected(checked.error());
      has_aes = true;
    }
  }
  // Whether an AES field was seen; read_entry requires one for method 99.
  return has_aes;
}

std::expected<ZipEntry, std::string> read_entry(DirectoryReader& reader, std::uint64_t shift) {
  auto fixed = reader.take(k_central_header_size);
  if (!fixed) return std::unexpected(fixed.error());
  if (le32(*fixed, 0) != k_central_header_signature) return invalid("Invalid Central Directory header");

  ZipEntry entry;
  entry.made_by = le16(*fixed, 4);
  entry.flags = le16(*fixed, 8);
  entry.method = le16(*fixed, 10);
  entry.crc32 = le32(*fixed, 16);
  const std::uint32_t compressed_size = le32(*fixed, 20);
  const std::uint32_t uncompressed_size = le32(*fixed, 24);
  const std::uint16_t name_length = le16(*fixed, 28);
  const std::uint16_t extra_length = le16(*fixed, 30);
  const std::uint16_t comment_length = le16(*fixed, 32);
  const std::uint16_t disk = le16(*fixed, 34);
  entry.external_attributes = le32(*fixed, 38);
  const std::uint32_t header_offset = le32(*fixed, 42);
  entry.compressed_size = compressed_size;
  entry.header_offset = header_offset;

  auto name = reader.take(name_length);
  if (!name) return std::unexpected(name.error());
  entry.name = decode_entry_name(*name, (entry.flags & k_flag_utf8_name) != 0);

  auto extra = reader.take(extra_length);
  if (!extra) return std::unexpected(extra.error());
  // A 32-bit field at 0xFFFFFFFF, or the disk at 0xFFFF, means the value sits in the ZIP64 extra
  // field; these flags say which values it holds, in order.
  const Zip64Needs needs{uncompressed_size == 0xFFFFFFFF, compressed_size == 0xFFFFFFFF,
                         header_offset == 0xFFFFFFFF, disk == 0xFFFF};
  auto has_aes = read_extra_fields(*extra, needs, entry);
  if (!has_aes) return std::unexpected(has_aes.error());

  // The comment is skipped but must fit, so the next entry starts right after it.
  if (auto comment = reader.take(comment_length); !comment) return std::unexpected(comment.error());

  // Checked only after the extra fields, since the AES field may appear anywhere among them.
  if (entry.method == k_aes_method && !*has_aes) return invalid("AES encryption without AES extra data field");
  // Guards the addition; a stored offset 0x100 with shift 0x40 becomes 0x140.
  if (entry.header_offset > k_max_u64 - shift) return invalid("Archive header is too large");
  entry.header_offset += shift;
  return entry;
}

}  // namespace

bool ZipEntry::encrypted() const { return (flags & k_flag_encrypted) != 0 || method == k_aes_method; }

std::uint32_t ZipEntry::unix_permissions() const {
  // Only a Unix host (high byte 3) stores a mode; any other gives 0.
  if ((made_by >> 8) != k_host_unix) return 0;
  // The Unix mode sits in the top 16 bits; type and special bits are dropped. Example: 0x81A40000
  // holds 0100644, giving 0644.
  return (external_attributes >> 16) & 0777;
}

std::expected<std::vector<ZipEntry>, std::string> read_zip_directory(ArchiveSource& source) {
  auto place = place_directory(source);
  if (!place) return std::unexpected(place.error());
  // A start beyond the file means the directory cannot be there at all.
  if (place->start > source.size()) return invalid("Could not seek to start of central directory");

  DirectoryReader reader(source, place->start, place->end);
  std::vector<ZipEntry> entries;
  // The stated count is not trusted for the reservation: each entry needs 46 bytes at least.
  entries.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(place->entries, (place->end - place->start) / k_central_header_size)));
  // Exactly the stated count is read; a count too high fails in take as a truncated record, and
  // bytes left over before the end are ignored.
  for (std::uint64_t i = 0; i < place->entries; ++i) {
    auto entry = read_entry(reader, place->shift);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace launcher::archive
