#include "kit/shell/FileHealth.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(FileHealth, NamesEveryCopySetAsideWithItsSpace) {
  test::TempDir root;
  const fs::path commitments = root.path() / "spaces" / "acme" / "commitments.json";
  const fs::path policy = root.path() / "agent" / "policy-ledger.json";
  writeFileAtomically(commitments, "[\n  {\n    \"description\": \"cut");
  writeFileAtomically(policy, "[");
  const auto copy = setAsideCorrupt(commitments, "memory");
  ASSERT_TRUE(copy);
  ASSERT_EQ(::mkfifo(policy.string().append(".fifo").c_str(), 0600), 0);
  fs::remove(policy);
  fs::rename(policy.string() + ".fifo", policy);
  noteUnreadable(policy, "memory");

  auto item = FileHealth::item(fileNotices(), root.path());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->id, HealthCheckID::files);
  EXPECT_EQ(item->state, HealthState::degraded);
  EXPECT_NE(item->detail.find("commitments.json of space acme did not read whole: kept as " +
                              copy->filename().string()),
            std::string::npos)
      << item->detail;
  EXPECT_NE(item->detail.find("policy-ledger.json cannot be read"), std::string::npos)
      << item->detail;

  // Mended by the person (the copy looked at and removed, a regular file back): no more word.
  fs::remove(*copy);
  fs::remove(policy);
  writeFileAtomically(policy, "[]");
  EXPECT_EQ(FileHealth::item(fileNotices(), root.path()), std::nullopt);
}

}  // namespace
}  // namespace lumo
