// The inspector previews: the fixture seeded into the preview's workspace, the window on
// the tab and space each name asks for.
#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <functional>

#include "app/AppDelegate.hpp"
#include "app/inspector/InspectorAuditPage.hpp"
#include "app/inspector/InspectorEgressPage.hpp"
#include "app/inspector/InspectorFactsPage.hpp"
#include "app/inspector/InspectorTabsHost.hpp"
#include "app/inspector/InspectorWindowController.hpp"
#include "app/testing/DataKeys.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"

namespace lumo {
namespace {

class InspectorPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
  void TearDown() override {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDelegate::keyringBusy(); }, 20000));
    delegate_.reset();
  }
  AppDelegate& launch(const std::string& name) {
    AppServices services;
    services.workspaceRoot = dir_ / ("ws-" + name);  // a fresh one per launch
    services.previewName = name;
    services.defaults = &defaults_;
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    // The run's in-memory egress key is in before the preview runs, as 1 s after launch.
    EXPECT_TRUE(test::awaitDataKeys(*delegate_, test::DataKey::ledger));
    return *delegate_;
  }
  // The window once the selection step ran (it shows on `tab`, `ran` holds).
  InspectorWindowController* shown(AppDelegate& app, const std::string& name, int tab,
                                   const std::function<bool(InspectorWindowController&)>& ran) {
    app.presentInspectorPreview(name);
    InspectorWindowController* window = app.inspector();
    if (!window) return nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->tabsHost()->selected() == tab && ran(*window); }, 5000))
        << name;
    return window;
  }

  test::TempDir dir_;
  InMemoryDefaults defaults_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(InspectorPreviewTest, FactsNamesSelectTheirSpace) {
  struct Case {
    std::string name, space;
    int rows;
  };
  for (const auto& c : {Case{"inspector", "halvard", 3}, Case{"inspector-sealed", "ferncliff", 1},
                        Case{"inspector-anything", "halvard", 3}}) {
    AppDelegate& app = launch(c.name);
    InspectorWindowController* window = shown(app, c.name, 0, [&](InspectorWindowController& w) {
      return w.viewModel().selectedSpace() == c.space;
    });
    ASSERT_NE(window, nullptr) << c.name;
    EXPECT_EQ(window->viewModel().selectedSpace(), c.space) << c.name;
    EXPECT_EQ(window->factsTab()->table()->model()->rowCount(), c.rows) << c.name;
    TearDown();
  }
}

TEST_F(InspectorPreviewTest, AuditShowsTodaysThreeRunsOfAllSpaces) {
  AppDelegate& app = launch("inspector-audit");
  InspectorWindowController* window =
      shown(app, "inspector-audit", 1, [](InspectorWindowController&) { return true; });
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->viewModel().selectedSpace(), std::nullopt);
  EXPECT_EQ(window->auditTab()->table()->model()->rowCount(), 3);
}

TEST_F(InspectorPreviewTest, EgressSelectsTheSecondRowAndVerifiesTheChain) {
  AppDelegate& app = launch("inspector-egress");
  InspectorWindowController* window =
      shown(app, "inspector-egress", 2, [](InspectorWindowController& w) {
        return w.egressTab()->table()->currentIndex().row() == 1;
      });
  ASSERT_NE(window, nullptr);
  InspectorEgressPage* egress = window->egressTab();
  EXPECT_EQ(egress->table()->model()->rowCount(), 3);
  EXPECT_EQ(egress->table()->currentIndex().row(), 1);
  EXPECT_FALSE(egress->detail()->toPlainText().isEmpty());
  EXPECT_TRUE(egress->verifyLabel()->text().contains("verified", Qt::CaseInsensitive))
      << egress->verifyLabel()->text().toStdString();
}

TEST_F(InspectorPreviewTest, DisabledInspectorStillGetsTheFixture) {
  defaults_.set("lumo.inspector.disabled", true);
  AppDelegate& app = launch("inspector");
  app.presentInspectorPreview("inspector");
  QTest::qWait(350);
  EXPECT_EQ(app.inspector(), nullptr);
  EXPECT_EQ(FileMemoryStore(app.workspace()).commitments("halvard").size(), 2u);
}

}  // namespace
}  // namespace lumo
