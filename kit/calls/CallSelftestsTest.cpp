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
  for (const auto& [name, run] : selftests) {
    bool any = false;
    run([&](const std::string& description, bool passed) {
      any = true;
      EXPECT_TRUE(passed) << name << ": " << description;
    });
    EXPECT_TRUE(any) << name << " reported nothing";
  }
}

}  // namespace
}  // namespace lumo
