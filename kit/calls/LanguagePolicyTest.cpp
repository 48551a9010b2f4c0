/*
 * Runs one table of measurements through LanguagePolicy::choose and compares the language and the
 * confident flag together, so a row fails if either is off. Each row is judged against the
 * policy's own confidenceFloor.
 */
#include "kit/calls/LanguagePolicy.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(LanguagePolicy, ChoosesAmongAllowedCodes) {
  using Probs = std::map<std::string, float>;
  using Langs = std::vector<std::string>;
  struct Case {
    const char* name;
    Probs probs;
    Langs allowed;
    std::optional<std::string> sticky;
    LanguagePolicy::Choice expected;
  };
  const Langs enEs = {"en", "es"};
  // In the weak rows en leads 0.20 to 0.15, yet a sticky es wins because 0.20 is under the 0.5
  // floor; at exactly 0.5 en is already confident and beats the sticky es. The tie row lists es
  // first because the map iterates en first: only the operator's order can make es win.
  const std::vector<Case> cases = {
      {"clear es", {{"en", 0.05f}, {"es", 0.92f}}, enEs, {}, {"es", true}},
      {"clear en", {{"en", 0.90f}, {"es", 0.06f}}, enEs, {}, {"en", true}},
      {"outsider ignored", {{"en", 0.20f}, {"es", 0.55f}, {"pt", 0.25f}}, enEs, {}, {"es", true}},
      {"weak defers to sticky", {{"en", 0.20f}, {"es", 0.15f}}, enEs, "es", {"es", false}},
      {"weak without sticky", {{"en", 0.20f}, {"es", 0.15f}}, enEs, {}, {"en", false}},
      {"confident switch", {{"en", 0.85f}, {"es", 0.10f}}, enEs, "es", {"en", true}},
      {"stale sticky", {{"en", 0.20f}, {"es", 0.15f}}, enEs, "ko", {"en", false}},
      {"tie keeps preference", {{"en", 0.30f}, {"es", 0.30f}}, {"es", "en"}, {}, {"es", false}},
      {"no probs, sticky", {}, enEs, "es", {"es", false}},
      {"no probs, unallowed sticky", {{"pt", 0.9f}}, enEs, "ko", {"ko", false}},
      {"no probs", {}, enEs, {}, {"en", false}},
      {"one allowed", {}, {"es"}, "en", {"es", true}},
      {"none allowed", {{"es", 1.0f}}, {}, {}, {"en", true}},
      {"at the floor", {{"en", 0.5f}, {"es", 0.1f}}, enEs, "es", {"en", true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguagePolicy::choose(c.probs, c.allowed, c.sticky, LanguagePolicy::confidenceFloor),
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace lumo
