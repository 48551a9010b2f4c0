/*
 * Runs the action gate's adversarial probes with TMPDIR pointing at a folder of the test's own,
 * then checks that each one passed, that each description starts with a known prefix and that the
 * folder is still empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/base/Uuid.hpp"
#include "kit/hands/ActionGateProbes.hpp"

namespace lumo {
namespace {

// Points the temporary directory at a private folder for one test, so what a self-check
// leaves behind can be seen without racing other tests.
class PrivateTemp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before setenv replaces the value getenv points at. Left without a value, it tells
    // TearDown to unset TMPDIR rather than set it to an empty string.
    if (const char* tmp = std::getenv("TMPDIR")) saved_ = tmp;
    folder_ = std::filesystem::temp_directory_path() / ("lumo-selftest-tmp-" + newUuid());
    std::filesystem::create_directories(folder_);
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(folder_);
  }
  bool leftNothing() const { return std::filesystem::is_empty(folder_); }

 private:
  std::optional<std::string> saved_;
  std::filesystem::path folder_;
};

TEST_F(PrivateTemp, AdversarialProbesAllHold) {
  std::vector<std::string> descriptions;
  runActionGateAdversarialProbes([&](const std::string& description, bool passed) {
    descriptions.push_back(description);
    EXPECT_TRUE(passed) << description;
  });
  // The count is exact, so a probe that stops reporting fails here instead of going unnoticed.
  EXPECT_EQ(descriptions.size(), 30u);
  EXPECT_TRUE(leftNothing());
  for (const auto& d : descriptions) {
    EXPECT_TRUE(d.starts_with("PROBE-SECURE: ") || d.starts_with("PROBE-FACT: ") ||
                d.starts_with("DEFENSE: ") || d.starts_with("HARDEN: "))
        << d;
  }
}

}  // namespace
}  // namespace lumo
