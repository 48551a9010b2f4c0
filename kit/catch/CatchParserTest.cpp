/*
 * Exercises CatchParser in two stages. The static assemble turns a draft of text cells into a
 * ledger of parsed amounts, and parse gets such a draft from a model's reply first. The fixture's
 * hosted model hands out queued replies and records the requests, so the tests can compare what
 * was sent as well as what came back.
 */
#include "kit/catch/CatchParser.hpp"

#include <gtest/gtest.h>

#include "kit/model/test/HostedModel.hpp"

namespace lumo {
namespace {

// Takes hundredths, so usd(1000000) is $10,000.00.
Money usd(std::int64_t minor) { return {minor, "USD"}; }

TEST(CatchParser, AssemblesReadableRows) {
  // "n/a" and "22%" are not money, so only the Burn row survives.
  const LedgerDraft draft{
      "model",
      {{"Burn", "$10,000", "B2"}, {"Notes", "n/a", "B3"}, {"Growth", "22%", "B4"}},
      "$10,000",
      "B5"};
  EXPECT_EQ(CatchParser::assemble(draft),
            (Ledger{"model", {{"Burn", usd(1000000), "B2"}}, usd(1000000), "B5"}));

  // A draft with no row left gives no ledger at all, rather than an empty one.
  EXPECT_EQ(CatchParser::assemble({"x", {{"h", "—", std::nullopt}}, {}, {}}), std::nullopt);
  EXPECT_EQ(CatchParser::assemble({"x", {}, {}, {}}), std::nullopt);

  // Only an absent title gets the default; the empty title further down stays empty. An unreadable
  // total is dropped while its locator is kept, and the label keeps its blanks.
  const auto untitled = CatchParser::assemble({std::nullopt, {{"  Rent  ", "5", {}}}, "n/a", "B5"});
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->title, "on-screen numbers");
  EXPECT_EQ(untitled->items[0].label, "  Rent  ");
  EXPECT_EQ(untitled->declaredTotal, std::nullopt);
  EXPECT_EQ(untitled->totalLocator, "B5");
  EXPECT_EQ(CatchParser::assemble({"", {{"Rent", "5", {}}}, {}, {}})->title, "");
}

TEST(CatchParser, SchemaHintIsOneLineOfPlaceholders) {
  const Json hint = Json::parse(CatchParser::schemaHint());
  EXPECT_EQ(hint["rows"][0]["amount"], "<the number EXACTLY as shown, e.g. $13,700 or (1,234.50)>");
  EXPECT_EQ(CatchParser::schemaHint().find('\n'), std::string::npos);
}

class CatchParserModel : public ::testing::Test {
 protected:
  test::HostedModel model;
  CatchParser parser{model.provider()};
};

TEST_F(CatchParserModel, ReadsADraftWrappedInProse) {
  // The reply tests the search for the JSON: braces inside a string must not end the object, the
  // unknown key is ignored, and the second object after the prose must not replace the first.
  model.reply(
      "Here you go:\n{\"title\": \"runway\", \"rows\": [{\"label\": \"Rent {x}\", \"amount\": "
      "\"$1,200\", \"cell\": null, \"extra\": 1}], \"declared_total\": null} and {\"rows\": []}");
  const auto ledger = parser.parse("Rent {x} $1,200", "acme", CloudPolicy::cloudOK);
  EXPECT_EQ(ledger, (Ledger{"runway", {{"Rent {x}", usd(120000), {}}}, {}, {}}));
  EXPECT_EQ(model.userTexts(), (std::vector<std::string>{"Rent {x} $1,200"}));
  EXPECT_TRUE(model.systemTexts().at(0).starts_with(CatchParser::systemText()));
}

TEST_F(CatchParserModel, FailuresAreNoneWithOneLine) {
  model.reply(R"({"rows": [{"label": "Rent", "amount": 1200}]})");  // a number amount
  model.reply("I can't help with that.");
  model.reply(R"({"rows": [{"label": "Rent", "amount": "$1)");  // truncated
  for (int i = 0; i < 3; ++i) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(parser.parse("Rent $1,200", std::nullopt, CloudPolicy::cloudOK), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("  catch-parse blocked/failed: ")) << err;
    EXPECT_TRUE(err.ends_with("\n"));
    // Never what the reply (made of the sheet's cells) said.
    EXPECT_EQ(err.find("Rent"), std::string::npos) << err;
    EXPECT_EQ(err.find("help"), std::string::npos) << err;
  }
  // A space kept on the device never reaches the server.
  testing::internal::CaptureStderr();
  EXPECT_EQ(parser.parse("Rent $1,200", "vault", CloudPolicy::onDeviceOnly), std::nullopt);
  EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("  catch-parse blocked/failed: "));
  // Three replies were queued and three requests counted, so the fourth parse failed before
  // sending.
  EXPECT_EQ(model.requestCount(), 3u);
}

}  // namespace
}  // namespace lumo
