#include "kit/model/EgressLedgerKeyResolver.hpp"

#include <gtest/gtest.h>
#include "kit/base/test/DataKeyRules.hpp"

namespace lumo {
namespace {

TEST(EgressLedgerKeyResolver, FollowsTheDataKeyRules) {
  test::expectDataKeyRules(EgressLedgerKeyResolver::resolver(),
                           "lumo ⟫ privacy: egress-ledger key ");
}

}  // namespace
}  // namespace lumo
