/*
 * Checks the precedence of concealment reasons and the exact text they are stored as, taking every
 * input combination through both reason() and shouldConceal().
 */
#include "kit/guards/SuppressConcealment.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace lumo {
namespace {

using Reason = SuppressConcealment::Reason;

TEST(SuppressConcealment, ReasonFollowsPrecedenceSharingThenSealedThenPrivate) {
  struct Case {
    bool sharing, privateWindow, sealed;
    std::optional<Reason> reason;
  };
  // Three flags give eight combinations and all eight are listed, so any reordering of the checks
  // changes at least one row.
  const std::vector<Case> cases = {
      {false, false, false, std::nullopt},       {true, false, false, Reason::screenShare},
      {false, false, true, Reason::sealedSpace}, {false, true, false, Reason::privateWindow},
      {true, true, true, Reason::screenShare},   {false, true, true, Reason::sealedSpace},
      {true, true, false, Reason::screenShare},  {true, false, true, Reason::screenShare},
  };
  for (const auto& c : cases) {
    const auto got = SuppressConcealment::reason(c.sharing, c.privateWindow, c.sealed);
    EXPECT_EQ(got, c.reason) << c.sharing << c.privateWindow << c.sealed;
    // Ties the yes-or-no answer to the same row, so the two functions cannot drift apart.
    EXPECT_EQ(SuppressConcealment::shouldConceal(c.sharing, c.privateWindow, c.sealed),
              c.reason.has_value())
        << c.sharing << c.privateWindow << c.sealed;
  }
}

TEST(SuppressConcealment, RawValuesRoundTripAndOthersAreRefused) {
  for (auto r : {Reason::screenShare, Reason::privateWindow, Reason::sealedSpace}) {
    EXPECT_EQ(concealmentReasonFromRawValue(toString(r)), r) << toString(r);
  }
  // The round trip above would pass with any distinct wording; these literals fix the text itself.
  EXPECT_EQ(toString(Reason::screenShare), "screen is being shared");
  EXPECT_EQ(toString(Reason::privateWindow), "private window");
  EXPECT_EQ(toString(Reason::sealedSpace), "sealed space");
  // Matching is exact: an empty string, a different case, the enumerator's own name and a trailing
  // space are all refused.
  for (const char* other : {"", "Sealed space", "screenShare", "private window "}) {
    EXPECT_EQ(concealmentReasonFromRawValue(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace lumo
