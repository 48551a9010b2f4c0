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

// Issue 91: one helper opens every library late, kept once per library, with one failure
// policy for a hard dependency.
TEST(SharedLibraryTest, AKeptLibraryIsOpenedOnceAndAMissingRequiredFunctionStopsTheProcess) {
  const SharedLibrary& libm = SharedLibrary::kept("libm.so.6");
  EXPECT_EQ(&libm, &SharedLibrary::kept("libm.so.6"));
  const auto cosine = reinterpret_cast<Unary>(libm.required("cos"));
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_DEATH(libm.required("no_such_function"),
               "libraries: no_such_function unavailable \\(not in libm.so.6\\)");
  EXPECT_DEATH(SharedLibrary::kept("liblumo-no-such-library.so.1").required("cos"),
               "cos unavailable \\(did not load: liblumo-no-such-library.so.1\\)");
}

}  // namespace
}  // namespace lumo
