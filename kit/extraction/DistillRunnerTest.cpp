/*
 * Drives DistillRunner::run against a temporary workspace and checks which parts of a journalled
 * day become model requests and what is staged from the replies. The tests write observations
 * through DayJournal, queue scripted replies, run the day and read the proposals back from the
 * pending store. Both the observations and the replies have to be in place before the run, since
 * the run reads the one and consumes the other in the order queued.
 */
#include "kit/extraction/DistillRunner.hpp"

#include <gtest/gtest.h>
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/guards/SealedSetConfig.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/perception/DayJournal.hpp"

namespace lumo {
namespace {

using test::commitmentJson;
using test::extractionReply;

const std::string kDay = "2026-07-06";

class DistillRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache is reached through the class, not through a workspace, so it can outlive one test.
    // Every test journals the same day, and an entry left by an earlier one could stand in for
    // this workspace's journal.
    DayJournal::clearDayCache();
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    workspace.ensureSpace("vault", "Vault", "client", CloudPolicy::onDeviceOnly);
  }

  // A run of attention whose text is `words` padded past the block minimum.
  void journal(const std::string& text, std::optional<std::string> space = "acme",
               std::string app = "org.mozilla.thunderbird") {
    // Time, title and app name are the same for each observation, so differences in outcome come
    // from the text, the space or the app.
    Observation o;
    o.at = "2026-07-06T09:00:00Z";
    o.until = "2026-07-06T09:01:00Z";
    o.space = std::move(space);
    o.app = std::move(app);
    o.appName = "Thunderbird";
    o.title = "notes";
    o.text = text;
    DayJournal(workspace).append(o, kDay);
  }
  DistillRunner::Result run(const std::string& day = kDay) {
    testing::internal::CaptureStdout();
    auto result = DistillRunner::run(workspace, day, model.provider(), clock);
    testing::internal::GetCapturedStdout();
    return result;
  }
  // Builds a new store for each call, so the answer comes from what the run left in the workspace
  // and not from an object the run used.
  std::vector<StoredCommitment> pending(const std::string& id) const {
    return PendingStore(workspace, std::make_shared<FileMemoryStore>(workspace)).list(id);
  }
  static std::string note(const std::string& topic) {
    return "Weekly sync about " + topic +
           ". We agreed on the scope and I will send the revised proposal by Friday.";
  }

  // Declared before `workspace`, which is constructed from its path; members are built in this
  // order and destroyed in reverse.
  test::TempDir dir;
  Workspace workspace{dir.path()};
  test::HostedModel model;
  ManualClock clock{*parseIso("2026-07-06T12:00:00Z")};
};

TEST_F(DistillRunnerTest, AnEmptyOrMissingDayAsksNothing) {
  EXPECT_EQ(run(), DistillRunner::Result{});
  // A day that would climb out of the journal's directory if used as a path gives the same empty
  // result as a day without entries.
  EXPECT_EQ(run("../2026-07-06"), DistillRunner::Result{});
  EXPECT_EQ(model.requestCount(), 0u);
}

TEST_F(DistillRunnerTest, OnlyRunsThatMayLeaveTheMachineAreSent) {
  // `run` is handed the workspace and no app list, so the blocked app has to be saved there before
  // the run starts.
  std::filesystem::create_directories(workspace.agentDir());
  SealedSetConfig sealed;
  sealed.addBlockedApp("org.example.Diary");
  ASSERT_TRUE(sealed.save(workspace.agentDir()));
  // Each of the first five runs has one thing that holds it back: a password manager not named in
  // the list above, a blocked app, no space, an on-device-only space, and too little text. Only
  // the sixth remains, hence one block.
  journal(note("the password vault"), "acme", "org.keepassxc.KeePassXC");
  journal(note("the diary"), "acme", "org.example.Diary");
  journal(note("nothing in particular"), std::nullopt);
  journal(note("the vault audit"), "vault");
  journal("too short", "acme");
  journal(note("the Acme launch"));

  model.reply(extractionReply("Acme", commitmentJson("Send the revised proposal")));
  const auto result = run();
  EXPECT_EQ(result.blocks, 1);
  EXPECT_EQ(result.staged, 1);
  EXPECT_EQ(result.byCompany, (std::map<std::string, long long>{{"Acme", 1}}));
  ASSERT_EQ(model.requestCount(), 1u);
  EXPECT_NE(model.userTexts()[0].find("the Acme launch"), std::string::npos);
  ASSERT_EQ(pending("acme").size(), 1u);
  EXPECT_EQ(pending("acme")[0].sourceFile, "journal:" + kDay);
  // The time is that of the manual clock, 12:00, not the 09:00 at which the text was observed.
  EXPECT_EQ(pending("acme")[0].observedAt, "2026-07-06T12:00:00Z");

  // A second run of the same day finds the proposal already staged.
  model.reply(extractionReply("Acme", commitmentJson("Send the revised proposal")));
  const auto again = run();
  // The block is sent to the model again; only the staging recognises the repeat. `byCompany`
  // counts staged proposals, so it is empty rather than holding a zero for Acme.
  EXPECT_EQ(again.blocks, 1);
  EXPECT_EQ(again.staged, 0);
  EXPECT_TRUE(again.byCompany.empty());
  EXPECT_EQ(pending("acme").size(), 1u);
}

TEST_F(DistillRunnerTest, SendsTheTwentyLongestBlocksAndSumsPerCompany) {
  // The 25 texts differ in length by one character each, so the cut at twenty must drop exactly
  // those with zero to four x's.
  for (int i = 0; i < 25; ++i) journal(note("topic " + std::string(i, 'x')));
  journal(note("TOPIC " + std::string(24, 'X')));  // same block as the longest, other case
  // These three replies go to the first three requests and the fallback answers the other 17 with
  // an empty extraction. The third names a company without a space, so two proposals are staged,
  // not three.
  model.reply(extractionReply("Acme", commitmentJson("Send the revised proposal")));
  model.reply(extractionReply("Acme", commitmentJson("Book the venue for the offsite")));
  model.reply(extractionReply("Lumo", commitmentJson("Fix the build")));
  model.server.setFallback(ScriptedReply::messages("{}"));

  const auto result = run();
  EXPECT_EQ(result.blocks, 20);
  EXPECT_EQ(model.requestCount(), 20u);
  EXPECT_EQ(result.staged, 2);
  EXPECT_EQ(result.byCompany, (std::map<std::string, long long>{{"Acme", 2}}));
  EXPECT_NE(model.userTexts()[0].find(std::string(24, 'x')), std::string::npos);
  // Four x's is the longest of the five texts left out. The words before and the full stop after
  // keep the search from matching a longer run of x's.
  for (const auto& text : model.userTexts())
    EXPECT_EQ(text.find("about topic " + std::string(4, 'x') + "."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(workspace.spaceDir("lumo")));
}

}  // namespace
}  // namespace lumo
