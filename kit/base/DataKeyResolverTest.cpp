#include "kit/base/DataKeyResolver.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

struct FirstKey {
  static constexpr const char* account = "first-key";
  static constexpr const char* label = "first key";
  static constexpr const char* withoutKey = "nothing is sealed";
};
struct SecondKey {
  static constexpr const char* account = "second-key";
  static constexpr const char* label = "second key";
  static constexpr const char* withoutKey = "nothing is sealed";
};

// Each key has hooks of its own: a journal hook answering for the egress ledger would
// hand one key's bytes to the other's data.
TEST(ProcessDataKeyResolver, EachKeyKeepsItsOwnHooks) {
  using First = ProcessDataKeyResolver<FirstKey>;
  using Second = ProcessDataKeyResolver<SecondKey>;
  const crypto::Bytes key(32, 7);
  First::setKeychainRead([&] { return StoredDataKey::found(key); });

  EXPECT_EQ(First::resolve(), key);
  EXPECT_FALSE(Second::hasKeychainRead());
  EXPECT_FALSE(Second::resolve());
  EXPECT_EQ(Second::resolver().account(), "second-key");

  First::setKeychainRead(nullptr);
  EXPECT_FALSE(First::hasKeychainRead());
}

}  // namespace
}  // namespace lumo
