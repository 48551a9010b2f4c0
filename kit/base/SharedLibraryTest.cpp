#include "kit/base/SharedLibrary.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// Issue 91: a library written against one build (the speech library pins its version)
// goes through the same helper; one that is not that build is closed again.
TEST(SharedLibraryTest, APinnedLibraryThatIsNotTheBuildAskedForIsClosedAgain) {
  // Not linked into the tests: whether it stays mapped shows what the helper did.
  const char* file = "libsamplerate.so.0";
  using Version = const char* (*)();
  struct Case {
    std::string name, file, want;  // want: the version asked for
    bool opens;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"another version", file, "libsamplerate-9", false, "version libsamplerate, want "},
      {"no version function", "libm.so.6", "any", false, "no version function"},
      {"not there", "liblumo-no-such-library.so.1", "any", false, "liblumo-no-such-library"},
      {"the build asked for", file, "libsamplerate", true, ""},  // last: it stays mapped
  };
  for (const auto& c : cases) {
    ASSERT_EQ(::dlopen(file, RTLD_NOW | RTLD_NOLOAD), nullptr) << c.name << ": mapped before";
    int checks = 0;
    const auto check = [&](const SharedLibrary& library) -> std::optional<std::string> {
      ++checks;
      Version version = nullptr;
      // src_get_version's text begins with the library's name.
      if (!library.resolve({{"src_get_version", version}})) return "no version function";
      const std::string found = std::string(version()).substr(0, c.want.size());
      if (found != c.want) return "version " + found.substr(0, 13) + ", want " + c.want;
      return std::nullopt;
    };
    std::string why = "stale";
    const auto library = SharedLibrary::pinned(c.file, check, why);
    EXPECT_EQ(library.has_value(), c.opens) << c.name;
    EXPECT_EQ(checks, c.file.find("no-such") == std::string::npos ? 1 : 0) << c.name;
    if (c.why.empty()) {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
    if (c.opens) {
      Version version = nullptr;
      EXPECT_TRUE(library->resolve({{"src_get_version", version}})) << c.name;
      continue;  // kept for the life of the process, like every library the helper opens
    }
    EXPECT_EQ(::dlopen(file, RTLD_NOW | RTLD_NOLOAD), nullptr) << c.name << ": left mapped";
  }
}

TEST(SharedLibraryTest, AMissingFunctionIsNamedAndALibraryThatDidNotOpenSaysWhy) {
  const SharedLibrary libm("libm.so.6");
  EXPECT_EQ(libm.error(), "");
  Unary cosine = nullptr, missing = nullptr;
  std::string name;
  EXPECT_FALSE(libm.resolve({{"cos", cosine}, {"no_such_function", missing}}, &name));
  EXPECT_EQ(name, "no_such_function");
  const SharedLibrary absent("liblumo-no-such-library.so.1");
  EXPECT_NE(absent.error().find("liblumo-no-such-library.so.1"), std::string::npos)
      << absent.error();
}

}  // namespace
}  // namespace lumo
