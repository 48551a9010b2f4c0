/*
 * Checks the stamp from two sides: writes to logs, journals and notes must leave it equal, and
 * writes to the stores, ledgers and headers must change it. A fixture builds a workspace with one
 * space and one commitment in a temporary folder, and each test walks a table of named writes,
 * comparing the stamp before and after each one. All rows of a test share that workspace, so the
 * writes pile up and a row starts from what the row before it left.
 */
#include "kit/ui-models/DaySourceFiles.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/spaces/ResolveTrace.hpp"

namespace lumo {
namespace {

// Direction and dates are fixed, so rows differ only in the description, which the verdict and
// snooze rows repeat to name the commitment they act on.
StoredCommitment owe(const std::string& description) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.dueDate = "2026-07-16";
  c.observedAt = "2026-07-16T09:00:00Z";
  return c;
}

// One table row: `what` is printed when the expectation fails, and `run` makes the change on the
// workspace it is handed.
struct Write {
  std::string what;
  std::function<void(const Workspace&)> run;
};

class DaySourceFilesTest : public ::testing::Test {
 protected:
  DaySourceFilesTest() : workspace(dir.path()) {
    workspace.scaffold("Ada");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    FileMemoryStore(workspace).replaceCommitments("acme", {owe("Send the deck")});
  }
  // Must stay declared before `workspace`: members are built in declaration order, and the
  // constructor gives `workspace` this folder's path.
  test::TempDir dir;
  Workspace workspace;
};

// What perception and the logs write all day changes no nudge: the stamp stays.
TEST_F(DaySourceFilesTest, StaysAsWasOverWritesNothingReadsFrom) {
  const std::vector<Write> writes = {
      {"a resolve trace",
       [](const Workspace& w) {
         ResolveTrace trace;
         trace.app = "gedit";
         TraceLog(w).append(trace);
       }},
      {"a journal day",
       [](const Workspace& w) {
         Observation o;
         o.app = "gedit";
         DayJournal(w).append(o, "2026-07-16");
       }},
      {"the sight log", [](const Workspace& w) { appendLine(w.agentDir() / "sight.log", "read"); }},
      {"a space's notes", [](const Workspace& w) { w.appendSpaceMemory("acme", {"- a note"}); }},
      {"the ambient notes", [](const Workspace& w) { w.appendAmbient({"- a note"}); }},
  };
  for (const auto& write : writes) {
    const auto before = DaySourceFiles::stamp(workspace);
    write.run(workspace);
    EXPECT_EQ(DaySourceFiles::stamp(workspace), before) << write.what;
  }
}

TEST_F(DaySourceFilesTest, ChangesWithEveryFileTheNudgesComeFrom) {
  // The new space changes the text through `DaySourceFiles::of` itself: a second folder under the
  // spaces directory adds two more files to the list.
  const std::vector<Write> writes = {
      {"a commitment",
       [](const Workspace& w) {
         FileMemoryStore(w).addCommitments("acme", {owe("Renew the domain")});
       }},
      {"a verdict",
       [](const Workspace& w) {
         ResolutionLedger(w).resolve("acme", "Send the deck", CommitmentResolution::Status::done,
                                     std::nullopt, "2026-07-16T10:00:00Z");
       }},
      {"a snooze",
       [](const Workspace& w) { SnoozeLedger(w).snooze("acme", "Send the deck", "2026-07-16"); }},
      {"the operator's name",
       [](const Workspace& w) { writeFileAtomically(w.agentDir() / "USER.md", "name: Grace\n"); }},
      {"a space's header",
       [](const Workspace& w) { w.setCloudPolicy("acme", CloudPolicy::onDeviceOnly); }},
      {"a new space",
       [](const Workspace& w) { w.ensureSpace("brio", "Brio", "client", CloudPolicy::redacted); }},
      {"the database",
       [](const Workspace& w) { SQLiteMemoryStore(w).addCommitments("acme", {owe("Call back")}); }},
  };
  for (const auto& write : writes) {
    // Taken afresh for each row. With one stamp from before the loop, the first change would make
    // each later row pass even if its own write changed nothing.
    const auto before = DaySourceFiles::stamp(workspace);
    write.run(workspace);
    EXPECT_NE(DaySourceFiles::stamp(workspace), before) << write.what;
  }
}

}  // namespace
}  // namespace lumo
