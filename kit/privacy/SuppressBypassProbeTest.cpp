/*
 * Runs the probe once and requires every replayed attack to be caught and the labels to keep their
 * order: 32 starting with `BYPASS[`, then 2 end-to-end ones.
 */
#include "kit/privacy/SuppressBypassProbe.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(SuppressBypassProbe, CatchesEveryReplayedAttack) {
  std::vector<std::string> labels;
  runSuppressBypassProbe([&](std::string label, bool caught) {
    EXPECT_TRUE(caught) << label;
    labels.push_back(std::move(label));
  });
  ASSERT_EQ(labels.size(), 34u);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string prefix = i < 32 ? "BYPASS[" : "REGRESSION[end-to-end]: ";
    // With position 0, `rfind` matches at the start or nowhere.
    EXPECT_EQ(labels[i].rfind(prefix, 0), 0u) << labels[i];
  }
}

}  // namespace
}  // namespace lumo
