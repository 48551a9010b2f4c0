#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "kit/base/Crypto.hpp"
#include "kit/perception/JournalCodec.hpp"

namespace lumo {

// Seals each line with AES-GCM under the journal key and stores it as standard Base64 of
// nonce (12) ‖ ciphertext ‖ tag (16), no associated data. Keys of 16, 24 or 32 bytes
// select AES-128/192/256; with any other length every seal fails and lines stay plain.
// `decode` returns its input for text that is not Base64, too short, or whose tag does
// not verify (another key, an altered line), so plain lines written before the key
// existed still read.
class EncryptedJournalCodec final : public JournalCodec {
 public:
  explicit EncryptedJournalCodec(crypto::Bytes key);
  std::string encode(std::string_view line) const override;
  std::string decode(std::string_view stored) const override;
  bool seals() const override;
  // HMAC-SHA-256 under a key derived from the journal key, so a hash never reveals or
  // reuses the sealing key itself; nullopt when the key cannot seal.
  std::optional<std::string> keyedHash(std::string_view text) const override;

 private:
  crypto::Bytes key_;
  crypto::Bytes hashKey_;
};

}  // namespace lumo
