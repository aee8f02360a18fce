// Update verification against keys and signatures made by the minisign tool at test time; every
// refusal is checked against the tool's own verdict on the same files.
#include <gtest/gtest.h>

#include <functional>

#include "framework/plugins/updater/minisign.h"
#include "framework/plugins/updater/update_verify.h"
#include "tests/plugins/updater_test_support.h"

namespace {

using framework::plugins::updater::Blake2b512;
using framework::plugins::updater::MinisignPublicKey;
using framework::plugins::updater::MinisignSignature;
using framework::plugins::updater::read_update_trust;
using framework::plugins::updater::verify_update;
using framework::system::ScratchFile;
using torvi::testing::base64_of;
using torvi::testing::bytes_of_base64;
using torvi::testing::MinisignKeyPair;
using torvi::testing::random_bytes;
using torvi::testing::scratch_with;
using torvi::testing::shell_quoted;
using torvi::testing::run_tool;
using torvi::testing::ScratchFolder;

// The lines of a signature file, edited and put back together as base64.
std::vector<std::string> lines_of(const std::string& base64_file) {
  // Files are kept as base64 text; decoding gives their lines. Only text ending in a line feed is
  // collected, so anything after the last line feed is dropped.
  std::string text = bytes_of_base64(base64_file);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string file_of(const std::vector<std::string>& lines) {
  std::string text;
  // Every line gets its line feed back, so a round trip through lines_of restores a well-formed
  // file.
  for (const auto& line : lines) text += line + "\n";
  return base64_of(text);
}

// Edits the decoded bytes of the signature line (algorithm, key id, signature).
std::string with_signature_bytes(const std::string& base64_file, const std::function<void(std::string&)>& edit) {
  auto lines = lines_of(base64_file);
  // at(1) throws when the file has fewer than two lines. The signature line is itself base64; its
  // raw bytes are two naming the algorithm, then the eight-byte key id, then the signature.
  std::string bytes = bytes_of_base64(lines.at(1));
  edit(bytes);
  lines[1] = base64_of(bytes);
  return file_of(lines);
}

class UpdateVerification : public ::testing::Test {
 protected:
  void SetUp() override {
    // The update is written once and signed three ways: by our key in the default and legacy
    // forms, and by the other key, which the checks never trust.
    torvi::testing::write_file(update_path, update);
    good = ours.sign(update_path);
    legacy = ours.sign(update_path, true);
    by_other = other.sign(update_path);
  }

  // Our verdict on the file and signature, with minisign's verdict on the same pair alongside.
  struct Verdicts {
    std::expected<void, std::string> ours;
    bool minisign_accepts;
  };
  Verdicts verdicts(const std::string& file_bytes, const std::string& signature) {
    // Both verdicts read the same pair, written fresh for each call.
    auto file_path = folder / "checked.bin";
    auto signature_path = folder / "checked.bin.minisig";
    torvi::testing::write_file(file_path, file_bytes);
    // What the tool reads: the decoded file, or the text itself where it is no base64.
    std::string signature_file = signature;
    // The tool gets the decoded file. Where decoding throws, as for a signature cut in the middle,
    // it gets the text unchanged, so it too sees a broken file.
    try {
      signature_file = bytes_of_base64(signature);
    } catch (const std::runtime_error&) {
    }
    torvi::testing::write_file(signature_path, signature_file);
    // -V verifies, -q silences output, -p names our public key file, -x the signature and -m the
    // file. Exit status 0 means the tool accepts.
    auto tool = run_tool("minisign -V -q -p " + shell_quoted(ours.public_key_file()) + " -x " + shell_quoted(signature_path) +
                         " -m " + shell_quoted(file_path));
    // Ours is always checked against our key. A signature that cannot be read fails here, before
    // verify_update runs, and the tool's verdict is still returned alongside.
    auto trust = read_update_trust(ours.pubkey(), signature);
    if (!trust) return {std::unexpected(trust.error()), tool.status == 0};
    // The file reaches verify_update as a scratch file, so its digest is taken while it is read.
    return {verify_update(*trust, scratch_with(file_bytes)), tool.status == 0};
  }

  ScratchFolder folder;
  MinisignKeyPair ours{folder.path(), "ours"};
  MinisignKeyPair other{folder.path(), "other"};
  // Several read pieces long, so that the streamed digest crosses piece boundaries.
  std::string update = random_bytes(200'003, 7);
  std::filesystem::path update_path = folder / "update.bin";
  std::string good, legacy, by_other;
};

TEST_F(UpdateVerification, SignaturesOfTheToolVerify) {
  // Both forms must pass with the tool and with ours.
  for (const auto* signature : {&good, &legacy}) {
    auto verdict = verdicts(update, *signature);
    EXPECT_TRUE(verdict.minisign_accepts);
    EXPECT_TRUE(verdict.ours.has_value()) << (verdict.ours ? "" : verdict.ours.error());
  }
  // The default form is the prehashed one, the legacy form signs the bytes themselves.
  EXPECT_EQ(bytes_of_base64(lines_of(good).at(1)).substr(0, 2), "ED");
  EXPECT_EQ(bytes_of_base64(lines_of(legacy).at(1)).substr(0, 2), "Ed");
}

TEST_F(UpdateVerification, EveryTamperingIsRefused) {
  std::string flipped = update;
  // One low bit is flipped in the middle of the 200'003 bytes, well past the first read piece.
  flipped[100'000] = static_cast<char>(flipped[100'000] ^ 0x01);
  // Bytes 2 to 9 of the decoded signature line are the key id, kept here to graft onto the other
  // key's signature.
  auto ours_id = bytes_of_base64(lines_of(good).at(1)).substr(2, 8);
  struct Case {
    const char* what;
    std::string file;
    std::string signature;
    const char* error;
  };
  // Cases ending in this text all carry our key id, so the failure lies in the signature check
  // itself.
  const std::string not_ours = "The update's signature does not verify: the signature does not match the file";
  // Byte 1 switches the form between "ED" (prehashed) and "Ed" (legacy), so the signature is
  // checked against the wrong message and fails with the file text. Flipping bit 0x40 of byte 5
  // changes a key id byte. (size / 2) | 1 makes the cut length odd, never a multiple of four, so
  // it cannot be base64; a 300-character file keeps 151.
  const Case cases[] = {
      {"a flipped byte in the file", flipped, good, not_ours.c_str()},
      {"a flipped byte, legacy signature", flipped, legacy, not_ours.c_str()},
      {"a signature by another key", update, by_other,
       "The update's signature does not verify: the signature was made by another key"},
      {"another key's signature under our key id", update,
       with_signature_bytes(by_other, [&](std::string& bytes) { bytes.replace(2, 8, ours_id); }), not_ours.c_str()},
      {"our signature with a wrong key id", update,
       with_signature_bytes(good, [](std::string& bytes) { bytes[5] = static_cast<char>(bytes[5] ^ 0x40); }),
       "The update's signature does not verify: the signature was made by another key"},
      {"a tampered trusted comment", update,
       [&] {
         auto lines = lines_of(good);
         // Only the trusted comment changes, while the global signature on the next line still
         // covers the old one.
         lines[2] = "trusted comment: timestamp:1700000000\tfile:other";
         return file_of(lines);
       }(),
       "The update's signature does not verify: the trusted comment does not match its signature"},
      {"a prehashed signature relabelled as a legacy one", update,
       with_signature_bytes(good, [](std::string& bytes) { bytes[1] = 'd'; }), not_ours.c_str()},
      {"a legacy signature relabelled as a prehashed one", update,
       with_signature_bytes(legacy, [](std::string& bytes) { bytes[1] = 'D'; }), not_ours.c_str()},
      {"a signature cut after its third line", update,
       [&] {
         auto lines = lines_of(good);
         // Dropping the last line removes the global signature and leaves three lines.
         lines.pop_back();
         return file_of(lines);
       }(),
       "The update cannot be verified: invalid signature: expected four lines"},
      {"a signature text cut in the middle", update, good.substr(0, (good.size() / 2) | 1),
       "The update cannot be verified: invalid signature: the text is not base64"},
      {"an empty signature", update, "", "The update cannot be verified: invalid signature: expected four lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto verdict = verdicts(c.file, c.signature);
    // Every refusal must also be a refusal by the tool, so no case tests a rule stricter than
    // minisign's own.
    EXPECT_FALSE(verdict.minisign_accepts) << "the tool itself accepts the case";
    ASSERT_FALSE(verdict.ours.has_value());
    // Only prefixes are compared, so the texts may carry more detail after them.
    EXPECT_TRUE(verdict.ours.error().starts_with(c.error)) << verdict.ours.error();
  }
}

TEST(MinisignFiles, MalformedKeysAndSignaturesAreRefusedWithTheirReason) {
  // Each file here is base64 of the whole text, the form the parsers take.
  auto file = [](const std::string& text) { return base64_of(text); };
  // The key line is the two-byte algorithm name plus 40 filler bytes, the 42 the parser requires.
  // The signature line is 2 + 72 = 74 bytes, and the global signature is 64.
  const std::string key_line = base64_of(std::string("Ed") + std::string(40, 'k'));
  const std::string sig_line = base64_of(std::string("ED") + std::string(72, 's'));
  const std::string global_line = base64_of(std::string(64, 'g'));
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  // A leading blank makes the outer text fail as base64 rather than being trimmed. "YR==" fails
  // because with two padding characters the low four bits of R must be zero, and they are not. The
  // NUL case uses the length constructor: 22 is the 20 characters of the comment line plus the NUL
  // and the line feed.
  const Case keys[] = {
      {"well formed", file("untrusted comment: k\n" + key_line + "\n"), ""},
      {"without the line end", file("untrusted comment: k\n" + key_line), ""},
      {"with CR LF", file("untrusted comment: k\r\n" + key_line + "\r\n"), ""},
      {"blanks around the base64", " " + file("untrusted comment: k\n" + key_line + "\n"), "the text is not base64"},
      {"URL-safe alphabet", "YWJj-_8=", "the text is not base64"},
      {"stray bits in the padding", "YR==", "the text is not base64"},
      {"the key line alone", file(key_line + "\n"), "expected an untrusted comment line and a key line"},
      {"a third line", file("untrusted comment: k\n" + key_line + "\nmore\n"),
       "expected an untrusted comment line and a key line"},
      {"a short key", file("untrusted comment: k\n" + base64_of("Ed" + std::string(39, 'k')) + "\n"),
       "the key line is not 42 bytes of base64"},
      {"another algorithm", file("untrusted comment: k\n" + base64_of("ED" + std::string(40, 'k')) + "\n"),
       "the key is not an Ed25519 key"},
      {"a NUL byte", file(std::string("untrusted comment: k\0\n", 22) + key_line + "\n"), "the file holds a NUL byte"},
  };
  for (const auto& c : keys) {
    SCOPED_TRACE(c.what);
    auto parsed = MinisignPublicKey::parse(c.text);
    // An empty expected text marks a case that must parse.
    if (*c.error == '\0') {
      EXPECT_TRUE(parsed.has_value()) << parsed.error();
    } else {
      ASSERT_FALSE(parsed.has_value());
      // Key errors carry the prefix "invalid public key: " and signature errors "invalid
      // signature: ".
      EXPECT_EQ(parsed.error(), "invalid public key: " + std::string(c.error));
    }
  }
  const std::string trusted = "trusted comment: t\n";
  // "EX" is neither known algorithm name, so that line is refused although its length is right.
  const Case signatures[] = {
      {"well formed", file("untrusted comment: u\n" + sig_line + "\n" + trusted + global_line + "\n"), ""},
      {"no untrusted comment", file("comment: u\n" + sig_line + "\n" + trusted + global_line + "\n"),
       "the first line is not an untrusted comment"},
      {"a 73-byte signature line",
       file("untrusted comment: u\n" + base64_of("ED" + std::string(71, 's')) + "\n" + trusted + global_line + "\n"),
       "the signature line is not 74 bytes of base64"},
      {"an unknown algorithm",
       file("untrusted comment: u\n" + base64_of("EX" + std::string(72, 's')) + "\n" + trusted + global_line + "\n"),
       "unknown signature algorithm"},
      {"no trusted comment", file("untrusted comment: u\n" + sig_line + "\ncomment: t\n" + global_line + "\n"),
       "the third line is not a trusted comment"},
      {"a short global signature",
       file("untrusted comment: u\n" + sig_line + "\n" + trusted + base64_of(std::string(63, 'g')) + "\n"),
       "the global signature is not 64 bytes of base64"},
      {"a fifth line", file("untrusted comment: u\n" + sig_line + "\n" + trusted + global_line + "\nx\n"),
       "expected four lines"},
  };
  for (const auto& c : signatures) {
    SCOPED_TRACE(c.what);
    auto parsed = MinisignSignature::parse(c.text);
    if (*c.error == '\0') {
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      // The parsed comment is the text after "trusted comment: ".
      EXPECT_EQ(parsed->trusted_comment, "t");
    } else {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error(), "invalid signature: " + std::string(c.error));
    }
  }
}

TEST(MinisignFiles, KeyIdsReadAsTheToolPrintsThem) {
  ScratchFolder folder;
  MinisignKeyPair pair(folder.path(), "k");
  auto key = MinisignPublicKey::parse(pair.pubkey());
  ASSERT_TRUE(key.has_value()) << key.error();
  // The tool's comment line names the id: "untrusted comment: minisign public key <ID>".
  auto comment = torvi::testing::read_file(pair.public_key_file());
  EXPECT_EQ(comment.substr(0, comment.find('\n')),
            "untrusted comment: minisign public key " + framework::plugins::updater::key_id_text(key->key_id));
}

TEST(MinisignFiles, KeyIdTextsHaveNoLeadingZeros) {
  using framework::plugins::updater::key_id_text;
  // Little-endian in the file, printed as one number: a random id starts with a zero digit one
  // time in sixteen, which the tool does not print.
  EXPECT_EQ(key_id_text({0xC3, 0xCC, 0x65, 0x98, 0xFB, 0xFF, 0x34, 0x04}), "434FFFB9865CCC3");
  EXPECT_EQ(key_id_text({0x3E, 0x17, 0x7B, 0xE7, 0x73, 0xD8, 0xCD, 0x36}), "36CDD873E77B173E");
  EXPECT_EQ(key_id_text({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
  EXPECT_EQ(key_id_text({0, 0, 0, 0, 0, 0, 0, 0}), "0");
}

TEST(Blake2b512, StreamedDigestMatchesPythonsHashlib) {
  ScratchFolder folder;
  // The sizes cover empty input, one byte, exactly one 128-byte BLAKE2b block, and a size that is
  // no multiple of it.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{128}, std::size_t{70'001}}) {
    std::string bytes = random_bytes(size, static_cast<unsigned>(size));
    torvi::testing::write_file(folder / "data", bytes);
    // hashlib.blake2b defaults to a 64-byte digest, matching Blake2b512, and print adds the line
    // feed compared below.
    auto oracle = run_tool("python3 -c 'import hashlib,sys; print(hashlib.blake2b(open(sys.argv[1],\"rb\").read()).hexdigest())' " +
                           shell_quoted(folder / "data"));
    ASSERT_EQ(oracle.status, 0) << oracle.output;
    Blake2b512 hash;
    // Uneven pieces, as a network delivers them.
    for (std::size_t at = 0; at < size; at += 1000 + at % 7) {
      // Steps are 1000 + at % 7: 1000 at offset 0, 1006 at 1000, then 1004 at 2006. min cuts the
      // last piece at the end, and for size 0 update is never called.
      hash.update({reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, std::min<std::size_t>(1000 + at % 7, size - at)});
    }
    std::string hex;
    for (auto byte : hash.finish()) {
      // Lower-case hex, high nibble first, two characters per byte, as hexdigest prints.
      static constexpr char k_hex[] = "0123456789abcdef";
      hex += k_hex[byte >> 4];
      hex += k_hex[byte & 15];
    }
    EXPECT_EQ(hex + "\n", oracle.output) << size;
  }
}

}  // namespace
