#pragma once
#include "kit/base/DataKeyResolver.hpp"

namespace lumo {

// The key that seals the egress ledger's payload sidecars. Without one the app keeps no
// ledger and attempts go unrecorded.
struct EgressLedgerKey {
  static constexpr const char* account = "egress-ledger-key";
  static constexpr const char* label = "egress-ledger key";
  static constexpr const char* withoutKey = "egress attempts are not recorded";
};

using EgressLedgerKeyResolver = ProcessDataKeyResolver<EgressLedgerKey>;

}  // namespace lumo
