#include "kit/base/DataKeyResolver.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

constexpr std::size_t kMintedKeySize = 32;

// AES-GCM takes 16, 24 or 32 key bytes; under any other length every seal would fail.
bool usableKeySize(std::size_t size) { return size == 16 || size == 24 || size == 32; }

}  // namespace

StoredDataKey StoredDataKey::fromBase64(std::string_view text) {
  auto key = crypto::base64Decode(text);
  if (!key) return unavailable("the stored item is not Base64 text");
  return found(std::move(*key));
}

DataKeyResolver::DataKeyResolver(std::string account, std::string label, std::string withoutKey)
    : account_(std::move(account)), label_(std::move(label)), withoutKey_(std::move(withoutKey)) {}

void DataKeyResolver::setKeychainRead(ReadHook hook) {
  std::lock_guard lock(mutex_);
  read_ = std::move(hook);
}

void DataKeyResolver::setKeychainWrite(WriteHook hook) {
  std::lock_guard lock(mutex_);
  write_ = std::move(hook);
}

bool DataKeyResolver::hasKeychainRead() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(read_);
}

bool DataKeyResolver::hasKeychainWrite() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(write_);
}

std::optional<crypto::Bytes> DataKeyResolver::noKey(const std::string& what) const {
  log("privacy", label_ + " " + what + " — " + withoutKey_);
  return std::nullopt;
}

std::optional<crypto::Bytes> DataKeyResolver::resolve() const {
  ReadHook read;
  WriteHook write;
  {
    std::lock_guard lock(mutex_);
    read = read_;
    write = write_;
  }

  if (read) {
    StoredDataKey stored = read();
    switch (stored.status) {
      case StoredDataKey::Status::found:
        if (!usableKeySize(stored.key.size())) {
          // Not ours to replace: a new key over it would only hide the problem.
          return noKey("unavailable (the stored item holds " + std::to_string(stored.key.size()) +
                       " bytes, not an AES key)");
        }
        return std::move(stored.key);
      case StoredDataKey::Status::unavailable:
        // Minting now would replace a key that is only momentarily unreadable.
        return noKey("unavailable (" + stored.reason + ")");
      case StoredDataKey::Status::notFound:
        break;
    }
  }
  if (!write) return std::nullopt;

  crypto::Bytes key;
  try {
    key = crypto::randomBytes(kMintedKeySize);
  } catch (const Error& e) {
    return noKey(std::string("could not be generated (") + e.what() + ")");
  }
  // A key that was not stored is lost at the next launch, and with it everything sealed
  // under it: better nothing sealed than something sealed for this process only.
  if (!write(key)) return noKey("could not be stored");
  return key;
}

}  // namespace lumo
