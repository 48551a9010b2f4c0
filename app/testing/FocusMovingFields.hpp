#pragma once
// The typing tests against probe windows that move their own focus: a delegate launched on
// the test display over a workspace with one client space, and the texts the probes' fields
// hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/AppDelegate.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo::test {

inline constexpr const char* kReply = " thanks, Friday works.";
inline constexpr const char* kPassword = "hunter22";
inline constexpr const char* kSecond = "b";
inline constexpr const char* kPrior = "Hi,";
inline constexpr const char* kRemoved = "Removed \u2014 the field is back how it was.";

class FocusMovingFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  }
  void TearDown() override { delegate_.reset(); }

  AppDelegate& launch() {
    const auto ws = dir_.path() / "ws";
    AppServices services = onboardedServices(ws, defaults_);
    Workspace(ws).ensureSpace("acme", "Acme Labs", "client", CloudPolicy::redacted);
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }

  TempDir dir_;
  InMemoryDefaults defaults_;
  std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace lumo::test
