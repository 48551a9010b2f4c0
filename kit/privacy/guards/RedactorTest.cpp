#include "kit/privacy/guards/Redactor.hpp"

#include <gtest/gtest.h>
#include <random>
#include "kit/base/Regex.hpp"

namespace lumo {
namespace {

using Counts = std::map<std::string, int>;

TEST(Redactor, MasksEachKindOfSecret) {
  struct Case {
    std::string input;
    std::string text;
    Counts masked;
  };
  const std::vector<Case> cases = {
      {"nothing to see here, 2026-07-05", "nothing to see here, 2026-07-05", {}},
      {"mail a@x.io and b.c+d@mail.example.org",
       "mail [REDACTED:EMAIL] and [REDACTED:EMAIL]",
       {{"[REDACTED:EMAIL]", 2}}},
      {"before\n-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nAKCAQ==\n-----END RSA PRIVATE "
       "KEY-----\nafter",
       "before\n[REDACTED:PRIVATE_KEY]\nafter",
       {{"[REDACTED:PRIVATE_KEY]", 1}}},
      {"key SK-ANT-abcdefghijklmnop1234", "key [REDACTED:API_KEY]", {{"[REDACTED:API_KEY]", 1}}},
      {"a task-management-and-planning-tool",  // no boundary needed: masked from "sk" on
       "a ta[REDACTED:API_KEY]",
       {{"[REDACTED:API_KEY]", 1}}},
      {"id AKIAIOSFODNN7EXAMPLE ok", "id [REDACTED:AWS_KEY] ok", {{"[REDACTED:AWS_KEY]", 1}}},
      {"ghp_abcdefghijklmnopqrstuvwxyz",
       "[REDACTED:GITHUB_TOKEN]",
       {{"[REDACTED:GITHUB_TOKEN]", 1}}},
      {"xoxb-1234567890-abc", "[REDACTED:SLACK_TOKEN]", {{"[REDACTED:SLACK_TOKEN]", 1}}},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.abcdefgh", "[REDACTED:JWT]", {{"[REDACTED:JWT]", 1}}},
      {"Bearer abcdefghij0123456789", "[REDACTED:AUTH]", {{"[REDACTED:AUTH]", 1}}},
      {"token: abcde", "token: abcde", {}},
      {"token: abcdef", "[REDACTED:SECRET]", {{"[REDACTED:SECRET]", 1}}},
      {"card 4111 1111 1111 1111.", "card [REDACTED:CARD].", {{"[REDACTED:CARD]", 1}}},
      {"ssn 078-05-1120", "ssn [REDACTED:SSN]", {{"[REDACTED:SSN]", 1}}},
      {std::string(40, '7'), "[REDACTED:HEX]", {{"[REDACTED:HEX]", 1}}},
      {"sha " + std::string(64, 'a'), "sha [REDACTED:HEX]", {{"[REDACTED:HEX]", 1}}},
      {"uuid 123e4567-e89b-12d3-a456-426614174000",
       "uuid 123e4567-e89b-12d3-a456-426614174000",
       {}},
      // A later rule sees an earlier mask: the Google key inside the assignment is counted,
      // then the whole assignment becomes a secret.
      {"api_key=AIzaSyA1234567890abcdefghij",
       "[REDACTED:SECRET]",
       {{"[REDACTED:GOOGLE_KEY]", 1}, {"[REDACTED:SECRET]", 1}}},
      {"password: me@example.com", "[REDACTED:SECRET]", {{"[REDACTED:SECRET]", 1}}},
  };
  for (const auto& c : cases) {
    const auto r = Redactor::shared().redact(c.input);
    ASSERT_TRUE(r) << c.input;
    EXPECT_EQ(r->text, c.text) << c.input;
    EXPECT_EQ(r->masked, c.masked) << c.input;
    EXPECT_EQ(Redactor().scrub(c.input), c.text);
  }
}

TEST(Redactor, RefusesTextThatRunsAPatternPastItsLimit) {
  // Unmatched begin markers: each one scans to the end for an end marker.
  std::string hostile = "secret sk-abcdefghijklmnopqrstu\n";
  while (hostile.size() < 300'000) hostile += "-----BEGIN PRIVATE KEY----- ";
  EXPECT_EQ(Redactor::shared().redact(hostile), std::nullopt);
  EXPECT_EQ(Redactor::shared().scrub(hostile), std::nullopt);
}

TEST(Redactor, LongOrdinaryTextIsRedactedNotRefused) {
  // Only hostile text may hit the limit: the egress guard redacts texts of a few hundred
  // kilobytes, and refusing ordinary ones would stop every long request.
  const std::string paragraph =
      "Met Dana on 2026-07-01 about the Q3 plan; call +1 415 555 0100, invoice 4471, "
      "ticket ABC-1234, see https://example.com/docs/plan?id=42 and mail dana@example.com.\n";
  std::string text;
  while (text.size() < 400'000) text += paragraph;
  const auto r = Redactor::shared().redact(text);
  ASSERT_TRUE(r);
  const auto mails = static_cast<int>(text.size() / paragraph.size());
  EXPECT_EQ(r->masked, (std::map<std::string, int>{{"[REDACTED:EMAIL]", mails}}));
}

TEST(Redactor, LongDottedRunsAndLongProseAreRedactedNotRefused) {
  // Package names and version lists: one long run of dotted words without an "@".
  std::string dotted = "see ";
  while (dotted.size() < 100'000) dotted += "org.example.service.impl.";
  dotted += " and mail dana@example.com";
  const auto r = Redactor::shared().redact(dotted);
  ASSERT_TRUE(r) << "a dotted run is ordinary text";
  EXPECT_EQ(r->masked, (std::map<std::string, int>{{"[REDACTED:EMAIL]", 1}}));

  std::string versions;
  while (versions.size() < 100'000) versions += "1.2.3-rc.4+build.5.";
  ASSERT_TRUE(Redactor::shared().redact(versions));
}

TEST(Redactor, MailAddressesAreMaskedWhereASearchFromEveryBoundaryFindsThem) {
  // The mail rule enters a run of local-part characters once; the spans it masks must be
  // those of the plain pattern tried at every word boundary.
  const Regex plain(R"(\b[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)",
                    RegexOptions{.caseInsensitive = true});
  // Letters no other rule reacts to, word and non-word characters, and "@".
  const std::vector<std::string> alphabet = {"x", "o", "m", "q", "\u00e9", ".",
                                             "-", "_", "+", "%", "@",      " "};
  std::mt19937 random(12);
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 24);
    for (int j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
    const auto r = Redactor::shared().redact(text);
    ASSERT_TRUE(r) << text;
    ASSERT_EQ(r->text, plain.replaceAll(text, "[REDACTED:EMAIL]")) << text;
  }
}

TEST(Redactor, InvalidUtf8IsRepairedNotPassedThrough) {
  const auto r = Redactor::shared().redact("mail a@x.io \xff\xfe end");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "mail [REDACTED:EMAIL] \xEF\xBF\xBD\xEF\xBF\xBD end");
}

}  // namespace
}  // namespace lumo
