#include "kit/drafting/CallLanguage.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumo {
namespace {

TEST(CallLanguage, DecidesFromTheTwoCounts) {
  struct Case {
    std::string text;
    CallLanguage expected;
  };
  const std::vector<Case> cases = {
      {"", CallLanguage::unknown},
      {"\u00BF?", CallLanguage::unknown},  // marks alone, but no word
      {"42 17 -- !!", CallLanguage::unknown},
      {"zebra quantum", CallLanguage::unknown},
      {"the and for with this", CallLanguage::en},           // 5 : 0
      {"ni\u00F1o", CallLanguage::es},                       // 0 : 1, a mark only
      {"the and for with, el la que", CallLanguage::mixed},  // 4 : 3
      {"the and for with this, el la", CallLanguage::en},    // 5 : 2
      {"the and, el la que de", CallLanguage::mixed},        // 2 : 4
      {"the, el la que", CallLanguage::es},                  // 1 : 3
      {"the el", CallLanguage::mixed},                       // equal counts
      {"THE MEETING IS TOMORROW", CallLanguage::en},         // lower-cased first
      {"Ma\u00D1ana", CallLanguage::es},                     // upper-case mark lowered
      {"I'll send it", CallLanguage::en},                    // i / ll / send / it
      {"sendthe", CallLanguage::unknown},                    // whole words only
  };
  for (const auto& c : cases) EXPECT_EQ(CallLanguage::detect(c.text), c.expected) << c.text;
}

TEST(CallLanguage, MatchesCanonicallyEquivalentWords) {
  // A decomposed "está" carries no precomposed mark, so only the word match can make it
  // Spanish; without the accent it is no listed word.
  EXPECT_EQ(CallLanguage::detect("esta\u0301"), CallLanguage::es);
  EXPECT_EQ(CallLanguage::detect("reunio\u0301n"), CallLanguage::es);
  EXPECT_EQ(CallLanguage::detect("esta"), CallLanguage::unknown);
  // The mark counts once, however many: 3 English against word plus mark.
  EXPECT_EQ(CallLanguage::detect("the the the est\u00E1"), CallLanguage::mixed);
  EXPECT_EQ(CallLanguage::detect("the the the esta\u0301"), CallLanguage::en);
}

TEST(CallLanguage, CodesAsItsRawValue) {
  for (const auto v :
       {CallLanguage::en, CallLanguage::es, CallLanguage::mixed, CallLanguage::unknown}) {
    const nlohmann::json j = CallLanguage(v);
    EXPECT_EQ(j.get<CallLanguage>(), v);
    EXPECT_EQ(CallLanguage::fromRawValue(j.get<std::string>()), CallLanguage(v));
  }
  EXPECT_FALSE(CallLanguage::fromRawValue("EN"));
  EXPECT_THROW(nlohmann::json("spanish").get<CallLanguage>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace lumo
