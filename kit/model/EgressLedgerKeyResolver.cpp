#include "kit/model/EgressLedgerKeyResolver.hpp"

#include <mutex>

#include "kit/base/Log.hpp"

namespace lumo {

namespace {

std::mutex hooksMutex;
EgressLedgerKeyResolver::ReadHook readHook;
EgressLedgerKeyResolver::WriteHook writeHook;

}  // namespace

void EgressLedgerKeyResolver::setKeychainRead(ReadHook hook) {
  std::lock_guard lock(hooksMutex);
  readHook = std::move(hook);
}

void EgressLedgerKeyResolver::setKeychainWrite(WriteHook hook) {
  std::lock_guard lock(hooksMutex);
  writeHook = std::move(hook);
}

std::optional<crypto::Bytes> EgressLedgerKeyResolver::resolve() {
  ReadHook read;
  WriteHook write;
  {
    std::lock_guard lock(hooksMutex);
    read = readHook;
    write = writeHook;
  }
  if (read) {
    StoredLedgerKey stored = read();
    switch (stored.status) {
      case StoredLedgerKey::Status::found:
        return std::move(stored.key);
      case StoredLedgerKey::Status::unavailable:
        log("privacy", "egress-ledger key unavailable (" + stored.reason +
                           "); egress attempts are not recorded");
        return std::nullopt;
      case StoredLedgerKey::Status::notFound:
        break;
    }
  }
  if (!write) return std::nullopt;
  crypto::Bytes key;
  try {
    key = crypto::randomBytes(32);
  } catch (const std::exception& e) {
    log("privacy", std::string("egress-ledger key could not be minted: ") + e.what());
    return std::nullopt;
  }
  // Used for this process even when storing fails: the chain is still written, and
  // only this run's payloads become unreadable after the next launch.
  write(key);
  return key;
}

}  // namespace lumo
