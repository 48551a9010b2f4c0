/*
 * Checks that the draft cache stays within its byte limit while keeping the draft just stored, and
 * that an oversized draft removes its space's older one.
 */
#include "kit/drafting/DraftCache.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(DraftCache, StaysWithinItsBytesAndKeepsTheNewestDraft) {
  // An entry takes a little over 3,000 bytes, so about 21 of the 200 fit in 65,536 and the later
  // inserts must evict.
  const std::size_t capacity = 64 << 10;
  std::map<std::string, std::string> cache;
  for (int i = 0; i < 200; ++i) {
    const std::string space = "space-" + std::to_string(i);
    // The letter changes with each insert, so a body left over from the previous one would not
    // match.
    DraftCache::remember(cache, space, std::string(3000, 'a' + i % 26), capacity);
    EXPECT_LE(DraftCache::bytes(cache), capacity) << "after " << space;
    ASSERT_TRUE(cache.count(space)) << space;
    EXPECT_EQ(cache.at(space), std::string(3000, 'a' + i % 26));
  }
  EXPECT_GT(cache.size(), 1u);  // room for more than the newest
}

TEST(DraftCache, ReplacesASpacesDraftAndRefusesOneLargerThanTheWhole) {
  std::map<std::string, std::string> cache;
  DraftCache::remember(cache, "acme", "first", 4096);
  DraftCache::remember(cache, "acme", "second", 4096);
  DraftCache::remember(cache, "blue", "kept", 4096);
  EXPECT_EQ(cache.at("acme"), "second");

  DraftCache::remember(cache, "acme", std::string(8192, 'x'), 4096);
  EXPECT_FALSE(cache.count("acme"));  // no stale draft left in its place
  EXPECT_EQ(cache.at("blue"), "kept");
}

}  // namespace
}  // namespace lumo
