#include "kit/base/DataKeyResolver.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <system_error>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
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

std::optional<crypto::Bytes> DataKeyResolver::resolve(bool mayMint) const {
  ReadHook read;
  WriteHook write;
  {
    std::lock_guard lock(mutex_);
    read = read_;
    write = write_;
  }

  if (read) {
    if (auto settled = settle(read())) return *settled;
  }
  if (!write || !mayMint) return std::nullopt;

  // Two processes finding no key at once would each mint one, and one of them would go on
  // sealing with a key the keyring no longer holds. Minting is serialised across this
  // user's processes, and whoever comes second finds the first one's key.
  const FileLock::Guard minting(mintLockPath());
  if (read && minting.locked()) {
    if (auto settled = settle(read())) return *settled;
  }

  crypto::Bytes key;
  try {
    key = crypto::randomBytes(kMintedKeySize);
  } catch (const Error& e) {
    return noKey(std::string("could not be generated (") + e.what() + ")");
  }
  const bool stored = write(key);
  // What the keyring holds now is the key, whoever stored it: adopt it.
  if (read) {
    StoredDataKey now = read();
    if (now.status == StoredDataKey::Status::found && usableKeySize(now.key.size())) {
      return std::move(now.key);
    }
  }
  // A key that was not stored is lost at the next launch, and with it everything sealed
  // under it: better nothing sealed than something sealed for this process only.
  if (!stored) return noKey("could not be stored");
  return key;
}

std::optional<std::optional<crypto::Bytes>> DataKeyResolver::settle(StoredDataKey stored) const {
  switch (stored.status) {
    case StoredDataKey::Status::found:
      if (!usableKeySize(stored.key.size())) {
        // Not ours to replace: a new key over it would only hide the problem.
        return noKey("unavailable (the stored item holds " + std::to_string(stored.key.size()) +
                     " bytes, not an AES key)");
      }
      return std::optional(std::move(stored.key));
    case StoredDataKey::Status::unavailable:
      // Minting now would replace a key that is only momentarily unreadable.
      return noKey("unavailable (" + stored.reason + ")");
    case StoredDataKey::Status::notFound:
      break;
  }
  return std::nullopt;
}

std::filesystem::path DataKeyResolver::mintLockPath() const {
  // The per-user runtime folder when there is one (private to the user, emptied at
  // logout); the temp folder, with the uid in the name, otherwise.
  std::string name = "lumo-mint-";
  for (const char c : account_) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::filesystem::path(runtime) / name;
  std::error_code ec;
  auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / (name + "-" + std::to_string(::getuid()));
}

}  // namespace lumo
