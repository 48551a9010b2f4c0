#include "kit/extraction/Staging.hpp"

#include <gtest/gtest.h>
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {
namespace {

StoredCommitment commitment(std::string description, std::string direction = "i_owe") {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.sourceFile = "test";
  return c;
}

std::vector<std::string> descriptions(const std::vector<StoredCommitment>& items) {
  std::vector<std::string> out;
  for (const auto& c : items) out.push_back(c.description);
  return out;
}

TEST(Staging, KeepsOnlyWhatNeitherTheQueueNorTheBatchHolds) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  const PendingStore pending(workspace, std::make_shared<FileMemoryStore>(workspace));
  pending.stage("acme", {commitment("Send the invoice to Dana")});

  const auto staged = stageProposals(pending, "acme",
                                     {
                                         commitment("send invoice to Dana"),  // queued
                                         commitment("Review the Q3 deck"),
                                         commitment("review Q3 deck please"),  // kept above
                                         commitment("Send the invoice to Dana", "they_owe"),
                                         commitment("Book the venue for May"),
                                     });
  EXPECT_EQ(descriptions(staged),
            (std::vector<std::string>{"Review the Q3 deck", "Send the invoice to Dana",
                                      "Book the venue for May"}));
  EXPECT_EQ(pending.list("acme").size(), 4u);

  // A second run of the same reply stages nothing.
  EXPECT_TRUE(stageProposals(pending, "acme", {commitment("Book the venue for May")}).empty());
  EXPECT_EQ(pending.list("acme").size(), 4u);
}

}  // namespace
}  // namespace lumo
