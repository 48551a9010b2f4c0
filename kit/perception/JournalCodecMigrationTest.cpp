#include "kit/perception/JournalCodecMigration.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/perception/DayJournal.hpp"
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

TEST(JournalCodecMigration, LeavesLinksAndSpecialFilesAlone) {
  test::TempDir tmp;
  const std::string line = test::runAt(0).toJournalJson() + "\n";
  test::writeBytes(tmp / "notes.md", line);
  fs::create_symlink(tmp / "notes.md", tmp / "linked.jsonl");
  ASSERT_EQ(::mkfifo((tmp / "fifo.jsonl").c_str(), 0600), 0);
  // Both ends held open here, so a reader of the FIFO would wait forever for its end.
  UniqueFd fifo(::open((tmp / "fifo.jsonl").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(fifo);

  const PassthroughJournalCodec plain;
  const EncryptedJournalCodec sealed(crypto::Bytes(32, 2));
  JournalCodecMigration::rewrite(tmp / "linked.jsonl", plain, sealed);
  JournalCodecMigration::rewrite(tmp / "fifo.jsonl", plain, sealed);
  EXPECT_TRUE(fs::is_symlink(tmp / "linked.jsonl"));
  EXPECT_EQ(test::readBytes(tmp / "notes.md"), line);
  EXPECT_TRUE(fs::is_fifo(tmp / "fifo.jsonl"));
}

TEST(JournalCodecMigration, LinesAppendedDuringAMigrationAreKept) {
  test::TempDir tmp;
  DayJournal::clearDayCache();
  const auto plain = std::make_shared<PassthroughJournalCodec>();
  const DayJournal journal(tmp / "journal", plain);
  journal.append(test::runAt(0), "2026-07-01");
  const int kAppends = test::soakRounds(300);
  std::atomic<bool> done{false};
  std::thread appender([&] {
    for (int i = 0; i < kAppends; ++i) journal.append(test::runAt(30), "2026-07-01");
    done = true;
  });
  int passes = 0;
  while (!done || passes < 3) {
    JournalCodecMigration::rewrite(journal.url("2026-07-01"), *plain, *plain);
    ++passes;
    std::this_thread::sleep_for(std::chrono::microseconds(300));  // let the appender in
  }
  appender.join();
  EXPECT_EQ(journal.day("2026-07-01").size(), 1u + kAppends);
}

TEST(JournalCodecMigration, ReportsAFailedWrite) {
  test::TempDir tmp;
  const fs::path file = tmp / "day.jsonl";
  test::writeBytes(file, "{}\n");
  const PassthroughJournalCodec plain;
  const EncryptedJournalCodec sealed(crypto::Bytes(32, 2));
  test::ReadOnlyFolder unwritable(tmp.path());
  if (!unwritable.active()) GTEST_SKIP() << "cannot make a folder unwritable here";
  EXPECT_THROW(JournalCodecMigration::rewrite(file, plain, sealed), Error);
  EXPECT_EQ(test::readBytes(file), "{}\n");
}

}  // namespace
}  // namespace lumo
