/*
 * Runs the self-check under GoogleTest, where one failed check does not stop the later ones.
 */
#include "kit/extraction/WireExtractSelftest.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(WireExtractSelftest, EveryCheckPasses) {
  int checks = 0;
  runWireExtractSelftest([&](const std::string& description, bool passed) {
    ++checks;
    EXPECT_TRUE(passed) << description;
  });
  // Without this, a run reporting nothing would pass.
  EXPECT_GT(checks, 0);
}

}  // namespace
}  // namespace lumo
