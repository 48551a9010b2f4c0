#include "kit/base/Format.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace lumo {
namespace {

TEST(Format, UsesTheCLocaleWhateverTheProcessSays) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // de_DE may be missing; then the process stays in C and the check still holds.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_EQ(formatC("%.2fs %d%% %s", 1.5, 42, "ok"), "1.50s 42% ok");
  EXPECT_EQ(formatC("%s", ""), "");
  std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace lumo
