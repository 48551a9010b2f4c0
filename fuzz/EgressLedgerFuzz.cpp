// Egress ledger lines, the chain check over a whole file, and sealed sidecars: the input
// up to its first NUL byte is the chain file, the rest every entry's sidecar.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/base/Files.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/EgressLedger.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace(fuzz::scratch());
  static EgressLedger ledger(workspace, crypto::Bytes(32, 0x33));
  const auto [chain, sidecar] = fuzz::split(fuzz::text(data, size));

  EgressLedgerEntry::fromLine(chain);
  std::filesystem::remove_all(ledger.sidecarsDir());
  fuzz::write(ledger.chainURL(), chain);
  ledger.verify();
  // Only a hash the ledger would name a file by gets a sidecar: any other (a "../x", a
  // name through a file) would have the harness write outside its folder or fail on its
  // own, a false crash; the ledger is asked about it all the same. payload() reads the
  // chain again each time, so the first few entries show it: all of a 100,000-line chain
  // would only make the harness quadratic.
  const auto entries = ledger.entries();
  for (std::size_t i = 0; i < std::min<std::size_t>(entries.size(), 8); ++i) {
    const auto& entry = entries[i];
    if (isSha256Hex(entry.hash)) fuzz::write(ledger.sidecarsDir() / (entry.hash + ".enc"), sidecar);
    ledger.payload(entry.hash);
  }
  return 0;
}
