#pragma once
#include "kit/base/DataKeyResolver.hpp"

namespace lumo {

// The key that seals the egress ledger's payload sidecars. Without one the app keeps no
// ledger and attempts go unrecorded.
struct EgressLedgerKey {
  static constexpr const char* account = "egress-ledger-key";
  static constexpr const char* label = "egress-ledger key";
  static constexpr const char* withoutKey = "nothing goes to a cloud model until there is one";
};

using EgressLedgerKeyResolver = ProcessDataKeyResolver<EgressLedgerKey>;

}  // namespace lumo
