#include "kit/calls/CallSelftests.hpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(CallSelftests, EveryCheckPassesAndNothingIsLeft) {
  test::TempDir tmp;
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  const std::vector<std::pair<const char*, void (*)(const SelftestCheck&)>> all = {
      {"call", runCallSelftest},
      {"history", runCallHistorySelftest},
      {"privacy", runCallPrivacySelftest},
      {"card actions", runCallCardActionsSelftest},
      {"triage", runCallTriageSelftest},
      {"capture health", runCaptureHealthSelftest},
      {"provenance", runCallProvenanceSelftest}};
  testing::internal::CaptureStdout();
  for (const auto& [name, run] : all) {
    bool any = false;
    run([&, name = name](const std::string& description, bool passed) {
      any = true;
      EXPECT_TRUE(passed) << name << ": " << description;
    });
    EXPECT_TRUE(any) << name;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  if (before)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
}  // namespace lumo
