#include "kit/drafting/InsertLogWriter.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kit/base/Files.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/extraction/Consolidation.hpp"
#include "kit/hands/InsertLog.hpp"

namespace lumo {
namespace {

const TimePoint kAt = TimePoint{} + std::chrono::seconds(1741079700);  // 2025-03-04T09:15:00Z

TEST(InsertLogWriter, AppendsLinesTheReaderReadsBack) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  InsertTarget noId{"", "", std::nullopt, std::nullopt, std::nullopt};
  InsertTarget hostile{"org.evil\tapp\nX", "Evil", std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(InsertLogWriter::append(workspace, kAt, "acme", noId, true, 120));
  ASSERT_TRUE(InsertLogWriter::append(workspace, kAt, "acme\r", hostile, false, 7));

  const auto bytes = readFile(InsertLogWriter::path(workspace));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes,
            "2025-03-04T09:15:00Z\tacme\tunknown\tlocal\t120\n"
            "2025-03-04T09:15:00Z\tacme \torg.evil app X\tcloud\t7\n");
  const auto rows = InsertLog::parse(*bytes);
  ASSERT_EQ(rows.size(), 2u) << "a tab or line break in a field never loses a receipt";
  EXPECT_EQ(rows[1].appBundleID, "org.evil app X");
  struct stat st {};
  ASSERT_EQ(::stat(InsertLogWriter::path(workspace).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InsertLogWriter, ALogThatCannotBeAppendedToIsNeverReplaced) {
  for (const bool fifo : {false, true}) {
    test::TempDir dir;
    const Workspace workspace(dir.path());
    const auto path = InsertLogWriter::path(workspace);
    std::filesystem::create_directories(path.parent_path());
    if (fifo)
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      std::filesystem::create_directory(path);
    InsertTarget t{"app", "App", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_FALSE(InsertLogWriter::append(workspace, kAt, "acme", t, false, 3));
    const auto status = std::filesystem::symlink_status(path);
    EXPECT_EQ(fifo ? std::filesystem::is_fifo(status) : std::filesystem::is_directory(status),
              true);
  }
}

// A line the disk takes only part of (the log may grow by 10 bytes only, as on a full
// disk) is not written at all: false, and the log as it was, with no half receipt.
TEST(InsertLogWriter, ALineCutShortByTheDiskLeavesNoHalfLine) {
  // not soaked: the child only carries a file-size limit.
  test::TempDir dir;
  const Workspace workspace(dir.path());
  const InsertTarget t{"app", "App", std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(InsertLogWriter::append(workspace, kAt, "acme", t, false, 1));
  const auto path = InsertLogWriter::path(workspace);
  const auto before = readFile(path);
  EXPECT_TRUE(test::holdsInChildren(1, [&](int) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the child
    const rlimit size{std::filesystem::file_size(path) + 10, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &size);
    return !InsertLogWriter::append(workspace, kAt, "acme", t, false, 2);
  }));
  EXPECT_EQ(readFile(path), before);
}

// The appender locks the log itself and the trim renames a cut copy over it: a line that
// waited out a trim must land in the new file, never in the unlinked one.
TEST(InsertLogWriter, ATrimMeanwhileNeverDropsALine) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  const auto path = InsertLogWriter::path(workspace);
  const auto stop = dir / "stop";
  const InsertTarget t{"app", "App", std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(InsertLogWriter::append(workspace, kAt, "acme", t, false, 0));
  test::Children trimmer(1, [&](int) {
    while (!std::filesystem::exists(stop)) Consolidation::rotateLog(path, 1500);
    return true;
  });
  const int kLines = test::soakRounds(200) * 100;
  for (int i = 1; i <= kLines; ++i)
    ASSERT_TRUE(InsertLogWriter::append(workspace, kAt, "acme", t, false, i));
  writeFileAtomically(stop, "");
  ASSERT_TRUE(trimmer.succeeded());

  // A trim keeps a tail of whole lines, so what is left runs without a gap to the last.
  const auto rows = InsertLog::parse(readFile(path).value_or(""));
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.size(), static_cast<std::size_t>(kLines)) << "the trim never ran";
  for (std::size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(rows[i].length, kLines - static_cast<std::int64_t>(rows.size() - 1 - i)) << i;
}

}  // namespace
}  // namespace lumo
