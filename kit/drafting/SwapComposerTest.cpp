#include "kit/drafting/SwapComposer.hpp"

#include <gtest/gtest.h>

#include "kit/base/Error.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"

namespace lumo {
namespace {

StoredCommitment owed(std::string description, std::optional<std::string> due = std::nullopt,
                      std::string direction = "i_owe") {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  return c;
}

std::vector<std::string> descriptions(const std::vector<StoredCommitment>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.description);
  return out;
}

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

}  // namespace
}  // namespace lumo
