#include "kit/base/Heap.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/test/Processes.hpp"

namespace lumo {
namespace {

// Resident pages of this process, from /proc.
std::size_t residentBytes() {
  const auto statm = readFile("/proc/self/statm");
  if (!statm) return 0;
  const auto space = statm->find(' ');
  return std::stoull(statm->substr(space + 1)) * 4096;
}

// A worker decodes many small records and frees them, as a pass over a large workspace
// does; what it freed leaves the process once released, not at its next allocation.
TEST(Heap, ReleaseGivesAWorkersFreedRecordsBack) {
  // not soaked: the thread only allocates in an arena of its own; nothing races.
  if (test::kUnderAsan) GTEST_SKIP() << "the sanitizer's allocator keeps no glibc arenas to trim";
  constexpr std::size_t kRecords = 400'000;  // about 60 MB of small strings
  std::thread([] {
    std::vector<std::unique_ptr<std::string>> records;
    records.reserve(kRecords);
    for (std::size_t i = 0; i < kRecords; ++i)
      records.push_back(std::make_unique<std::string>(120, static_cast<char>('a' + i % 26)));
    // One survivor at the end keeps the arena's top from shrinking on its own.
    static auto survivor = std::make_unique<std::string>(120, 'z');
  }).join();
  const std::size_t held = residentBytes();
  EXPECT_GT(Heap::freeBytes(), std::size_t{30} << 20);
  Heap::release();
  const std::size_t after = residentBytes();
  EXPECT_LT(after + (std::size_t{30} << 20), held) << "resident " << held << " -> " << after;
}

// A pass that read one large file and then decoded many small records on a worker, all
// freed in the end: the large block raised glibc's default thresholds, so the records'
// space stayed at the top of the worker's arena, where no trim reaches. Bounded, it goes.
TEST(Heap, BoundedRetentionGivesAWorkersArenaTopBack) {
  // not soaked: the thread only allocates in an arena of its own; nothing races.
  if (test::kUnderAsan) GTEST_SKIP() << "the sanitizer's allocator keeps no glibc arenas to trim";
  Heap::boundRetention();
  constexpr std::size_t kRecords = 200'000;  // about 30 MB of small strings
  const std::size_t before = residentBytes();
  std::thread([] {
    { const std::vector<char> file(std::size_t{24} << 20, 'x'); }
    std::vector<std::unique_ptr<std::string>> records;
    records.reserve(kRecords);
    for (std::size_t i = 0; i < kRecords; ++i)
      records.push_back(std::make_unique<std::string>(120, static_cast<char>('a' + i % 26)));
  }).join();
  Heap::release();
  const std::size_t after = residentBytes();
  EXPECT_LT(after, before + (std::size_t{10} << 20)) << "resident " << before << " -> " << after;
}

}  // namespace
}  // namespace lumo
