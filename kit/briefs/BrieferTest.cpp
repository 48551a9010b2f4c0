/*
 * Checks Briefer's plain briefing, dated digest and model-written briefing against whole expected
 * strings, so even a changed blank line fails a test. Each test seeds a temporary workspace
 * through the fixture's space helper, which registers a space before storing its commitments, then
 * builds a Briefer over the store. Model calls go to a scripted HostedModel, whose request count
 * shows when the model was left alone.
 */
#include "kit/briefs/Briefer.hpp"

#include <gtest/gtest.h>
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/model/test/HostedModel.hpp"

namespace lumo {
namespace {

StoredCommitment item(std::string description, std::string direction = "i_owe",
                      std::optional<std::string> due = std::nullopt) {
  return {.description = std::move(description),
          .direction = std::move(direction),
          .dueDate = std::move(due),
          .sourceFile = "x"};
}

// A store whose reads of one space fail.
class FailingFor final : public MemoryStore {
 public:
  FailingFor(std::shared_ptr<MemoryStore> inner, std::string space)
      : inner_(std::move(inner)), space_(std::move(space)) {}
  void addCommitments(const std::optional<std::string>& s,
                      const std::vector<StoredCommitment>& items) override {
    inner_->addCommitments(s, items);
  }
  std::vector<StoredCommitment> commitments(const std::string& space) override {
    // Throws before the inner store is asked, so the seeded items still exist there and just this
    // reader loses them.
    if (space == space_) throw Error("disk gone");
    return inner_->commitments(space);
  }
  std::vector<StoredCommitment> globalCommitments() override { return {}; }
  void replaceCommitments(const std::optional<std::string>&,
                          const std::vector<StoredCommitment>&) override {}

 private:
  std::shared_ptr<MemoryStore> inner_;
  std::string space_;
};

class BrieferTest : public ::testing::Test {
 protected:
  void SetUp() override { workspace.scaffold("tester"); }
  // Writes go straight to the file store, so a test can wrap that store in FailingFor afterwards.
  // A space without items is registered but gets no store write.
  void space(const std::string& id, const std::string& display,
             const std::vector<StoredCommitment>& items,
             CloudPolicy policy = CloudPolicy::redacted) {
    workspace.ensureSpace(id, display, "client", policy);
    if (!items.empty()) store->addCommitments(id, items);
  }

  // Declaration order matters: the workspace is built from the directory's path and the store from
  // the workspace.
  test::TempDir dir;
  Workspace workspace{dir.path()};
  std::shared_ptr<FileMemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
};

TEST_F(BrieferTest, QuietWorkspaces) {
  space("idle", "Idle", {});
  const Briefer briefer(workspace, store);
  const std::string quiet =
      "# Lumo \u2014 morning briefing\n\nQuiet morning. No open commitments across your spaces.";
  EXPECT_EQ(Briefer::renderPlain(briefer.assemble()), quiet);
  test::HostedModel model;
  EXPECT_EQ(briefer.compose(model.provider()), quiet);
  EXPECT_EQ(model.requestCount(), 0u);
  EXPECT_EQ(briefer.renderDigest("2026-07-05", 3),
            "# Lumo \u2014 2026-07-05\n\nYou're clear. Nothing open across your contexts yet "
            "\u2014 tell me what's happening with `lumo note`.");
}

TEST_F(BrieferTest, PlainBriefingPutsDatedItemsFirstAndSkipsUnreadableSpaces) {
  // Dates sort ascending, so "early" leads "late" although it is stored after it, and undated
  // items keep their stored order. The direction "THEY" must read as "they owe", just as
  // "they_owe" does.
  space("acme", "Acme",
        {item("undated one"), item("late", "they_owe", "2026-07-10"), item("undated two", "THEY"),
         item("early", "i_owe", "2026-07-01")});
  space("broken", "Broken", {item("never shown")});
  const Briefer briefer(workspace, std::make_shared<FailingFor>(store, "broken"));
  EXPECT_EQ(Briefer::renderPlain(briefer.assemble()),
            "# Lumo \u2014 morning briefing\n\n## acme\n"
            "- you owe: early (due 2026-07-01)\n"
            "- they owe: late (due 2026-07-10)\n"
            "- you owe: undated one\n"
            "- they owe: undated two\n");
}

TEST_F(BrieferTest, DigestMergesNearDuplicatesCountsAndCaps) {
  // Seven items become six: the two "you owe" quote lines differ by one word and merge, keeping
  // the dated wording, while the "they owe" line with the same text stays apart. Against
  // 2026-07-05 the invoice and the quote are overdue and the venue is due today; the cap of 2
  // leaves four for the "more" line.
  space("acme", "Acme Co",
        {item("send the revised quote to Ana"),
         item("send revised quote to Ana", "i_owe", "2026-07-04"),
         item("send the revised quote to Ana", "they_owe"),
         item("book the venue", "i_owe", "2026-07-05"),
         item("pay the invoice", "they_owe", "2026-07-01"), item("call the bank"),
         item("file taxes")});
  space("beta", "Beta", {item("review the draft", "i_owe", "2026-07-09")});
  const Briefer briefer(workspace, store);
  EXPECT_EQ(briefer.renderDigest("2026-07-05", 2),
            "# Lumo \u2014 2026-07-05\n"
            "\n2 overdue \u00B7 1 due today across 2 contexts.\n"
            "\n## Acme Co\n"
            "  \u26A0 they owe: pay the invoice (overdue, was due 2026-07-01)\n"
            "  \u26A0 you owe: send revised quote to Ana (overdue, was due 2026-07-04)\n"
            "  \u2026 +4 more\n"
            "\n## Beta\n"
            "  \u2022 you owe: review the draft (due 2026-07-09)\n");
  // A cap of 0 hides the items but not the headings, and the chosen day lies before each due date,
  // so nothing is counted.
  EXPECT_EQ(briefer.renderDigest("2026-06-01", 0),
            "# Lumo \u2014 2026-06-01\n"
            "\nNothing overdue or due today across 2 contexts.\n"
            "\n## Acme Co\n  \u2026 +6 more\n"
            "\n## Beta\n  \u2026 +1 more\n");
}

TEST_F(BrieferTest, ComposeAsksPerSectionAndFallsBackToThePlainLines) {
  space("acme", "Acme", {item("send deck", "i_owe", "2026-07-01")});
  space("beta", "Beta", {item("sign SOW", "they_owe")});
  space("gamma", "Gamma", {item("ship it")});
  test::HostedModel model;
  // Replies are used up in section order: a text, a failure, an empty text. The last two both give
  // way to the plain lines.
  model.reply("  **Deck** is overdue.\n");
  model.fail();
  model.reply("");
  const Briefer briefer(workspace, store);
  EXPECT_EQ(briefer.compose(model.provider()),
            "# Lumo \u2014 morning briefing\n"
            "\n## acme\n  **Deck** is overdue.\n\n"
            "\n## beta\n- they owe: sign SOW\n\n"
            "\n## gamma\n- you owe: ship it\n\n");
  ASSERT_EQ(model.requestCount(), 3u);
  EXPECT_EQ(model.userTexts()[0], "Open commitments:\n\n- you owe: send deck (due 2026-07-01)\n");
}

TEST_F(BrieferTest, ASpaceKeptOnTheDeviceNeverReachesTheHostedModel) {
  space("secret", "Secret", {item("sign the NDA")}, CloudPolicy::onDeviceOnly);
  test::HostedModel model;
  // With a reply ready, a request made by mistake would show in the text as well as in the count.
  model.reply("should not be asked");
  const Briefer briefer(workspace, store);
  EXPECT_EQ(briefer.compose(model.provider()),
            "# Lumo \u2014 morning briefing\n\n## secret\n- you owe: sign the NDA\n\n");
  EXPECT_EQ(model.requestCount(), 0u);
}

}  // namespace
}  // namespace lumo
