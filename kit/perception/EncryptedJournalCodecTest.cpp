#include "kit/perception/EncryptedJournalCodec.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

const std::string kLine =
    R"({"app":"com.apple.mail","appName":"Mail","at":"2026-07-01T09:00:00Z","n":1,)"
    R"("until":"2026-07-01T09:00:00Z"})";

crypto::Bytes key(std::size_t size, std::uint8_t fill = 7) { return crypto::Bytes(size, fill); }

TEST(EncryptedJournalCodec, SealsEachLineWithAFreshNonceAsBase64) {
  const EncryptedJournalCodec codec(key(32));
  const std::string first = codec.encode(kLine);
  const std::string second = codec.encode(kLine);
  EXPECT_NE(first, second);
  EXPECT_EQ(codec.decode(first), kLine);
  EXPECT_EQ(codec.decode(second), kLine);

  // Base64 of nonce (12) + line + tag (16): 4·⌈(L+28)/3⌉ characters, no line breaks.
  EXPECT_EQ(first.size(), 4 * ((kLine.size() + 28 + 2) / 3));
  EXPECT_EQ(first.find('\n'), std::string::npos);
  EXPECT_EQ(crypto::base64Decode(first)->size(), kLine.size() + 28);
}

TEST(EncryptedJournalCodec, KeySizeSelectsTheCipherOrLeavesLinesPlain) {
  struct Case {
    std::size_t size;
    bool seals;
  };
  for (const Case c : {Case{16, true}, Case{24, true}, Case{32, true}, Case{0, false},
                       Case{31, false}, Case{33, false}}) {
    const EncryptedJournalCodec codec(key(c.size));
    const std::string stored = codec.encode(kLine);
    EXPECT_EQ(stored != kLine, c.seals) << c.size;
    EXPECT_EQ(codec.decode(stored), kLine) << c.size;
  }
  // A 16-byte key is not a 32-byte key padded: the two cannot read each other.
  const std::string sealed128 = EncryptedJournalCodec(key(16)).encode(kLine);
  EXPECT_EQ(EncryptedJournalCodec(key(32)).decode(sealed128), sealed128);
}

TEST(EncryptedJournalCodec, DecodeReturnsAnythingItCannotOpenUnchanged) {
  const EncryptedJournalCodec codec(key(32));
  const std::string sealed = codec.encode(kLine);
  std::string flipped = sealed;
  flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
  std::string padding = crypto::base64Encode(std::string_view("x"));  // "eA=="
  padding[1] = 'B';                                                   // "eB==": bits set

  const std::vector<std::string> inputs = {
      kLine,                                            // plain line
      "",                                               // nothing
      "garbage that is not base64 !!",                  //
      flipped,                                          // one character changed
      sealed.substr(0, sealed.size() - 8),              // truncated
      crypto::base64Encode(crypto::Bytes(27, 1)),       // shorter than nonce + tag
      EncryptedJournalCodec(key(32, 9)).encode(kLine),  // another key
      padding,                                          // non-canonical padding
  };
  for (const auto& in : inputs) EXPECT_EQ(codec.decode(in), in) << in;
}

TEST(PassthroughJournalCodec, ReturnsItsInputByteForByte) {
  const PassthroughJournalCodec codec;
  const std::string bytes("a\0b\xff{}", 6);
  EXPECT_EQ(codec.encode(bytes), bytes);
  EXPECT_EQ(codec.decode(bytes), bytes);
}

}  // namespace
}  // namespace lumo
