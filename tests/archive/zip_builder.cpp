/*
 * Serializes ZIP archives from plain descriptions. stored_entry and deflated_entry fill an entry
 * with its stored data and CRC-32. build_zip then lays out the local headers with their data, the
 * central directory, an optional ZIP64 end record and locator, and finally the end record. Offsets
 * written into the records count from the start of the archive proper and leave out the prefix,
 * which is prepended last. Every position reported in BuiltArchive is absolute in the final bytes,
 * so put16, put32 and put64 can overwrite exactly one field afterwards.
 */
#include "tests/archive/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace archive_test {

// Low byte first: 0x1234 becomes the bytes 0x34 then 0x12; le32 and le64 chain these halves in the
// same order.
std::string le16(std::uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string le32(std::uint32_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }

std::string le64(std::uint64_t value) {
  return le32(static_cast<std::uint32_t>(value)) + le32(static_cast<std::uint32_t>(value >> 32));
}

// When the field lies inside the bytes, each put overwrites exactly its width and the length is
// unchanged; a position past the end throws std::out_of_range.
void put16(std::string& bytes, std::size_t at, std::uint16_t value) { bytes.replace(at, 2, le16(value)); }
void put32(std::string& bytes, std::size_t at, std::uint32_t value) { bytes.replace(at, 4, le32(value)); }
void put64(std::string& bytes, std::size_t at, std::uint64_t value) { bytes.replace(at, 8, le64(value)); }

std::uint32_t crc32_of(const std::string& content) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size()));
}

std::string raw_deflate(const std::string& content) {
  z_stream stream{};
  // A negative window size makes zlib write raw deflate data with no zlib header or checksum,
  // which is the form ZIP method 8 stores.
  if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound is the most output this input can need, so one deflate call with Z_FINISH must
  // end the stream, and total_out then gives the real length.
  std::string out(deflateBound(&stream, content.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

CraftedEntry stored_entry(const std::string& name, const std::string& content) {
  CraftedEntry entry;
  entry.name = name;
  entry.stored = content;
  entry.crc32 = crc32_of(content);
  return entry;
}

CraftedEntry deflated_entry(const std::string& name, const std::string& content) {
  CraftedEntry entry = stored_entry(name, content);
  entry.stored = raw_deflate(content);
  entry.method = 8;
  return entry;
}

std::string extra_field(std::uint16_t id, const std::string& data) {
  return le16(id) + le16(static_cast<std::uint16_t>(data.size())) + data;
}

std::string aes_data(std::uint16_t version, const std::string& vendor, std::uint8_t strength, std::uint16_t method) {
  return le16(version) + vendor + std::string(1, static_cast<char>(strength)) + le16(method);
}

BuiltArchive build_zip(const CraftedArchive& archive) {
  BuiltArchive built;
  std::string body;  // the archive itself; positions in it are the offsets its records state
  std::vector<std::uint64_t> offsets;
  for (const CraftedEntry& entry : archive.entries) {
    offsets.push_back(body.size());
    // offsets count from the archive proper and go into the records; the reported positions add
    // the prefix so that they index the final bytes.
    built.local_headers.push_back(archive.prefix.size() + body.size());
    // The date and time fields are fixed, and the uncompressed size is written as 0 in both
    // headers, so a ZIP64 field never needs a slot for it.
    body += le32(0x04034b50) + le16(20) + le16(entry.flags) + le16(entry.method) + le16(0) + le16(0x21) +
            le32(entry.crc32) + le32(static_cast<std::uint32_t>(entry.stored.size())) + le32(0) +
            le16(static_cast<std::uint16_t>(entry.name.size())) +
            le16(static_cast<std::uint16_t>(entry.local_extra.size())) + entry.name + entry.local_extra +
            entry.stored;
  }
  const std::uint64_t directory_offset = body.size();
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    const CraftedEntry& entry = archive.entries[i];
    std::string extra = entry.central_extra;
    std::uint32_t size_field = static_cast<std::uint32_t>(entry.stored.size());
    std::uint32_t offset_field = static_cast<std::uint32_t>(offsets[i]);
    if (entry.zip64_fields) {
      const std::uint64_t offset = entry.zip64_offset_override ? entry.zip64_offset_override : offsets[i];
      // The ZIP64 field leads the central extra and holds the compressed size and then the offset,
      // the two values whose 32-bit fields are set to 0xFFFFFFFF below.
      extra = extra_field(0x0001, le64(entry.stored.size()) + le64(offset)) + extra;
      size_field = 0xFFFFFFFF;
      offset_field = 0xFFFFFFFF;
    }
    built.central_headers.push_back(archive.prefix.size() + body.size());
    body += le32(0x02014b50) + le16(entry.made_by) + le16(20) + le16(entry.flags) + le16(entry.method) +
            le16(0) + le16(0x21) + le32(entry.crc32) + le32(size_field) + le32(0) +
            le16(static_cast<std::uint16_t>(entry.name.size())) + le16(static_cast<std::uint16_t>(extra.size())) +
            le16(0) + le16(0) + le16(0) + le32(entry.external_attributes) + le32(offset_field) + entry.name + extra;
  }
  const std::uint64_t directory_size = body.size() - directory_offset;
  const auto count = static_cast<std::uint16_t>(archive.entries.size());
  if (archive.zip64_end) {
    const std::uint64_t record_offset = body.size();
    built.zip64_end = archive.prefix.size() + body.size();
    // 44 is the record's length after its signature and size field: 56 bytes in all, minus 12.
    body += le32(0x06064b50) + le64(44) + le16(0x032D) + le16(45) + le32(0) + le32(0) + le64(count) +
            le64(count) + le64(directory_size) + le64(directory_offset);
    built.zip64_locator = archive.prefix.size() + body.size();
    body += le32(0x07064b50) + le32(0) + le64(record_offset) + le32(1);
  }
  built.end = archive.prefix.size() + body.size();
  if (archive.zip64_end) {
    // Every count, size and offset here holds its all-ones value, which sends readers on to the
    // ZIP64 record through the locator.
    body += le32(0x06054b50) + le16(0) + le16(0) + le16(0xFFFF) + le16(0xFFFF) + le32(0xFFFFFFFF) +
            le32(0xFFFFFFFF);
  } else {
    body += le32(0x06054b50) + le16(0) + le16(0) + le16(count) + le16(count) +
            le32(static_cast<std::uint32_t>(directory_size)) + le32(static_cast<std::uint32_t>(directory_offset));
  }
  // The comment length closes the end record; any trailer bytes after the comment are described by
  // no record.
  body += le16(static_cast<std::uint16_t>(archive.comment.size())) + archive.comment + archive.trailer;
  built.bytes = archive.prefix + body;
  return built;
}

}  // namespace archive_test
