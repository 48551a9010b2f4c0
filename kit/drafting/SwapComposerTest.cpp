#include "kit/drafting/SwapComposer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/base/Error.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/model/test/HostedModel.hpp"

namespace lumo {
namespace {

using test::descriptions;
using test::owed;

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

  const auto payload = composer.assemble("acme", 3);
  EXPECT_EQ(descriptions(payload.openCommitments),
            (std::vector<std::string>{"C", "B", "D", "A", "E"}));
  EXPECT_EQ(payload.recentMemory, (std::vector<std::string>{"- two", "- three", "- four"}));
  EXPECT_EQ(payload.display, "Acme Corp");
  EXPECT_EQ(payload.headline, "Switched to Acme Corp — here's where we left off");
}

TEST_F(SwapComposerTest, StoreErrorsReachTheCaller) {
  struct FailingStore : FileMemoryStore {
    using FileMemoryStore::FileMemoryStore;
    std::vector<StoredCommitment> commitments(const std::string&) override {
      throw Error("store unreadable");
    }
  };
  SwapComposer failing{workspace, std::make_shared<FailingStore>(workspace)};
  EXPECT_THROW(failing.assemble("acme", 3), Error);
}

TEST_F(SwapComposerTest, UnsafeIdsAreAStoreError) {
  for (const std::string& id : std::vector<std::string>{"", "..", "a/b", std::string("a\0b", 3)})
    EXPECT_THROW(composer.assemble(id, 3), Error) << id;
  EXPECT_THROW(composer.compose("..", nullptr), Error);
}

TEST_F(SwapComposerTest, RendersAtMostTwoItemsAndTheNewestLine) {
  store->addCommitments("acme", {owed("A"), owed("B", "2026-07-10"), owed("C", "2026-07-01", "x"),
                                 owed("D"), owed("E")});
  workspace.appendSpaceMemory("acme", {"- one", "- two", "- three"});
  const auto payload = composer.assemble("acme", 3);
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
  EXPECT_EQ(SwapComposer::renderPlain(composer.assemble("fresh", 3)),
            "Switched to Fresh \u2014 here's where we left off\n"
            "  (no open threads \u2014 fresh space)\n");
  workspace.appendSpaceMemory("fresh", {"- met the team"});
  EXPECT_EQ(SwapComposer::renderPlain(composer.assemble("fresh", 3)),
            "Switched to Fresh \u2014 here's where we left off\n  Last touched: met the team\n");
}

TEST_F(SwapComposerTest, ComposeAsksOnceAndFallsBackToThePlainText) {
  store->addCommitments("acme", {owed("send the deck", "2026-07-01")});
  const std::string plain = SwapComposer::renderPlain(composer.assemble("acme", 3));
  EXPECT_EQ(composer.compose("acme", nullptr), plain);

  test::HostedModel model;
  model.reply("   ");
  EXPECT_EQ(composer.compose("acme", model.provider()), "   ");
  const auto request = model.server.requests().back().json();
  EXPECT_EQ(request["max_tokens"], 2048);
  EXPECT_TRUE(text::startsWith(request["system"].get<std::string>(),
                               "You are Lumo. The operator just switched to a different world. In "
                               "1\u20132 calm, direct sentences"));
  EXPECT_TRUE(text::endsWith(request["system"].get<std::string>(), "(prose, not JSON)"));
  EXPECT_EQ(model.userTexts().back(), plain);

  model.fail();
  EXPECT_EQ(composer.compose("acme", model.provider()), plain);

  workspace.ensureSpace("fresh", "Fresh", "client", CloudPolicy::redacted);
  const auto before = model.requestCount();
  EXPECT_EQ(composer.compose("fresh", model.provider()),
            SwapComposer::renderPlain(composer.assemble("fresh", 3)));
  EXPECT_EQ(model.requestCount(), before);
}

}  // namespace
}  // namespace lumo
