#include "kit/drafting/SwapComposer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/base/Error.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/drafting/WhisperComposer.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/model/test/HostedModel.hpp"

namespace lumo {
namespace {

using test::descriptions;
using test::owed;

constexpr const char* kToday = "2026-07-05";

struct SwapComposerTest : ::testing::Test {
  test::TempDir dir;
  Workspace workspace{dir.path()};
  std::shared_ptr<MemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
  SwapComposer composer{workspace, store};

  void SetUp() override {
    workspace.scaffold("Ana");
    workspace.ensureSpace("acme", "Acme Corp", "client", CloudPolicy::redacted);
  }
};

TEST_F(SwapComposerTest, SortsDatedFirstStablyAndTakesTheNewestMemoryLines) {
  store->addCommitments("acme", {owed("A"), owed("B", "2026-07-10"), owed("C", "2026-07-01"),
                                 owed("D", "2026-07-10", "they_owe"), owed("E")});
  workspace.appendSpaceMemory("acme", {"- one", "- two", "- three", "- four"});

  const auto payload = composer.assemble("acme", 3, kToday);
  EXPECT_EQ(descriptions(payload.openCommitments),
            (std::vector<std::string>{"C", "B", "D", "A", "E"}));
  EXPECT_EQ(payload.recentMemory, (std::vector<std::string>{"- two", "- three", "- four"}));
  EXPECT_EQ(payload.display, "Acme Corp");
  EXPECT_EQ(payload.headline, "Switched to Acme Corp — here's where we left off");
}

// What the operator settled on the card is not owed on any later card: a row marked done,
// one dismissed, one snoozed until a later day and one snoozed for today are left out, read
// when the card is assembled and again when it shows.
TEST_F(SwapComposerTest, LeavesOutWhatTheOperatorSettled) {
  store->addCommitments("acme", {owed("Send the contract"), owed("Call Dana"), owed("Book travel"),
                                 owed("Pay invoice"), owed("Draft brief"), owed("Renew licence")});
  ResolutionLedger verdicts(workspace);
  using Status = CommitmentResolution::Status;
  verdicts.resolve("acme", "Send the contract", Status::done, std::nullopt, "2026-07-05T09:00:00Z");
  verdicts.resolve("acme", "Call Dana", Status::dismissed, std::nullopt, "2026-07-05T09:01:00Z");
  verdicts.resolve("acme", "Book travel", Status::snoozed, "2026-07-06", "2026-07-05T09:02:00Z");
  // Snoozed until today: it is back.
  verdicts.resolve("acme", "Renew licence", Status::snoozed, kToday, "2026-07-04T09:02:00Z");
  SnoozeLedger(workspace).snooze("acme", "Pay invoice", kToday);
  const auto payload = composer.assemble("acme", 3, kToday);
  EXPECT_EQ(descriptions(payload.openCommitments),
            (std::vector<std::string>{"Draft brief", "Renew licence"}));
  EXPECT_EQ(WhisperComposer::derive(payload, kToday).owedCount, 2);

  // Marked done after it was assembled, before it shows.
  verdicts.resolve("acme", "Draft brief", Status::done, std::nullopt, "2026-07-05T09:30:00Z");
  EXPECT_EQ(descriptions(SwapComposer::openNow(payload, workspace, kToday).openCommitments),
            (std::vector<std::string>{"Renew licence"}));
  // The next day the day's snooze is over.
  EXPECT_EQ(descriptions(composer.assemble("acme", 3, "2026-07-06").openCommitments),
            (std::vector<std::string>{"Book travel", "Pay invoice", "Renew licence"}));
}

TEST_F(SwapComposerTest, StoreErrorsReachTheCaller) {
  struct FailingStore : FileMemoryStore {
    using FileMemoryStore::FileMemoryStore;
    std::vector<StoredCommitment> commitments(const std::string&) override {
      throw Error("store unreadable");
    }
  };
  SwapComposer failing{workspace, std::make_shared<FailingStore>(workspace)};
  EXPECT_THROW(failing.assemble("acme", 3, kToday), Error);
}

TEST_F(SwapComposerTest, UnsafeIdsAreAStoreError) {
  for (const std::string& id : std::vector<std::string>{"", "..", "a/b", std::string("a\0b", 3)})
    EXPECT_THROW(composer.assemble(id, 3, kToday), Error) << id;
  EXPECT_THROW(composer.compose("..", nullptr, kToday), Error);
}

TEST_F(SwapComposerTest, RendersAtMostTwoItemsAndTheNewestLine) {
  store->addCommitments("acme", {owed("A"), owed("B", "2026-07-10"), owed("C", "2026-07-01", "x"),
                                 owed("D"), owed("E")});
  workspace.appendSpaceMemory("acme", {"- one", "- two", "- three"});
  const auto payload = composer.assemble("acme", 3, kToday);
  const std::string full =
      "Switched to Acme Corp \u2014 here's where we left off\n"
      "  \u2022 they owe: C (due 2026-07-01)\n"
      "  \u2022 you owe: B (due 2026-07-10)\n"
      "  Last touched: three\n";
  EXPECT_EQ(SwapComposer::renderPlain(payload), full);
  EXPECT_EQ(SwapComposer::card(payload, 0.75), full);
  const std::string neutral = "In Acme Corp? Pick up where you left off.";
  for (const double c : {0.7499, std::nan(""), -HUGE_VAL})
    EXPECT_EQ(SwapComposer::card(payload, c), neutral);
  EXPECT_EQ(SwapComposer::card(payload, HUGE_VAL), full);
}

TEST_F(SwapComposerTest, FreshAndMemoryOnlySpaces) {
  workspace.ensureSpace("fresh", "Fresh", "client", CloudPolicy::redacted);
  EXPECT_EQ(SwapComposer::renderPlain(composer.assemble("fresh", 3, kToday)),
            "Switched to Fresh \u2014 here's where we left off\n"
            "  (no open threads \u2014 fresh space)\n");
  workspace.appendSpaceMemory("fresh", {"- met the team"});
  EXPECT_EQ(SwapComposer::renderPlain(composer.assemble("fresh", 3, kToday)),
            "Switched to Fresh \u2014 here's where we left off\n  Last touched: met the team\n");
}

TEST_F(SwapComposerTest, ComposeAsksOnceAndFallsBackToThePlainText) {
  store->addCommitments("acme", {owed("send the deck", "2026-07-01")});
  const std::string plain = SwapComposer::renderPlain(composer.assemble("acme", 3, kToday));
  EXPECT_EQ(composer.compose("acme", nullptr, kToday), plain);

  test::HostedModel model;
  model.reply("   ");
  EXPECT_EQ(composer.compose("acme", model.provider(), kToday), "   ");
  const auto request = model.server.requests().back().json();
  EXPECT_EQ(request["max_tokens"], 2048);
  EXPECT_TRUE(text::startsWith(request["system"].get<std::string>(),
                               "You are Lumo. The operator just switched to a different world. In "
                               "1\u20132 calm, direct sentences"));
  EXPECT_TRUE(text::endsWith(request["system"].get<std::string>(), "(prose, not JSON)"));
  EXPECT_EQ(model.userTexts().back(), plain);

  model.fail();
  EXPECT_EQ(composer.compose("acme", model.provider(), kToday), plain);

  workspace.ensureSpace("fresh", "Fresh", "client", CloudPolicy::redacted);
  const auto before = model.requestCount();
  EXPECT_EQ(composer.compose("fresh", model.provider(), kToday),
            SwapComposer::renderPlain(composer.assemble("fresh", 3, kToday)));
  EXPECT_EQ(model.requestCount(), before);
}

}  // namespace
}  // namespace lumo
