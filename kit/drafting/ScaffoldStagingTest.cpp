/*
 * Runs the staging flow through DraftingFlows against a fixture workspace and a host that records
 * what it was asked to open and show, then reads back the file, the usage ledger and the activity.
 * Other cases call writeScaffoldFile directly, to fix the exact name, bytes and time. Between them
 * they pin down naming, the protection of edited files, the removal of control characters, and
 * what remains after a failure.
 */
#include "kit/drafting/ScaffoldStaging.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "kit/base/Files.hpp"
#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/drafting/test/RecordingHost.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {
namespace {

using test::owed;
namespace fs = std::filesystem;

// The item repeats the stored commitment's description word for word, since the due date is looked
// up by exact match. The workspace is declared first because the host and the flows are
// initialised from it, and the host comes before the flows that refer to it.
class ScaffoldStagingTest : public ::testing::Test {
 protected:
  ScaffoldStagingTest() {
    w.space("acme", "Acme Labs");
    w.add("acme", {owed("prepare the quarterly report", "2025-07-10")});
    item.space = "acme";
    item.description = "prepare the quarterly report";
    item.company = "Acme Labs";
  }
  test::DraftingWorkspace w;
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
  BriefItem item;
};

TEST_F(ScaffoldStagingTest, WritesOpensAndRecordsTheScaffold) {
  flows.scaffold.startArtifactScaffold(item);
  ASSERT_EQ(host.opened.size(), 1u);
  const fs::path file = host.opened[0];
  EXPECT_EQ(file.parent_path(), w.workspace.scratchDir());
  // The day in the name comes from the host's clock, 2025-07-05, and not from the due date,
  // 2025-07-10.
  EXPECT_EQ(file.filename(), "lumo-prepare-the-quarterly-report-2025-07-05.md");
  const auto body = readFile(file);
  ASSERT_TRUE(body);
  // Counted from the file itself, so the expected texts below hold however many placeholders the
  // template has.
  const auto fillIns = ArtifactScaffold::placeholderCount(*body);
  const auto events = UsageLedger(w.workspace).all();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "scaffold_staged");
  EXPECT_EQ(events[0].detail, "form=doc file=" + file.filename().string() +
                                  " fill_in=" + std::to_string(fillIns) + " sent=false");
  std::string notice = "Staged a doc scaffold for Acme Labs";
  if (fillIns >= 1) notice += " \u00b7 " + std::to_string(fillIns) + " [fill in] to complete";
  EXPECT_EQ(
      host.notices.back().text,
      notice + "\nGrounded in your notes \u00b7 nothing sent \u00b7 delete the file to discard.");
  EXPECT_EQ(host.activity("scaffold-acme-")->state, HandActivity::State::succeeded);
}

TEST_F(ScaffoldStagingTest, NeverOverwritesOtherBytes) {
  const auto first = ScaffoldStaging::writeScaffoldFile(
      w.workspace, {ArtifactScaffold::Form::doc, "lumo-x.md", "one"}, host.now());
  const auto again = ScaffoldStaging::writeScaffoldFile(
      w.workspace, {ArtifactScaffold::Form::doc, "lumo-x.md", "one"}, host.now());
  ASSERT_TRUE(first);
  EXPECT_EQ(again, first) << "the same bytes are rewritten in place";
  // The temporary stream closes at the end of this statement, so the edit is on disk before the
  // next call compares bytes.
  std::ofstream(*first) << "the operator's edits";
  const auto second = ScaffoldStaging::writeScaffoldFile(
      w.workspace, {ArtifactScaffold::Form::doc, "lumo-x.md", "two"}, host.now());
  ASSERT_TRUE(second);
  // The first name now holds bytes other than "two", so the loop moves on to n = 2.
  EXPECT_EQ(second->filename(), "lumo-x-2025-07-05-2.md");
  EXPECT_EQ(readFile(*first), "the operator's edits");
  EXPECT_EQ(readFile(*second), "two");
}

TEST_F(ScaffoldStagingTest, NoControlAModelWroteReachesTheFile) {
  // Six C0 bytes and the controls that reorder text, in a description and a space name
  // that a model's extraction put there.
  const std::string description =
      "prepare\x01 the\x1b[2J report\x07\x08\x0b\x7f \u202Etroper\u202C \u2066now\u2069";
  // Stored with its control characters, so the raw description still matches the item and the due
  // date, which carries an escape sequence of its own, reaches the build too.
  w.add("acme", {owed(description, "2025-07-11\x1b[0m")});
  item.description = description;
  item.company = "Acme\u202E Labs\r\nEvil: yes";
  flows.scaffold.startArtifactScaffold(item);
  ASSERT_EQ(host.opened.size(), 1u);
  const auto body = readFile(host.opened[0]);
  ASSERT_TRUE(body);
  // Each escape sequence must go whole: dropping only the escape byte from "the\x1b[2J report"
  // would leave "[2J" in the text.
  EXPECT_NE(body->find("prepare the report troper now"), std::string::npos) << *body;
  // The carriage return and line feed collapse to one space, so a company name can't start a line
  // of its own in the body.
  EXPECT_NE(body->find("Acme Labs Evil: yes"), std::string::npos) << *body;
  for (const char c : *body) {
    // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
    // negative and fail the comparison.
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
  }
  // The byte loop can't catch these: 0x7f is above 0x20, and the direction controls are encoded in
  // bytes of 0x80 and up.
  for (const char* hidden : {"\u202E", "\u202C", "\u2066", "\u2069", "\x7f"}) {
    EXPECT_EQ(body->find(hidden), std::string::npos) << *body;
  }

  // Skips the build, so the cleaning inside writeScaffoldFile is tested by itself. The literal is
  // split after \x07 because a following "b" would be read as another hex digit.
  const auto written = ScaffoldStaging::writeScaffoldFile(w.workspace,
                                                          {ArtifactScaffold::Form::doc, "lumo-y.md",
                                                           "a\x1b]0;t\x07"
                                                           "b\u202E\nc"},
                                                          host.now());
  ASSERT_TRUE(written);
  // The title sequence disappears from its escape byte through \x07, while the line feed stays
  // because the body may have many lines.
  EXPECT_EQ(readFile(*written), "ab\nc");
}

TEST_F(ScaffoldStagingTest, TheFileNameCarriesTheUtcDay) {
  test::ScopedTimeZone zone("America/Los_Angeles");
  // 2025-03-04 23:30 in Los Angeles is 5 March in UTC.
  const TimePoint late = TimePoint{} + std::chrono::seconds(1741159800);
  const auto path = ScaffoldStaging::writeScaffoldFile(
      w.workspace, {ArtifactScaffold::Form::email, "lumo-y.txt", "b"}, late);
  ASSERT_TRUE(path);
  // The instant is 07:30 UTC on 5 March, so a local day would have given 2025-03-04. The extension
  // comes from the file name passed in, not from the form.
  EXPECT_EQ(path->filename(), "lumo-y-2025-03-05.txt");
}

TEST_F(ScaffoldStagingTest, FailuresEndOnTheEvidence) {
  fs::create_directories(w.workspace.agentDir());
  // The parent folder must exist for the stream to create the file that blocks the scratch folder.
  std::ofstream(w.workspace.scratchDir()) << "a file where the folder goes";
  flows.scaffold.startArtifactScaffold(item);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(host.activity("scaffold-acme-")->reason, "Lumo couldn't write to its scratch folder");
  EXPECT_EQ(host.days.size(), 1u);

  // With the blocking file gone the second run gets past the write and fails at the opener
  // instead.
  fs::remove(w.workspace.scratchDir());
  host.opener = [](const std::string&) { return false; };
  flows.scaffold.startArtifactScaffold(item);
  // The host records the path even when the opener refuses, and the first run never got as far as
  // opening, so there is one entry.
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_TRUE(fs::exists(host.opened[0])) << "an unopened scaffold stays";
  EXPECT_EQ(host.notices.back().text,
            "Staged a doc scaffold \u2014 open it here:\n" + host.opened[0]);
  // Both failures return before the event is recorded.
  EXPECT_TRUE(UsageLedger(w.workspace).all().empty());
}

}  // namespace
}  // namespace lumo
