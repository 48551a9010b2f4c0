/*
 * Tests triage in two layers: the date arithmetic and stamping as pure functions, then apply
 * against real stores in a temporary workspace. The second layer puts items in the pending queue
 * or the memory store to steer which path apply takes, and reads the captured log to confirm it.
 */
#include "kit/calls/CallTriage.hpp"

#include <gtest/gtest.h>
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {
namespace {

using Choice = CallTriage::Choice;

// The source file is constant, so two items built from the same arguments compare equal as whole
// records.
StoredCommitment owed(std::string d, std::string direction = "i_owe") {
  StoredCommitment c;
  c.description = std::move(d);
  c.direction = std::move(direction);
  c.sourceFile = "journal:2026-07-16";
  return c;
}

TEST(CallTriage, FridayAndResolution) {
  // 2026-07-13 is a Monday, so the first seven rows cover a full week. The next crosses a year end
  // from a Thursday, and the last two are not calendar dates and come back unchanged.
  const std::vector<std::pair<std::string, std::string>> fridays = {
      {"2026-07-13", "2026-07-17"}, {"2026-07-14", "2026-07-17"}, {"2026-07-15", "2026-07-17"},
      {"2026-07-16", "2026-07-17"}, {"2026-07-17", "2026-07-20"}, {"2026-07-18", "2026-07-21"},
      {"2026-07-19", "2026-07-22"}, {"2026-12-31", "2027-01-01"}, {"nope", "nope"},
      {"2026-02-30", "2026-02-30"}};
  for (const auto& [from, to] : fridays) EXPECT_EQ(CallTriage::upcomingFriday(from), to) << from;
  EXPECT_EQ(CallTriage::resolve(Choice::today, "2026-07-16"),
            (CallTriage::Resolution{"2026-07-16", true}));
  EXPECT_EQ(CallTriage::resolve(Choice::thisWeek, "2026-07-16"),
            (CallTriage::Resolution{"2026-07-17", true}));
  EXPECT_EQ(CallTriage::resolve(Choice::noRush, "2026-07-16"),
            (CallTriage::Resolution{std::nullopt, true}));
  EXPECT_EQ(CallTriage::fromRawValue("thisWeek"), Choice::thisWeek);
  EXPECT_EQ(CallTriage::fromRawValue("week"), std::nullopt);
}

TEST(CallTriage, StampsEveryMatchOnly) {
  // The third item shares its description with the first but runs in the other direction, so it
  // must stay untouched.
  const std::vector<StoredCommitment> items = {owed("send deck"), owed("call back"),
                                               owed("send deck", "they_owe")};
  const auto stamped = CallTriage::setDue(items, owed("send deck"), "2026-07-17", true);
  EXPECT_EQ(stamped[0].dueDate, "2026-07-17");
  EXPECT_EQ(stamped[0].triaged, true);
  EXPECT_EQ(stamped[1], items[1]);
  EXPECT_EQ(stamped[2], items[2]);
  // Stamping a second time with the same values changes nothing.
  EXPECT_EQ(CallTriage::setDue(stamped, owed("send deck"), "2026-07-17", true), stamped);
  EXPECT_TRUE(CallTriage::setDue({}, owed("x"), std::nullopt, true).empty());
}

class CallTriageStores : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace.scaffold("tester");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  }
  // The order of these members matters: each one is built from those above it, and destruction
  // runs in reverse, so the directory outlives the objects that use it.
  test::TempDir dir;
  Workspace workspace{dir.path()};
  std::shared_ptr<FileMemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
  PendingStore pending{workspace, store};
};

TEST_F(CallTriageStores, PendingFirstThenTheStoredCommitment) {
  // One item is only staged and the other only stored, so the two successful calls below take
  // different paths.
  pending.stage("acme", {owed("send deck")});
  store->addCommitments("acme", {owed("sign contract")});
  // The log goes to standard output, so capturing has to start before the first apply.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(CallTriage::apply(Choice::today, "acme", owed("send deck"), "2026-07-16", workspace));
  EXPECT_TRUE(
      CallTriage::apply(Choice::noRush, "acme", owed("sign contract"), "2026-07-16", workspace));
  // The item already carries this stamp; nothing changes, and apply reports false.
  EXPECT_FALSE(
      CallTriage::apply(Choice::noRush, "acme", owed("sign contract"), "2026-07-16", workspace));
  EXPECT_FALSE(CallTriage::apply(Choice::today, "acme", owed("missing"), "2026-07-16", workspace));
  // The item is staged under "acme", so it is the malformed space id that makes this fail.
  EXPECT_FALSE(
      CallTriage::apply(Choice::today, "../x", owed("send deck"), "2026-07-16", workspace));
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("call: triaged (pending) today → due=2026-07-16\n"), std::string::npos) << out;
  EXPECT_NE(out.find("call: triaged (durable) noRush → due=no rush\n"), std::string::npos) << out;
  // What was said on the call is never in the log.
  for (const char* item : {"send deck", "sign contract"})
    EXPECT_EQ(out.find(item), std::string::npos) << out;

  // apply creates its own store objects, so reading through the fixture's shows that the change
  // reached the shared workspace.
  const auto staged = pending.list("acme");
  EXPECT_EQ(staged[0].dueDate, "2026-07-16");
  EXPECT_EQ(staged[0].triaged, true);
  const auto kept = store->commitments("acme");
  // "No rush" leaves the date absent and sets only the mark.
  EXPECT_EQ(kept[0].dueDate, std::nullopt);
  EXPECT_EQ(kept[0].triaged, true);
}

TEST_F(CallTriageStores, ADamagedCommitmentFileIsNeverWritten) {
  const auto file = store->fileFor(std::string("acme"));
  // Cut off in the middle of a record, so it cannot be parsed as a JSON list.
  writeFileAtomically(file, "[{\"description\": ");
  EXPECT_FALSE(CallTriage::apply(Choice::today, "acme", owed("x"), "2026-07-16", workspace));
  // Compares the whole content, so even a rewrite to an empty list would be noticed.
  EXPECT_EQ(readFile(file), "[{\"description\": ");
}

}  // namespace
}  // namespace lumo
