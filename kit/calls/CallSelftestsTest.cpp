/*
 * Runs four call selftests in one gtest case, handing each a callback that turns its reports into
 * expectations.
 */
#include "kit/calls/CallSelftests.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CallSelftests, AllFourHold) {
  const std::vector<std::pair<const char*, void (*)(const SelftestCheck&)>> selftests = {
      {"capture", runCallCaptureSelftest},
      {"assembler", runUtteranceAssemblerSelftest},
      {"hygiene", runSegmentHygieneSelftest},
      {"diagnostics", runCallAudioDiagnosticsSelftest},
  };
  for (const auto& entry : selftests) {
    const auto& [name, run] = entry;
    const std::string& label = name;
    bool any = false;
    run([&](const std::string& description, bool passed) {
      // Set on a pass or a failure alike, so a selftest that reports nothing fails below instead
      // of passing silently.
      any = true;
      EXPECT_TRUE(passed) << label << ": " << description;
    });
    EXPECT_TRUE(any) << name << " reported nothing";
  }
}

}  // namespace
}  // namespace lumo
