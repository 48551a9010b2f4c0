#include "kit/perception/EncryptedJournalCodec.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

// AES-GCM keys: 32 bytes as minted, 16 or 24 when stored by hand.
bool isUsableKeySize(std::size_t size) { return size == 16 || size == 24 || size == 32; }

}  // namespace

EncryptedJournalCodec::EncryptedJournalCodec(crypto::Bytes key) : key_(std::move(key)) {
  if (isUsableKeySize(key_.size())) {
    hashKey_ = crypto::toBytes(crypto::hmacSha256Hex(key_, "lumo side-file names"));
  }
  if (!isUsableKeySize(key_.size())) {
    log("privacy", "journal key has " + std::to_string(key_.size()) +
                       " bytes (not 16, 24 or 32) — nothing seen is journaled");
  }
}

std::string EncryptedJournalCodec::encode(std::string_view line) const {
  if (!isUsableKeySize(key_.size())) return std::string(line);
  try {
    return crypto::base64Encode(crypto::aesGcmSeal(key_, line));
  } catch (const Error&) {
    return std::string(line);
  }
}

bool EncryptedJournalCodec::seals() const { return isUsableKeySize(key_.size()); }

std::optional<std::string> EncryptedJournalCodec::keyedHash(std::string_view text) const {
  if (hashKey_.empty()) return std::nullopt;
  try {
    return crypto::hmacSha256Hex(hashKey_, text);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string EncryptedJournalCodec::decode(std::string_view stored) const {
  auto box = crypto::base64Decode(stored);
  if (!box) return std::string(stored);
  auto plain = crypto::aesGcmOpen(key_, *box);
  if (!plain) return std::string(stored);
  return std::move(*plain);
}

}  // namespace lumo
