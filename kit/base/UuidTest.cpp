/*
 * Checks the layout of one generated UUID and that two in a row differ.
 */
#include "kit/base/Uuid.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumo {
namespace {

TEST(Uuid, IsRandomVersionFourInUpperCase) {
  const std::string a = newUuid(), b = newUuid();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-') << a;
    } else {
      EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'A' && a[i] <= 'F')) << a;
    }
  }
  EXPECT_EQ(a[14], '4') << a;
  // Index 19 is the high digit of byte 8, whose top bits are 10, leaving only these four values.
  EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos) << a;
}

}  // namespace
}  // namespace lumo
