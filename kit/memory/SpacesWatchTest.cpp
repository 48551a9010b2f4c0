#include "kit/memory/SpacesWatch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

StoredCommitment row(const std::string& description) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.dueDate = "2026-07-16";
  c.observedAt = "2026-07-01T10:00:00Z";
  return c;
}

// The spaces a look names, or "everything"; a file of each is checked apart (writers leave
// temporaries and locks beside what they write, and those are named too).
std::string describe(const SpacesWatch::Changes& changes) {
  if (changes.everything) return "everything";
  std::string out;
  for (const auto& entry : changes.bySpace) out += (out.empty() ? "" : " ") + entry.first;
  return out;
}

class SpacesWatchTest : public ::testing::Test {
 protected:
  SpacesWatchTest() : workspace(dir.path()), watch(workspace.spacesDir()) {
    workspace.scaffold("Ada Lovelace");
    for (const std::string id : {"acme", "blue", "crowd"}) {
      workspace.ensureSpace(id, id, "client", CloudPolicy::redacted);
      FileMemoryStore(workspace).replaceCommitments(id, {row("Send the deck")});
    }
  }
  // The caller's side of a whole look: every space folder handed to the watch.
  void lookAtEverySpace() {
    for (const auto& entry : fs::directory_iterator(workspace.spacesDir()))
      watch.watchSpace(entry.path().filename().string());
  }

  test::TempDir dir;
  Workspace workspace;
  SpacesWatch watch;
};

// A look while nothing changed names nothing, however often it is asked; what changes
// outside the spaces (the agent folder's ledgers, logs and journal) names nothing either.
TEST_F(SpacesWatchTest, AtRestALookNamesNothing) {
  EXPECT_TRUE(watch.take().everything) << "the first look is whole";
  lookAtEverySpace();
  EXPECT_EQ(watch.watchCount(), 3u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(describe(watch.take()), "") << i;
  writeFileAtomically(workspace.agentDir() / "commitment-resolutions.json", "[]");
  workspace.appendInbox({"a line in the inbox"});
  EXPECT_EQ(describe(watch.take()), "");
}

// Each change names its space and file, and nothing else; a change the watch cannot follow
// asks for a whole look, after which the watch is exact again.
TEST_F(SpacesWatchTest, AChangeNamesItsSpaceOrAsksForAWholeLook) {
  struct Step {
    std::string what;
    std::function<void()> change;
    std::string named;  // as describe() gives it
    std::string file;   // among the named space's files; empty: the folder itself
  };
  const auto space = [&](const std::string& id) { return workspace.spaceDir(id); };
  const std::vector<Step> steps = {
      {"commitments replaced",
       [&] { FileMemoryStore(workspace).replaceCommitments("acme", {row("Pay")}); }, "acme",
       "commitments.json"},
      {"a row staged for review",
       [&] { PendingStore(workspace, nullptr).stage("blue", {row("Call back")}); }, "blue",
       "pending.json"},
      {"a header rewritten", [&] { workspace.setCloudPolicy("crowd", CloudPolicy::onDeviceOnly); },
       "crowd", "SPACE.md"},
      {"a file appended in place",
       [&] { std::ofstream(space("acme") / "MEMORY.md", std::ios::app) << "- a fact\n"; }, "acme",
       "MEMORY.md"},
      {"a file touched, its bytes unchanged",
       [&] { ::utimensat(AT_FDCWD, (space("blue") / "SPACE.md").c_str(), nullptr, 0); }, "blue",
       "SPACE.md"},
      {"a file removed", [&] { fs::remove(space("blue") / "pending.json"); }, "blue",
       "pending.json"},
      {"a space created",
       [&] { workspace.ensureSpace("delta", "Delta", "client", CloudPolicy::redacted); }, "delta",
       ""},
      {"the new space's commitments (its folder handed to the watch)",
       [&] { FileMemoryStore(workspace).replaceCommitments("delta", {row("Ship")}); }, "delta",
       "commitments.json"},
      {"a space removed", [&] { fs::remove_all(space("delta")); }, "delta", ""},
      {"a space folder renamed", [&] { fs::rename(space("crowd"), space("throng")); }, "everything",
       ""},
      {"the spaces folder replaced",
       [&] {
         fs::rename(workspace.spacesDir(), dir.path() / "old-spaces");
         fs::create_directories(workspace.spacesDir());
         workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
       },
       "everything", ""},
  };
  watch.take();
  lookAtEverySpace();
  for (const auto& step : steps) {
    step.change();
    const auto changes = watch.take();
    EXPECT_EQ(describe(changes), step.named) << step.what;
    if (!changes.everything && changes.bySpace.count(step.named)) {
      EXPECT_EQ(changes.bySpace.at(step.named).count(step.file), 1u) << step.what;
    }
    if (changes.everything) {
      lookAtEverySpace();
    } else {
      for (const auto& [id, files] : changes.bySpace)
        if (files.count("")) watch.watchSpace(id);
    }
    EXPECT_EQ(describe(watch.take()), "") << step.what << ", then at rest";
  }
}

// More changes than the kernel queues: the dropped ones cannot be named, so the look is
// whole. A name under the spaces folder that is no folder (a link in place of a space) is
// named at every look, since nothing in it can be watched.
TEST_F(SpacesWatchTest, WhatItCannotFollowIsNeverTakenAsUnchanged) {
  watch.take();
  lookAtEverySpace();
  const auto limit = readFile("/proc/sys/fs/inotify/max_queued_events");
  const int queued = limit ? std::stoi(*limit) : 16384;
  // Two files in turn: the kernel folds an event into the one queued just before it when
  // they are alike.
  const fs::path files[2] = {workspace.spaceDir("acme") / "SPACE.md",
                             workspace.spaceDir("acme") / "commitments.json"};
  for (int i = 0; i <= queued; ++i) ::utimensat(AT_FDCWD, files[i % 2].c_str(), nullptr, 0);
  EXPECT_EQ(describe(watch.take()), "everything") << "after " << queued + 1 << " changes";
  lookAtEverySpace();
  EXPECT_EQ(describe(watch.take()), "");

  fs::create_directory_symlink(workspace.spaceDir("acme"), workspace.spaceDir("linked"));
  EXPECT_EQ(describe(watch.take()), "linked");
  watch.watchSpace("linked");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(describe(watch.take()), "linked") << i;
  fs::remove(workspace.spaceDir("linked"));
  EXPECT_EQ(describe(watch.take()), "linked");
  EXPECT_EQ(describe(watch.take()), "");
}

// A workspace whose spaces folder is not there yet: every look is whole until it is.
TEST(SpacesWatch, WithoutASpacesFolderEveryLookIsWhole) {
  test::TempDir dir;
  SpacesWatch watch(dir.path() / "spaces");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(watch.take().everything) << i;
  fs::create_directories(dir.path() / "spaces");
  EXPECT_TRUE(watch.take().everything);
  EXPECT_FALSE(watch.take().everything);
}

}  // namespace
}  // namespace lumo
