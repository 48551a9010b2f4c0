#include "kit/base/SharedLibrary.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Unary = double (*)(double);

TEST(SharedLibraryTest, ResolvesFunctionsByNameUntilOneIsMissing) {
  const SharedLibrary libm("libm.so.6");
  ASSERT_TRUE(libm.isOpen());
  Unary cosine = nullptr, root = nullptr, missing = nullptr;
  EXPECT_TRUE(libm.resolve({{"cos", cosine}, {"sqrt", root}}));
  ASSERT_TRUE(cosine && root);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(root(9.0), 3.0);

  Unary after = root;  // left as it was: nothing is looked up past the missing one
  EXPECT_FALSE(libm.resolve({{"cos", cosine}, {"no_such_function", missing}, {"sqrt", after}}));
  EXPECT_NE(cosine, nullptr);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(after, root);
}

TEST(SharedLibraryTest, ALibraryThatIsNotThereResolvesNothing) {
  const SharedLibrary absent("liblumo-no-such-library.so.1");
  EXPECT_FALSE(absent.isOpen());
  Unary cosine = nullptr;
  EXPECT_FALSE(absent.resolve({{"cos", cosine}}));
  EXPECT_EQ(cosine, nullptr);
}

}  // namespace
}  // namespace lumo
