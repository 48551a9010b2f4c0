#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>
#include <QThreadPool>
#include <cstdlib>

#include "app/AppDelegate.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

QAction* titled(QMenu& menu, const QString& title) {
  for (QAction* action : menu.findChildren<QAction*>())
    if (action->text() == title) return action;
  return nullptr;
}

// The two rows of the spreadsheet catch in the running app's menu.
TEST(AppDelegateCatch, TheMenuChecksNowAndSwitchesTheWatch) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  test::TempDir dir;
  InMemoryDefaults defaults;
  AppServices services = test::onboardedServices(dir / "ws", defaults);
  auto app = std::make_unique<AppDelegate>(services);
  app->applicationDidFinishLaunching();

  ASSERT_TRUE(app->statusMenu());
  EXPECT_TRUE(titled(*app->statusMenu(), "Check the numbers on screen"));
  QAction* watch = titled(*app->statusMenu(), "Catch errors in spreadsheets");
  ASSERT_TRUE(watch);
  app->menuWillOpen();
  EXPECT_TRUE(watch->isChecked());
  watch->trigger();
  EXPECT_FALSE(watch->isChecked());
  EXPECT_EQ(defaults.value("lumo.catch"), Json(false));
  ASSERT_TRUE(app->island());
  EXPECT_EQ(app->island()->presenter().lastText(),
            "Lumo stopped watching spreadsheets.\nUse \u201CCheck the numbers on screen\u201D "
            "anytime.");
  app->applicationWillTerminate();
  QThreadPool::globalInstance()->waitForDone();
}

}  // namespace
}  // namespace lumo
