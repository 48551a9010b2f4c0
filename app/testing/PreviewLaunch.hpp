#pragma once
// A delegate launched in preview mode on the test display, over an onboarded workspace and
// temp and cache folders of the test's own, so the images a preview writes stay inside it.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/AppDelegate.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/test/ScopedEnv.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo::test {

class PreviewLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    std::filesystem::create_directories(dir_.path() / "tmp");
    std::filesystem::create_directories(dir_.path() / "cache");
    tmp_.emplace("TMPDIR", (dir_.path() / "tmp").string());
    cache_.emplace("XDG_CACHE_HOME", (dir_.path() / "cache").string());
  }
  void TearDown() override {
    if (delegate_) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDelegate::keyringBusy(); }, 20000));
    }
    delegate_.reset();
    cache_.reset();
    tmp_.reset();
  }

  AppDelegate& launch(const std::string& name) {
    AppServices services = onboardedServices(dir_.path() / "ws", defaults_);
    services.previewName = name;
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }

  NotchIsland& drawer() { return delegate_->island()->drawer(); }
  template <typename Card>
  Card* hosted() {
    return dynamic_cast<Card*>(drawer().hostedCard());
  }
  // Where a preview writes: the temp folder, and the assets folder under the cache.
  std::filesystem::path temp(const std::string& file) const { return dir_.path() / "tmp" / file; }
  std::filesystem::path asset(const std::string& file) const {
    return dir_.path() / "cache" / "lumo" / "ui" / file;
  }
  std::filesystem::path drawerImage(const std::string& name) const {
    return temp("lumo-ui-drawer-" + name + ".png");
  }
  // Shows `meeting` as a window that says the screen is being shared, and waits until the
  // island has seen it: the preview `name` dispatched then is concealed as it comes.
  bool shareScreen(QWidget& meeting, const std::string& name) {
    meeting.setWindowTitle("Standup \u2014 Lumo test is sharing your screen");
    meeting.resize(200, 100);
    meeting.show();
    return QTest::qWaitFor(
        [&] {
          delegate_->island()->presenter().hide();
          delegate_->dispatchPreview(name);
          return drawer().hostedCard() == nullptr;
        },
        5000);
  }

  TempDir dir_;
  InMemoryDefaults defaults_;
  std::optional<ScopedEnv> tmp_, cache_;
  std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace lumo::test
