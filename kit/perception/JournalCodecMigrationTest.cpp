#include "kit/perception/JournalCodecMigration.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include "kit/base/Error.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/perception/test/JournalFixtures.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

TEST(JournalCodecMigration, SealsEveryLineAndDropsBlankOnes) {
  test::TempDir tmp;
  const fs::path file = tmp / "2026-07-01.jsonl";
  const std::string a = test::runAt(0).toJournalJson();
  const std::string b = test::runAt(5, "acme").toJournalJson();
  test::writeBytes(file, "\n" + a + "\n\n" + b);

  const PassthroughJournalCodec plain;
  const EncryptedJournalCodec sealed(crypto::Bytes(32, 2));
  JournalCodecMigration::rewrite(file, plain, sealed);
  const std::string stored = test::readBytes(file);
  ASSERT_EQ(std::count(stored.begin(), stored.end(), '\n'), 2);
  EXPECT_EQ(stored.find("acme"), std::string::npos);

  JournalCodecMigration::rewrite(file, sealed, plain);
  EXPECT_EQ(test::readBytes(file), a + "\n" + b + "\n");
}

TEST(JournalCodecMigration, LeavesEmptyAndMissingFilesAlone) {
  test::TempDir tmp;
  const fs::path file = tmp / "empty.jsonl";
  test::writeBytes(file, "");
  const PassthroughJournalCodec plain;
  JournalCodecMigration::rewrite(file, plain, plain);
  EXPECT_EQ(test::readBytes(file), "");
  JournalCodecMigration::rewrite(tmp / "missing.jsonl", plain, plain);
  EXPECT_FALSE(fs::exists(tmp / "missing.jsonl"));
}

TEST(JournalCodecMigration, ReportsAFailedWrite) {
  test::TempDir tmp;
  const fs::path file = tmp / "day.jsonl";
  test::writeBytes(file, "{}\n");
  const PassthroughJournalCodec plain;
  const EncryptedJournalCodec sealed(crypto::Bytes(32, 2));
  test::UnwritableFolder unwritable(tmp.path());
  if (!unwritable.active()) GTEST_SKIP() << "cannot make a folder unwritable here";
  EXPECT_THROW(JournalCodecMigration::rewrite(file, plain, sealed), Error);
  EXPECT_EQ(test::readBytes(file), "{}\n");
}

}  // namespace
}  // namespace lumo
