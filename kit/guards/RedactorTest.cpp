#include "kit/guards/Redactor.hpp"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/Soak.hpp"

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
      // A key starts where no letter or digit stands before it: a hyphenated phrase
      // ending in "…sk-" is not one.
      {"a task-management-and-planning-tool", "a task-management-and-planning-tool", {}},
      {"key=sk-abcdefghijklmnop1234", "key=[REDACTED:API_KEY]", {{"[REDACTED:API_KEY]", 1}}},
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

// Secrets as people write them (configuration lines, JSON, sentences), each with the
// part that must not survive; and ordinary business texts that must come back unchanged.
struct Secret {
  std::string text;
  std::string value;
};

const std::vector<Secret>& secretsInTheirCommonForms() {
  static const std::vector<Secret> table = {
      // KEY=VALUE
      {"DB_PASSWORD=Xk9#mQ2vLp", "Xk9#mQ2vLp"},
      {"client_secret=9f8e7d6c5b4a3f2e1d0c", "9f8e7d6c5b4a3f2e1d0c"},
      {"access_token=ya29.a0AfH6SMBx3kQ9pLm", "ya29.a0AfH6SMBx3kQ9pLm"},
      {"AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
       "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"},
      {"export OPENAI_API_KEY=sk-proj-4fT9kLm2Qx8vBn3Rz7Yw", "4fT9kLm2Qx8vBn3Rz7Yw"},
      {"STRIPE_KEY=sk_live_51HxYzAbCdEfGhIjKlMnOp", "51HxYzAbCdEfGhIjKlMnOp"},
      {"GITHUB_TOKEN=ghp_1a2B3c4D5e6F7g8H9i0JkLmNoPqRsTuV", "1a2B3c4D5e6F7g8H9i0JkLmNoPqRsTuV"},
      {"SLACK_BOT_TOKEN=xoxb-2468013579-1357924680-AbCdEfGhIjKl", "1357924680-AbCdEfGhIjKl"},
      {"aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "AKIAIOSFODNN7EXAMPLE"},
      {"DB_PASS=Summer2026!", "Summer2026!"},
      {"smtp.password=p4ssw0rd-smtp", "p4ssw0rd-smtp"},
      {"card_number=4111111111111111", "4111111111111111"},
      {"REDIS_AUTH_TOKEN=8c1f2e3d4b5a69788796a5b4", "8c1f2e3d4b5a69788796a5b4"},
      {"x-api-key: 3b9f0c7e2a1d4f6b8c0e", "3b9f0c7e2a1d4f6b8c0e"},
      {"employee_ssn=078-05-1120", "078-05-1120"},
      {"backup_key_sha=" + std::string(64, 'c'), std::string(64, 'c')},
      // JSON
      {R"({"password": "Xk9#mQ2vLp"})", "Xk9#mQ2vLp"},
      {R"({"client_secret": "9f8e7d6c5b4a3f2e1d0c"})", "9f8e7d6c5b4a3f2e1d0c"},
      {R"({"access_token": "ya29.a0AfH6SMBx3kQ9pLm", "expires_in": 3599})",
       "ya29.a0AfH6SMBx3kQ9pLm"},
      {R"({"apiKey": "q8Wz3Lm5Nv7Bx2Kc9Rt4"})", "q8Wz3Lm5Nv7Bx2Kc9Rt4"},
      {R"({"Authorization": "Bearer 4f9d2c8b1a7e6f3d0c5b"})", "4f9d2c8b1a7e6f3d0c5b"},
      {R"({"db": {"user": "app", "password": "correct horse battery staple"}})",
       "correct horse battery staple"},
      {R"({"stripe_key": "sk_test_4eC39HqLyjWDarjtT1zdp7dc"})", "4eC39HqLyjWDarjtT1zdp7dc"},
      {R"({"card": "4242 4242 4242 4242"})", "4242 4242 4242 4242"},
      {R"({"github_pat": "github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz"})",
       "11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz"},
      // Prose
      {"The wifi password is Tr0ub4dor&3 for guests.", "Tr0ub4dor&3"},
      {"My API key is sk-ant-api03-Xy7kP2mQ9vLr4TzB8nWc, please rotate it.",
       "Xy7kP2mQ9vLr4TzB8nWc"},
      {"Use token ghp_9Zy8Xw7Vu6Ts5Rq4Po3Nm2Lk1Ji0Hg for the CI job.",
       "9Zy8Xw7Vu6Ts5Rq4Po3Nm2Lk1Ji0Hg"},
      {"The password for the VPN is Winter2026!", "Winter2026!"},
      {"Card 5555 5555 5555 4444 exp 04/28.", "5555 5555 5555 4444"},
      {"Her SSN is 078-05-1120 per the form.", "078-05-1120"},
      {"Set the header Authorization: Bearer 4f9d2c8b1a7e6f3d0c5b9a.", "4f9d2c8b1a7e6f3d0c5b9a"},
      {"The client secret is 9f8e7d6c5b4a3f2e1d0c.", "9f8e7d6c5b4a3f2e1d0c"},
      {"Log in with password: hunter2hunter2", "hunter2hunter2"},
      {"Send it to dana.lee@example.com by Friday.", "dana.lee@example.com"},
  };
  return table;
}

const std::vector<std::string>& ordinaryBusinessTexts() {
  static const std::vector<std::string> table = {
      "Please review the risk-assessment-framework before Monday.",
      "We adopted a task-management-and-planning-tool for the team.",
      "The desk-booking-system-rollout is on track.",
      "The risk-desk-escalation-procedure-document is attached.",
      "SKU BLK-2291-XL-CTN is back in stock.",
      "Part no. XK-204-11-5567 ships from Ohio.",
      "Release v2.14.3-rc.1 fixes the login bug.",
      "Fixed in commit a1b2c3d, see also 9f8e7d6.",
      "UPS tracking 1Z999AA10123456784 arrives Tuesday.",
      "USPS tracking 9400 1000 0000 0000 0000 00 was delivered.",
      "FedEx tracking 7946 1234 5678 is out for delivery.",
      "Order #112-3456789-1234567 was refunded.",
      "Invoice INV-2026-000123 is overdue.",
      "The token bucket limits each client to 100 requests.",
      "Password reset is scheduled for Tuesday.",
      "The password is required for every login.",
      "The secret-santa-exchange list is ready.",
      "Our bearer-bond-portfolio-review is Thursday.",
      "Authorization pending from the legal-and-compliance-team.",
      "ISBN 978-3-16-148410-0 is out of print.",
      "Call +1 415 555 0100 after 2026-07-05 10:00.",
      "Meeting ID 845 2291 3307, passcode shared separately.",
      "Ticket JIRA-4471 and PR #1289 are linked.",
      "The #AsiaPacificSummit2026 deck is final.",
      "The passwordless-login-rollout starts in Q3.",
      "Routing number 021000021 confirmed with the bank.",
      "UUID 123e4567-e89b-12d3-a456-426614174000 logged.",
      "Build 20260705.3 passed on node-14-lts.",
      "The access-token-refresh-interval is 3600 seconds.",
      "Api key rotation is due next quarter.",
      "Deployed registry.example.com/app:1.4.2-alpine3.19 to staging.",
      R"({"token_type": "Bearer", "expires_in": 3600})",
      R"({"grant_type": "refresh_token", "scope": "read write"})",
      "The task-skeleton-generator-v2 template is in the repo.",
      "Whisk-together-ingredients-before-baking is step one.",
  };
  return table;
}

TEST(Redactor, CatchesSecretsInEveryFormAndLeavesOrdinaryTextsAlone) {
  int caught = 0;
  for (const auto& secret : secretsInTheirCommonForms()) {
    const auto r = Redactor::shared().scrub(secret.text);
    ASSERT_TRUE(r) << secret.text;
    const bool masked = r->find(secret.value) == std::string::npos;
    caught += masked ? 1 : 0;
    EXPECT_TRUE(masked) << secret.text << " → " << *r;
  }
  int untouched = 0;
  for (const auto& text : ordinaryBusinessTexts()) {
    const auto r = Redactor::shared().scrub(text);
    ASSERT_TRUE(r) << text;
    untouched += *r == text ? 1 : 0;
    EXPECT_EQ(*r, text);
  }
  std::cout << "redaction table: " << caught << "/" << secretsInTheirCommonForms().size()
            << " secrets caught, " << untouched << "/" << ordinaryBusinessTexts().size()
            << " ordinary texts untouched\n";
}

TEST(Redactor, MasksCardNumbersOfEveryIssuedLengthAndNothingThatOnlyLooksLikeOne) {
  // Luhn-valid numbers of 12 to 19 digits, as the schemes print them and run together.
  struct Card {
    std::string text, number;
  };
  const std::vector<Card> cards = {
      {"Card 5019 7170 1013 on file.", "5019 7170 1013"},                  // 12
      {"Card 501971701013 on file.", "501971701013"},                      // 12
      {"Visa 4222 222 222 222, thanks.", "4222 222 222 222"},              // 13
      {"Diners 3056 930902 5904 exp 08/27.", "3056 930902 5904"},          // 14
      {"Amex 3782-822463-10005 exp 08/27.", "3782-822463-10005"},          // 15
      {"Amex 378282246310005.", "378282246310005"},                        // 15
      {"Card 4111 1111 1111 1111 123 12/28", "4111 1111 1111 1111"},       // 16, then the code
      {"Card 4111111111111111 12/28", "4111111111111111"},                 // 16
      {"Card 6759 6498 2643 84533 exp", "6759 6498 2643 84533"},           // 17
      {"Card 6759-6498-2643-845300 exp", "6759-6498-2643-845300"},         // 18
      {"Maestro 6759 6498 2643 8453 003 exp", "6759 6498 2643 8453 003"},  // 19
      {"Maestro 6759 6498 2643 8453003 exp", "6759 6498 2643 8453003"},    // 19
      {"Maestro 6759649826438453003.", "6759649826438453003"},             // 19
  };
  for (const auto& c : cards) {
    const auto r = Redactor::shared().redact(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->text.find(c.number), std::string::npos) << c.text << " → " << r->text;
    EXPECT_EQ(r->masked.count("[REDACTED:CARD]"), 1u) << c.text << " → " << r->text;
  }
  EXPECT_EQ(Redactor::shared().scrub("Card 4111 1111 1111 1111 123 12/28"),
            "Card [REDACTED:CARD] 123 12/28");

  // Numbers that fail the check digit, are too short or too long, or are a piece of
  // something longer.
  const std::vector<std::string> ordinary = {
      "UPS tracking 1Z999AA10123456784 arrives Tuesday.",
      "USPS tracking 9400 1000 0000 0000 0000 00 was delivered.",
      "FedEx tracking 7946 1234 5678 is out for delivery.",
      "Order #112-3456789-1234567 was refunded.",
      "Account 4111 1111 1111 1112 was closed.",
      "Reference 12345678901234567894 is twenty digits.",
      "Reference 12345678903 is eleven digits.",
      "UUID 123e4567-e89b-12d3-a456-426614174000 logged.",
      "ISBN 978-3-16-148410-0 is out of print.",
      "Meeting ID 845 2291 3307, passcode shared separately.",
      "Call +1 415 555 0100 after 2026-07-05 10:00.",
      "Serial X4111111111111111 and 4111111111111111Z are part numbers.",
      "Routing number 021000021 confirmed with the bank.",
      "Fiscal years 2021 2022 2023 2024",
      "Fiscal years 2019 2020 2021 2022 2023 compared",
      "Units 4120 3310 2290 1875.50 in total",
  };
  for (const auto& text : ordinary) EXPECT_EQ(Redactor::shared().scrub(text), text);
}

// Ordinary mail and sheet text, one piece per paragraph: tables of years and of figures,
// amounts, order, invoice and tracking numbers, phone numbers, dates and plain sentences.
std::vector<std::string> ordinaryCorpus() {
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root ? root : ".") / "kit/guards/test/ordinary-text.txt",
                   std::ios::binary);
  EXPECT_TRUE(in) << "kit/guards/test/ordinary-text.txt";
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::vector<std::string> pieces;
  for (auto& piece : text::split(bytes.str(), "\n\n")) {
    if (!text::trimWhitespace(piece).empty()) pieces.push_back(piece);
  }
  return pieces;
}

// Each rule beside what it must catch and the share of ordinary pieces it may rewrite.
TEST(Redactor, EachRuleCatchesItsSecretsAndRewritesNoOrdinaryText) {
  struct RuleCase {
    std::string mask;
    std::vector<std::string> catches;
    double falsePositiveRate;  // at most, on the ordinary corpus
  };
  const std::vector<RuleCase> rules = {
      {"[REDACTED:PRIVATE_KEY]",
       {"-----BEGIN PRIVATE KEY-----\nMIIEvQ\n-----END PRIVATE KEY-----"},
       0},
      {"[REDACTED:API_KEY]", {"key sk-ant-api03-Xy7kP2mQ9vLr4TzB8nWc"}, 0},
      {"[REDACTED:AWS_KEY]", {"id AKIAIOSFODNN7EXAMPLE ok"}, 0},
      {"[REDACTED:GITHUB_TOKEN]", {"ghp_1a2B3c4D5e6F7g8H9i0JkLmNoPqRsTuV"}, 0},
      {"[REDACTED:SLACK_TOKEN]", {"xoxb-2468013579-1357924680-AbCdEfGhIjKl"}, 0},
      {"[REDACTED:GOOGLE_KEY]", {"AIzaSyA1234567890abcdefghij"}, 0},
      {"[REDACTED:JWT]", {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.abcdefgh"}, 0},
      {"[REDACTED:AUTH]", {"Authorization: Bearer 4f9d2c8b1a7e6f3d0c5b"}, 0},
      {"[REDACTED:SECRET]", {"DB_PASSWORD=Xk9#mQ2vLp", "The wifi password is Tr0ub4dor&3"}, 0},
      {"[REDACTED:CARD]",
       {"4111 1111 1111 1111", "Card 5555-5555-5555-4444 exp 04/28", "4242424242424242",
        "Amex 3782 822463 10005", "Pay with 4012 8888 8888 1881 by Friday",
        "Card number:\n4111 1111 1111 1111\nexp 12/28 cvc 123",
        "Cards on file: 4111 1111 1111 1111 and 5555 5555 5555 4444",
        "Mastercard 2223 0000 4841 0010", "JCB 3530 1113 3330 0000"},
       0},
      {"[REDACTED:SSN]", {"Her SSN is 078-05-1120 per the form."}, 0},
      {"[REDACTED:EMAIL]", {"Send it to dana.lee@example.com by Friday."}, 0},
      {"[REDACTED:HEX]", {"sha " + std::string(64, 'a')}, 0},
  };
  const auto corpus = ordinaryCorpus();
  ASSERT_GT(corpus.size(), 500u);
  std::map<std::string, int> rewritten;
  for (const auto& piece : corpus) {
    const auto r = Redactor::shared().redact(piece);
    ASSERT_TRUE(r) << piece;
    for (const auto& [mask, n] : r->masked) {
      rewritten[mask] += 1;
      ADD_FAILURE() << mask << " rewrote ordinary text: " << piece << " → " << r->text;
    }
  }
  for (const auto& rule : rules) {
    for (const auto& secret : rule.catches) {
      const auto r = Redactor::shared().redact(secret);
      ASSERT_TRUE(r) << secret;
      EXPECT_EQ(r->masked.count(rule.mask), 1u)
          << rule.mask << " missed: " << secret << " → " << r->text;
    }
    const double rate = static_cast<double>(rewritten[rule.mask]) / corpus.size();
    EXPECT_LE(rate, rule.falsePositiveRate) << rule.mask;
    std::cout << rule.mask << " false positives: " << rewritten[rule.mask] << "/" << corpus.size()
              << "\n";
  }
}

// Random numbers the card schemes issue: a scheme's prefix and length, random digits, the
// check digit last. Fixed seed, so a miss names the same number on every run.
struct IssuedCard {
  std::string digits;
  std::vector<int> groups;  // how the scheme prints it
};

std::vector<IssuedCard> issuedCards(std::size_t count) {
  struct Scheme {
    std::vector<std::string> prefixes;
    std::size_t length;
    std::vector<int> groups;
  };
  const std::vector<Scheme> schemes = {
      {{"4"}, 16, {4, 4, 4, 4}},                                       // Visa
      {{"4"}, 13, {4, 3, 3, 3}},                                       // Visa, old
      {{"51", "53", "55", "2221", "2720", "2500"}, 16, {4, 4, 4, 4}},  // Mastercard
      {{"34", "37"}, 15, {4, 6, 5}},                                   // American Express
      {{"6011", "65", "644"}, 16, {4, 4, 4, 4}},                       // Discover
      {{"3528", "3589", "3540"}, 16, {4, 4, 4, 4}},                    // JCB
      {{"36", "3056", "38"}, 14, {4, 6, 4}},                           // Diners Club
      {{"62"}, 19, {4, 4, 4, 4, 3}},                                   // UnionPay
      {{"6759", "5018", "5893"}, 16, {4, 4, 4, 4}},                    // Maestro
      {{"2200", "2204"}, 16, {4, 4, 4, 4}},                            // Mir
  };
  std::mt19937 random(87);
  std::vector<IssuedCard> out;
  for (std::size_t i = 0; i < count; ++i) {
    const Scheme& scheme = schemes[i % schemes.size()];
    std::string digits = scheme.prefixes[random() % scheme.prefixes.size()];
    while (digits.size() + 1 < scheme.length) digits += static_cast<char>('0' + random() % 10);
    int sum = 0;  // Luhn over the body, as if the check digit were already appended
    for (std::size_t k = 0; k < digits.size(); ++k) {
      int d = digits[digits.size() - 1 - k] - '0';
      if (k % 2 == 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
      sum += d;
    }
    digits += static_cast<char>('0' + (10 - sum % 10) % 10);
    out.push_back({digits, scheme.groups});
  }
  return out;
}

// The number as people write it: in the scheme's groups spaced or hyphenated, or run on.
std::string printed(const IssuedCard& card, int style) {
  if (style == 0) return card.digits;
  std::string out;
  std::size_t at = 0;
  for (int g : card.groups) {
    if (!out.empty()) out += style == 1 ? ' ' : '-';
    out += card.digits.substr(at, g);
    at += g;
  }
  return out;
}

// Ordinary surroundings of a card: order numbers, names with expiry and code, PINs, table
// rows with a date and an amount, phone numbers, totals, lists and CSV rows, with and
// without a word that names a card, in the languages the app meets. "{card}" is the card;
// the other figures change with each number.
std::vector<std::string> cardSurroundings() {
  return {
      "Order {order}: {card}",
      "{name} {card} {mm}/{yy} {cvv}",
      "my number is {card} and the pin is {pin}",
      "Date        Number                 Amount\n{date}  {card}  {amount}",
      "| {date} | {card} | {amount} |",
      "{date}\t{card}\t{amount}",
      "{card}\nCall me on +1 {area} 555 {pin} if it fails.",
      "Reach me at 0{area} {pin} {cvv} or use {card} for the deposit.",
      "{card}\nTotal {amount}",
      "Items:\n1. {card}\n2. Order {order}\n3. {amount}",
      "card,{card},{mm}/{yy}",
      "{name},{card},{mm}/{yy},{cvv}",
      "{date},{card},{amount}",
      "Card {card} exp {mm}/{yy}",
      "Bestellung {order}: {card}",
      "Meine Nummer ist {card} und die PIN ist {pin}.",
      "Kreditkarte {card} gültig bis {mm}/{yy}",
      "Commande n° {order} : {card}",
      "mon numéro est le {card} et le code est {pin}",
      "Pedido {order}: {card}",
      "mi número es {card} y el pin es {pin}",
      "Ordine {order}: {card}, scadenza {mm}/{yy}",
      "注文番号 {order}：{card}",
      "番号は{card}です。暗証番号は{pin}。",
      "Zamówienie {order}: {card}",
      "mój numer to {card}, PIN {pin}",
      "Заказ {order}: {card}",
      "мой номер {card}, пин-код {pin}",
      "رقم الطلب {order}: {card}",
      "הזמנה {order}: {card}",
  };
}

std::string filledIn(std::string text, const std::string& card, std::mt19937& random) {
  const auto figure = [&](int digits) {
    std::string out(1, static_cast<char>('1' + random() % 9));
    while (static_cast<int>(out.size()) < digits) out += static_cast<char>('0' + random() % 10);
    return out;
  };
  const auto two = [&](int low, int high) {
    const int v = low + static_cast<int>(random() % (high - low + 1));
    return std::string(v < 10 ? "0" : "") + std::to_string(v);
  };
  const std::vector<std::string> names = {"Dana Lee", "Jürgen Groß", "Zoë Martín", "王芳",
                                          "Ольга Иванова"};
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"{card}", card},
      {"{order}", figure(5)},
      {"{name}", names[random() % names.size()]},
      {"{mm}", two(1, 12)},
      {"{yy}", two(26, 33)},
      {"{cvv}", figure(3)},
      {"{pin}", figure(4)},
      {"{date}", "2026-" + two(1, 12) + "-" + two(1, 28)},
      {"{amount}", figure(1 + static_cast<int>(random() % 4)) + "." + two(0, 99)},
      {"{area}", figure(3)},
  };
  for (const auto& [name, value] : fields) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), value);
      at += value.size();
    }
  }
  return text;
}

// The card rule beside both its corpora, each a hard check: every issued number in every
// ordinary surrounding is masked (none of its digits left), and no piece of the ordinary
// corpus (tables of years and figures, amounts, order and tracking numbers) is touched.
TEST(Redactor, CardsAreMaskedInOrdinarySurroundingsAndOrdinaryFiguresAreNot) {
  const auto cards = issuedCards(2400);
  const auto surroundings = cardSurroundings();
  std::mt19937 random(4471);
  std::map<std::string, int> masked;
  int total = 0;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::string card = printed(cards[i], static_cast<int>(i % 3));
    for (const auto& surrounding : surroundings) {
      const std::string text = filledIn(surrounding, card, random);
      const auto r = Redactor::shared().redact(text);
      ASSERT_TRUE(r) << text;
      const bool gone = r->text.find(card) == std::string::npos &&
                        r->text.find(cards[i].digits) == std::string::npos &&
                        r->masked.count("[REDACTED:CARD]") == 1;
      if (gone) {
        ++masked[surrounding];
        ++total;
      } else {
        ADD_FAILURE() << "card left: " << text << " → " << r->text;
      }
    }
  }
  for (const auto& surrounding : surroundings) {
    std::cout << "cards masked in \"" << surrounding << "\": " << masked[surrounding] << "/"
              << cards.size() << "\n";
  }
  std::cout << "cards masked in ordinary surroundings: " << total << "/"
            << cards.size() * surroundings.size() << "\n";

  int touched = 0;
  const auto corpus = ordinaryCorpus();
  for (const auto& piece : corpus) {
    const auto r = Redactor::shared().redact(piece);
    ASSERT_TRUE(r) << piece;
    if (r->masked.count("[REDACTED:CARD]") == 0) continue;
    ++touched;
    ADD_FAILURE() << "ordinary figures masked as a card: " << piece << " → " << r->text;
  }
  std::cout << "ordinary pieces masked as a card: " << touched << "/" << corpus.size() << "\n";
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

// Plain text (ASCII, accented Latin-1 letters, dashes and quotes, CJK, U+FFFC) skips the
// rules whose telltale letters it lacks; text with one Cyrillic letter runs every rule.
// Both must mask the same, on texts made of secrets in every case, their near misses and
// the words around them.
TEST(Redactor, PlainTextIsMaskedAsEveryRuleMasksIt) {
  const std::vector<std::string> pieces = {"-----BEGIN RSA PRIVATE KEY-----",
                                           "-----end rsa private key-----",
                                           "MIIEow",
                                           "SK-abcdefghijklmnop1234",
                                           "sk_live_abcdefghij123456",
                                           "sk-",
                                           "akiaIOSFODNN7EXAMPLE",
                                           "AKIAIOSFODNN7EXAMPLE",
                                           "ASIA0123456789AB",
                                           "GHP_abcdefghijklmnopqrstuvwxyz",
                                           "github_pat_abcdefghijklmnopqrstuvwx",
                                           "xoxb-1234567890-abc",
                                           "AIzaSyA1234567890abcdefghij",
                                           "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.abcdefgh",
                                           "Authorization:",
                                           "BEARER",
                                           "abcdefghij0123456789",
                                           "password",
                                           "PassWord:",
                                           "pwd=",
                                           "Secret_Key",
                                           "API-KEY",
                                           "Private.Key",
                                           "token",
                                           "is",
                                           "for the vpn",
                                           "=",
                                           ":",
                                           "hunter22",
                                           "4111 1111 1111 1111",
                                           "4111-1111-1111-1111",
                                           "41111111",
                                           "078-05-1120",
                                           "666-05-1120",
                                           "12-34-5678",
                                           "0123456789abcdef0123456789ABCDEF",
                                           "deadbeef",
                                           "Dana@Example.COM",
                                           "a@b",
                                           "x.y@z.io",
                                           "@",
                                           ".",
                                           "-",
                                           "_",
                                           "(",
                                           ")",
                                           "'",
                                           "\"",
                                           "the",
                                           "report",
                                           "2026-07-01",
                                           "1182",
                                           "Zo\u00EB",
                                           "R\u00C9SUM\u00C9",
                                           "\u00C0\u00FF",
                                           "\u201Cdraft\u201D",
                                           "\u20AC1.200",
                                           "\u65E5\u672C",
                                           "\uFFFC",
                                           "\U0001F600"};
  const std::vector<std::string> gaps = {" ", " ", "", "\n", "\t", "=", ": ", "\u2014", "\u00A0"};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string ascii;  // plain: ASCII, or beyond it in about half the rounds
    const int count = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
      ascii += pieces[random() % pieces.size()];
      ascii += gaps[random() % gaps.size()];
    }
    const auto plain = Redactor::shared().redact(ascii);
    const auto everyRule = Redactor::shared().redact(ascii + "\n \u0436");
    ASSERT_TRUE(plain && everyRule) << ascii;
    EXPECT_EQ(plain->text + "\n \u0436", everyRule->text) << ascii;
    EXPECT_EQ(plain->masked, everyRule->masked) << ascii;
  }
}

// Each pattern is compiled by the first text that may hold its secret, whichever thread
// redacts it: threads that all meet every pattern for the first time at once still mask
// every secret and leave every ordinary text as it was. A fresh process, so no earlier
// test has compiled any pattern (the child runs this body again up to the statement).
TEST(RedactorDeathTest, ThreadsMeetingPatternsFirstAtOnceMaskAsAlways) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Text {
    std::string text, secret;  // an ordinary text has no secret
  };
  std::vector<Text> texts;
  for (const auto& s : secretsInTheirCommonForms()) texts.push_back({s.text, s.value});
  // Not plain, so no pattern is ruled out beforehand.
  for (const auto& t : ordinaryBusinessTexts()) texts.push_back({t + " \u0436", ""});
  // Each round a fresh process, where the patterns are met for the first time again.
  for (int round = 0; round < test::soakRounds(1); ++round) {
    EXPECT_EXIT(
        {
          constexpr int kThreads = 8;
          std::vector<std::vector<std::optional<Redaction>>> seen(kThreads);
          std::atomic<int> waiting{kThreads};
          std::vector<std::thread> threads;
          for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
              --waiting;
              while (waiting.load() > 0) std::this_thread::yield();
              // Each thread starts at a different text, so different patterns come first.
              for (std::size_t i = 0; i < texts.size(); ++i)
                seen[t].push_back(
                    Redactor::shared().redact(texts[(i + t * 5) % texts.size()].text));
            });
          }
          for (auto& thread : threads) thread.join();
          int wrong = 0;
          for (int t = 0; t < kThreads; ++t) {
            for (std::size_t i = 0; i < texts.size(); ++i) {
              const Text& in = texts[(i + t * 5) % texts.size()];
              const auto& out = seen[t][i];
              const bool right =
                  out && (in.secret.empty() ? out->text == in.text && out->masked.empty()
                                            : out->text.find(in.secret) == std::string::npos &&
                                                  !out->masked.empty());
              if (!right) {
                std::fprintf(stderr, "thread %d: %s\n", t, in.text.c_str());
                ++wrong;
              }
            }
          }
          std::_Exit(wrong == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "round " << round;
  }
}

TEST(Redactor, InvalidUtf8IsRepairedNotPassedThrough) {
  const auto r = Redactor::shared().redact("mail a@x.io \xff\xfe end");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "mail [REDACTED:EMAIL] \xEF\xBF\xBD\xEF\xBF\xBD end");
}

}  // namespace
}  // namespace lumo
