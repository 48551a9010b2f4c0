#include "kit/guards/JournalGate.hpp"

#include <gtest/gtest.h>
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

const std::string kAt = "2026-07-01T09:00:00Z";
const std::string kUntil = "2026-07-01T09:00:05Z";

std::optional<Observation> gate(std::optional<std::string> title, std::optional<std::string> text,
                                CloudPolicy policy = CloudPolicy::cloudOK,
                                std::string app = "com.apple.mail",
                                std::optional<std::string> space = "acme") {
  return JournalGate::prepare(app, "Mail", title, text, space, policy, kAt, kUntil,
                              PerceptionPolicy::defaultPolicy(), Redactor::shared());
}

TEST(JournalGate, RefusesWhatThePolicyBlocks) {
  EXPECT_FALSE(gate("Notes", "hello", CloudPolicy::cloudOK, "com.bitwarden.desktop"));
  // The title is judged before redaction: "token" is masked later but blocks first.
  EXPECT_FALSE(gate("API Token settings", "hello"));
  EXPECT_TRUE(gate("Quarterly plan", "hello"));
}

TEST(JournalGate, MakesAOneFrameObservationWithTheGivenStamps) {
  const auto o =
      gate("Inbox", "  \n body text \n\t", CloudPolicy::redacted, "com.apple.mail", std::nullopt);
  ASSERT_TRUE(o);
  EXPECT_EQ(*o, (Observation{kAt, kUntil, std::nullopt, "com.apple.mail", "Mail", "Inbox",
                             "body text", 1}));
}

TEST(JournalGate, KeepsTextOnlyWhereThePolicyAllows) {
  struct Case {
    CloudPolicy policy;
    std::optional<std::string> rawText;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {CloudPolicy::cloudOK, "hello\nworld", "hello\nworld"},
      {CloudPolicy::redacted, "hello", "hello"},
      {CloudPolicy::onDeviceOnly, "hello", std::nullopt},
      {CloudPolicy::cloudOK, " \n\t\n ", std::nullopt},
      {CloudPolicy::cloudOK, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto o = gate("mail to bob@example.com", c.rawText, c.policy);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->text, c.text) << toString(c.policy) << " " << c.rawText.value_or("(none)");
    EXPECT_EQ(o->title, "mail to [REDACTED:EMAIL]");  // under every policy
  }
}

TEST(JournalGate, TitlesAreRedactedButNeitherTrimmedNorCut) {
  EXPECT_EQ(gate("", "x")->title, std::nullopt);
  EXPECT_EQ(gate(std::nullopt, "x")->title, std::nullopt);
  EXPECT_EQ(gate("  ", "x")->title, "  ");
  const std::string longTitle(2000, 'w');
  EXPECT_EQ(gate(" " + longTitle + " ", "x")->title, " " + longTitle + " ");
}

TEST(JournalGate, CutsTextToFifteenHundredCharactersAfterRedaction) {
  EXPECT_EQ(gate("t", std::string(1600, 'x'))->text, std::string(1500, 'x'));
  EXPECT_EQ(gate("t", std::string(1500, 'y'))->text, std::string(1500, 'y'));

  std::string flags;
  for (int i = 0; i < 1600; ++i) flags += "🇫🇷";  // two code points, one character each
  const auto kept = gate("t", flags)->text;
  ASSERT_TRUE(kept);
  EXPECT_EQ(text::characterCount(*kept), 1500u);
  EXPECT_EQ(kept->size(), 1500u * std::string("🇫🇷").size());

  // A secret straddling the cut is masked whole, and the mask counts toward the cap.
  const std::string secret = "bob@example.com";
  const std::string straddling = std::string(1490, 'z') + " " + secret + " tail";
  EXPECT_EQ(gate("t", straddling)->text,
            text::prefix(std::string(1490, 'z') + " [REDACTED:EMAIL] tail", 1500));
}

TEST(JournalGate, TextTheRedactorRefusesIsNotJournaled) {
  // Unmatched PEM begin markers make the private-key rule run past its time limit.
  std::string hostile;
  while (hostile.size() < 400'000) hostile += "-----BEGIN RSA PRIVATE KEY----- x ";
  const auto o = gate("Notes", hostile);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->text, std::nullopt);
  EXPECT_EQ(o->title, "Notes");
}

}  // namespace
}  // namespace lumo
