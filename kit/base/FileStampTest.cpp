#include "kit/base/FileStamp.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/test/FatStamps.hpp"
#include "kit/base/test/StampSource.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

// Under times a FAT mount gives (put back after each edit, so the stamp stays), a version's
// bytes alone tell an edit: one byte anywhere in a file of several read blocks, two blocks
// swapped, or a block's bytes moved by one; the same bytes written again are the same
// version.
TEST(FileVersion, ALooseVersionTellsASameSizeEditAnywhereInTheFile) {
  const test::FatStamps fat;
  test::TempDir dir;
  const auto file = dir.path() / "ledger.json";
  constexpr std::size_t kBlock = 65536;
  std::string original;
  for (std::size_t i = 0; original.size() < 3 * kBlock + 1234; ++i)
    original += "record " + std::to_string(i) + (i % 2 ? " done\n" : " snoozed\n");
  const auto write = [&](const std::string& bytes) {
    std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << bytes;
    test::FatStamps::setModified(file, test::FatStamps::anHourAgo());
  };
  struct Case {
    std::string name;
    std::function<std::string(std::string)> edit;
    bool same;
  };
  const std::vector<Case> cases = {
      {"the same bytes again", [](std::string b) { return b; }, true},
      {"a byte in the first block",
       [](std::string b) {
         b[10] ^= 1;
         return b;
       },
       false},
      {"a byte in a middle block",
       [&](std::string b) {
         b[2 * kBlock + 7] ^= 1;
         return b;
       },
       false},
      {"a byte in the last, partial block",
       [](std::string b) {
         b[b.size() - 3] ^= 1;
         return b;
       },
       false},
      {"two whole blocks swapped",
       [&](std::string b) {
         std::swap_ranges(b.begin(), b.begin() + kBlock, b.begin() + kBlock);
         return b;
       },
       false},
      {"a block's bytes moved by one",
       [&](std::string b) {
         std::rotate(b.begin() + kBlock, b.begin() + kBlock + 1, b.begin() + 2 * kBlock);
         return b;
       },
       false},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
    test::FatStamps::setModified(file, test::FatStamps::anHourAgo());
    const auto kept = FileVersion::read(file);
    ASSERT_TRUE(kept.loose) << c.name;
    ASSERT_TRUE(kept.digest) << c.name;
    write(c.edit(original));
    const auto now = FileVersion::read(file, &kept);
    ASSERT_EQ(now.stamp, kept.stamp) << c.name << ": the stamp should stay";
    EXPECT_EQ(now.same(kept), c.same) << c.name;
  }
}

// Keepers that looked at a version while it was loose read its bytes once more when it
// settles: once in the process, whoever asks first, and a same-size edit made in the
// version's tick after their looks shows to each of them.
TEST(FileVersion, ASettledVersionIsReadOnceForEveryKeeperAndAnEditInItsTickShowsToEach) {
  test::TempDir dir;
  const auto file = dir.path() / "ledger.json";
  std::string bytes(3 * 65536 + 99, 'x');
  std::ofstream(file, std::ios::binary) << bytes;
  // Every time one second ago on a disk of two-second ticks (a stand-in source): loose
  // now, settled in a second, and an edit in place keeps the stamp.
  const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() -
                  1'000'000'007;
  const test::FixedTimes fixed(at);
  std::vector<FileVersion> kept;
  for (int keeper = 0; keeper < 3; ++keeper) kept.push_back(FileVersion::read(file));
  for (const auto& version : kept) ASSERT_TRUE(version.loose && version.digest);
  bytes[70000] = 'y';
  std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << bytes;
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const auto before = FileVersion::digestedBytes();
  for (auto& version : kept) {
    const auto now = FileVersion::read(file, &version);
    ASSERT_FALSE(now.loose) << "settled past its tick";
    EXPECT_EQ(now.stamp, version.stamp) << "the edit kept the stamp";
    EXPECT_FALSE(now.same(version)) << "the edit shows";
    version = now;
  }
  EXPECT_EQ(FileVersion::digestedBytes() - before, bytes.size()) << "one read for the three";
  for (const auto& version : kept) {
    const auto now = FileVersion::read(file, &version);
    EXPECT_TRUE(now.same(version));
  }
  EXPECT_EQ(FileVersion::digestedBytes() - before, bytes.size()) << "settled: a stat";
}

}  // namespace
}  // namespace lumo
