#include "kit/base/DecodedFiles.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/base/Heap.hpp"
#include "kit/base/test/CoarseTicks.hpp"
#include "kit/base/test/FatStamps.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

// The files every test reads, written once and left to settle: only a version last
// written two seconds or more before its read is kept.
class DecodedFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TempDir>();
    for (const auto& [name, text] : {std::pair{"a", "one"},
                                     {"b", "two"},
                                     {"big", "0123456789"},
                                     {"bad", "bad"},
                                     {"gone", "gone"},
                                     {"x", "xxxx"},
                                     {"y", "yyyy"},
                                     {"z", "zzzz"},
                                     {"tiny", "abc"}})
      writeFileAtomically(*folder_ / name, text);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  static void TearDownTestSuite() { folder_.reset(); }

  // Decodes a file's text as itself, counting the decodes; "bad" does not decode.
  std::optional<std::string> read(DecodedFiles<std::string>& files, const std::string& name) {
    return files.read(*folder_ / name,
                      [this](std::string_view bytes) -> std::optional<std::string> {
                        ++decodes_;
                        if (bytes == "bad") return std::nullopt;
                        return std::string(bytes);
                      });
  }

  static std::unique_ptr<test::TempDir> folder_;
  int decodes_ = 0;
};

std::unique_ptr<test::TempDir> DecodedFilesTest::folder_;

TEST_F(DecodedFilesTest, HandsOutAKeptVersionOnlyWhileTheFileIsUnchanged) {
  DecodedFiles<std::string> files(9);
  EXPECT_EQ(read(files, "a"), "one");
  EXPECT_EQ(read(files, "a"), "one");
  EXPECT_EQ(decodes_, 1) << "an unchanged, settled file is decoded once";

  // Replaced atomically (a new inode), and edited in place with the size kept, on a disk
  // whose tick outlasts the reads that follow on any machine.
  const test::CoarseTicks coarse;
  writeFileAtomically(*folder_ / "a", "uno");
  EXPECT_EQ(read(files, "b"), "two");
  std::ofstream(*folder_ / "b", std::ios::trunc) << "TWO";
  decodes_ = 0;
  EXPECT_EQ(read(files, "a"), "uno");
  EXPECT_EQ(read(files, "b"), "TWO");
  EXPECT_EQ(decodes_, 2);

  // Both versions were written just now: a write in the same clock tick could leave their
  // stamps unchanged, so they are decoded at every read until they settle.
  EXPECT_EQ(read(files, "a"), "uno");
  EXPECT_EQ(read(files, "b"), "TWO");
  EXPECT_EQ(decodes_, 4);
  EXPECT_EQ(files.size(), 0u);

  // What is not kept at all: a file larger than the budget, one that does not decode, one
  // that is not there.
  decodes_ = 0;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(read(files, "big"), "0123456789");
    EXPECT_EQ(read(files, "bad"), std::nullopt);
    EXPECT_EQ(read(files, "missing"), std::nullopt);
  }
  EXPECT_EQ(decodes_, 4);
  EXPECT_EQ(files.size(), 0u);

  // A kept file removed takes its entry with it.
  EXPECT_EQ(read(files, "gone"), "gone");
  EXPECT_EQ(files.size(), 1u);
  std::filesystem::remove(*folder_ / "gone");
  EXPECT_EQ(read(files, "gone"), std::nullopt);
  EXPECT_EQ(files.size(), 0u);
}

TEST_F(DecodedFilesTest, MakesRoomOnlyFromFilesLeftUnread) {
  // Read in turn, as a summon reads every space: the files kept stay kept, the one past the
  // budget is decoded at each read.
  DecodedFiles<std::string> busy(8);  // two of the four-byte files
  for (int i = 0; i < 3; ++i)
    for (const char* name : {"x", "y", "z"}) EXPECT_EQ(read(busy, name), std::string(4, *name));
  EXPECT_EQ(decodes_, 5) << "x and y once, z at each read";
  EXPECT_EQ(busy.bytes(), 8u);

  // Left unread for the idle time, the least recently used make room.
  DecodedFiles<std::string> idle(8, std::chrono::seconds(0));
  read(idle, "x");
  read(idle, "y");
  read(idle, "x");  // y is now the least recently used
  read(idle, "z");
  EXPECT_EQ(idle.size(), 2u);
  decodes_ = 0;
  read(idle, "x");
  read(idle, "z");
  EXPECT_EQ(decodes_, 0);
  EXPECT_EQ(read(idle, "y"), "yyyy");
  EXPECT_EQ(decodes_, 1);
}

TEST_F(DecodedFilesTest, WhereStampsBlurVersionsOnlyTheBytesTell) {
  // On FAT, an edit in place of the same size with its time put back keeps the stamp; so
  // does a same-second write on a share whose server clock lags the reader's.
  test::FatStamps fat;
  const auto file = *folder_ / "fat";
  const auto at = test::FatStamps::anHourAgo();
  writeFileAtomically(file, "one");
  test::FatStamps::setModified(file, at);
  DecodedFiles<std::string> files(64);
  EXPECT_EQ(read(files, "fat"), "one");
  EXPECT_EQ(read(files, "fat"), "one");
  EXPECT_EQ(decodes_, 1) << "the same bytes are not decoded again";
  EXPECT_EQ(files.size(), 1u);

  std::ofstream(file, std::ios::in | std::ios::out) << "uno";
  test::FatStamps::setModified(file, at);
  EXPECT_EQ(read(files, "fat"), "uno");
  EXPECT_EQ(read(files, "fat"), "uno");
  EXPECT_EQ(decodes_, 2);
}

TEST_F(DecodedFilesTest, TheBudgetCountsWhatAListCostsDecoded) {
  // Three bytes on disk, but each record holds a slot of its own: a file of many tiny
  // records weighs its records, not its bytes.
  DecodedFiles<std::vector<std::uint64_t>> files(1024);
  const auto readList = [&](const std::string& name) {
    return files.read(*folder_ / name, [](std::string_view bytes) {
      return std::optional(std::vector<std::uint64_t>(bytes.size() * 100));
    });
  };
  // Its own file: the tests above rewrite theirs, and a fresh version is never kept.
  ASSERT_TRUE(readList("tiny"));
  EXPECT_EQ(files.size(), 0u) << "300 slots of 8 bytes do not fit 1,024 bytes";
  DecodedFiles<std::vector<std::uint64_t>> roomy(4096);
  ASSERT_TRUE(roomy.read(*folder_ / "tiny", [](std::string_view bytes) {
    return std::optional(std::vector<std::uint64_t>(bytes.size() * 100));
  }));
  EXPECT_EQ(roomy.bytes(), 300 * sizeof(std::uint64_t) + 2 * 3);
}

// The end of a burst (Heap::release) empties every cache in the process, whatever its
// record type; what is read afterwards is decoded and kept again.
TEST_F(DecodedFilesTest, WhatABurstLeftDecodedGoesWhenItIsOver) {
  DecodedFiles<std::string> texts(64);
  DecodedFiles<std::vector<std::uint64_t>> lists(4096);
  const auto readList = [&] {
    return lists.read(*folder_ / "tiny", [this](std::string_view bytes) {
      ++decodes_;
      return std::optional(std::vector<std::uint64_t>(bytes.size()));
    });
  };
  EXPECT_EQ(read(texts, "tiny"), "abc");
  ASSERT_TRUE(readList());
  {
    DecodedFiles<std::string> gone(64);  // a cache that ended before the burst did
    read(gone, "tiny");
  }
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_EQ(lists.size(), 1u);
  Heap::release();
  EXPECT_EQ(texts.size(), 0u);
  EXPECT_EQ(texts.bytes(), 0u);
  EXPECT_EQ(lists.size(), 0u);
  EXPECT_EQ(lists.bytes(), 0u);
  decodes_ = 0;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(read(texts, "tiny"), "abc");
    ASSERT_TRUE(readList());
  }
  EXPECT_EQ(decodes_, 2) << "decoded once after the burst, then kept again";
  EXPECT_EQ(texts.size(), 1u);
  EXPECT_EQ(lists.size(), 1u);
}

}  // namespace
}  // namespace lumo
