// What the day card, its evidence and the inspector read on a workspace whose memory lives
// in brain.db: the database, never a JSON file beside it.

#include <gtest/gtest.h>
#include <fstream>
#include "kit/base/Defaults.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/Evidence.hpp"
#include "kit/ui-models/InspectorBuilder.hpp"

namespace lumo {
namespace {

StoredCommitment owed(const std::string& description) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.sourceFile = "journal:2026-07-16";
  c.observedAt = "2026-07-16T10:00:00Z";
  return c;
}

class StoreReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
  }
  // Each reader's view of the space's descriptions.
  std::vector<std::pair<const char*, std::vector<std::string>>> readings() {
    std::vector<std::pair<const char*, std::vector<std::string>>> out;
    const auto descriptions = [](const std::vector<StoredCommitment>& items) {
      std::vector<std::string> d;
      for (const auto& c : items) d.push_back(c.description);
      return d;
    };
    InMemoryDefaults defaults;
    out.emplace_back(
        "the day card's sources",
        descriptions(DaySources::read(workspace, defaults, clock.now()).commitments["acme"]));
    EvidenceLookup lookup(workspace, DayJournal(workspace), "2026-07-17", nullptr);
    std::vector<std::string> evidenced;
    for (const auto& [key, entry] : lookup.index({"acme"}))
      if (key == Resolutions::key("acme", "Send the deck")) evidenced.push_back("Send the deck");
    out.emplace_back("the evidence index", evidenced);
    auto store = MemoryStoreFactory::makeForReading(workspace);
    out.emplace_back("the inspector's rail",
                     descriptions(InspectorBuilder::rail(workspace, *store).records["acme"]));
    return out;
  }

  test::TempDir dir;
  Workspace workspace{dir.path()};
  ManualClock clock{*parseIso("2026-07-17T09:30:00Z")};
};

TEST_F(StoreReadersTest, EveryReaderSeesTheDatabase) {
  auto store = MemoryStoreFactory::make(workspace);
  ASSERT_NE(std::dynamic_pointer_cast<SQLiteMemoryStore>(store), nullptr);
  store->addCommitments("acme", {owed("Send the deck")});
  for (const auto& [reader, seen] : readings())
    EXPECT_EQ(seen, std::vector<std::string>{"Send the deck"}) << reader;
}

TEST_F(StoreReadersTest, ADatabaseThatDoesNotOpenReadsAsEmptyAndTakesNoWrite) {
  std::filesystem::create_directories(workspace.agentDir());
  std::ofstream(workspace.agentDir() / "brain.db")
      << "not a database, just some text that fills more than a header........";
  for (const auto& [reader, seen] : readings()) EXPECT_TRUE(seen.empty()) << reader;
  const auto store = MemoryStoreFactory::makeForReading(workspace);
  EXPECT_THROW(store->addCommitments("acme", {owed("Send the deck")}), Error);
  EXPECT_FALSE(store->updateCommitments(
      "acme", [](std::vector<StoredCommitment>& items) { items.clear(); }));
  EXPECT_THROW(
      store->updateCommitments(
          "acme", [](std::vector<StoredCommitment>& items) { items.push_back(owed("x")); }),
      Error);
  EXPECT_FALSE(std::filesystem::exists(workspace.spaceDir("acme") / "commitments.json"));
}

}  // namespace
}  // namespace lumo
