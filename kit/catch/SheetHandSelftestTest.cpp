/*
 * Runs the sheet hand's self-check and turns every reported check into an expectation.
 */
#include "kit/catch/SheetHandSelftest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumo {
namespace {

TEST(SheetHandSelftest, AllHold) {
  std::vector<std::string> descriptions;
  runSheetHandSelftest([&](const std::string& description, bool passed) {
    descriptions.push_back(description);
    EXPECT_TRUE(passed) << description;
  });
  // Without this, a run that reported nothing would pass.
  EXPECT_FALSE(descriptions.empty());
}

}  // namespace
}  // namespace lumo
