// The delegate's side of the Brain Inspector: the tray row, the one window, its reopening
// and the egress key from the session's keyring.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "app/AppDelegate.hpp"
#include "app/inspector/InspectorEgressPage.hpp"
#include "app/inspector/InspectorFactsPage.hpp"
#include "app/inspector/InspectorRail.hpp"
#include "app/inspector/InspectorTabsHost.hpp"
#include "app/inspector/InspectorWindowController.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/testing/DataKeys.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/model/EgressLedger.hpp"

namespace lumo {
namespace {

// Launches a whole delegate over a temporary workspace, then drives the inspector through the tray
// row, showInspector() and the window's own controls. Each test sets its defaults or keychain
// first and calls launch() afterwards, because the services are handed over as the delegate is
// built. Facts and egress records are written straight to the workspace by separate store objects,
// so a check passes when the window reads them from there. TearDown() waits for keyring work
// before it drops the delegate.
class AppDelegateInspectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  }
  // This runs after a skipped SetUp() too, where reset() on the empty pointer does nothing. If the
  // wait times out, the assertion returns early and the fixture's destructor destroys the delegate
  // instead.
  void TearDown() override {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDelegate::keyringBusy(); }, 20000));
    delegate_.reset();
  }

  // Seeds two client spaces but files a fact only in acme. Beta starts empty, which the reopening
  // test relies on when it counts beta's facts.
  AppDelegate& launch() {
    const auto root = dir_ / "ws";
    AppServices services = test::onboardedServices(root, defaults_);
    Workspace workspace(root);
    workspace.scaffold("Ana");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    workspace.ensureSpace("beta", "Beta", "client", CloudPolicy::redacted);
    StoredCommitment c;
    c.description = "send the deck";
    c.direction = "i_owe";
    FileMemoryStore(workspace).addCommitments("acme", {c});
    // Null unless the test has filled keychain_ before launching.
    services.keychain = keychain_.get();
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }

  // Members are destroyed in reverse order, so the delegate goes first, while the keychain,
  // defaults and directory it was given still exist. Keep delegate_ last.
  test::TempDir dir_;
  InMemoryDefaults defaults_;
  std::unique_ptr<KeychainStore> keychain_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateInspectorTest, TheTrayRowOpensOneWindowThatReopensAsItWasLeft) {
  AppDelegate& app = launch();
  QAction* row = app.statusMenu()->findChild<QAction*>("inspectMyBrain");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(), QString::fromUtf8("Inspect my brain…"));
  EXPECT_EQ(row->shortcut(), QKeySequence("Ctrl+I"));
  row->trigger();
  InspectorWindowController* window = app.inspector();
  ASSERT_NE(window, nullptr);
  // A second request with the window already open must reuse it: same pointer, and one entry among
  // the top-level widgets.
  app.showInspector();
  EXPECT_EQ(app.inspector(), window);
  EXPECT_EQ(QApplication::topLevelWidgets().count(window), 1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  // Leave it on "Egress", with beta chosen and a search typed, then close it.
  QListView* rail = window->rail()->list();
  // Rows count from zero, so index 1 is the second space, beta.
  QTest::mouseClick(rail->viewport(), Qt::LeftButton, {},
                    rail->visualRect(rail->model()->index(1, 0)).center());
  auto* search = window->factsTab()->findChild<QLineEdit*>("search");
  // Typed keys may reach the field a moment later on a busy machine: the window is left
  // only once the field holds them.
  QTest::keyClicks(search, "deck");
  ASSERT_TRUE(QTest::qWaitFor([&] { return search->text() == "deck"; }, 10000))
      << search->text().toStdString();
  window->tabsHost()->segment(2)->click();
  // Closing must hide the window without destroying it, since the same pointer is used and
  // compared below.
  window->close();
  ASSERT_FALSE(window->isVisible());

  // A fact filed meanwhile shows at the next opening.
  StoredCommitment c;
  // Both spaces now hold a fact containing "deck", so the kept search matches in either. One
  // result reading "beta deck" therefore shows that the space choice survived as well.
  c.description = "beta deck";
  c.direction = "i_owe";
  FileMemoryStore(app.workspace()).addCommitments("beta", {c});
  app.showInspector();
  EXPECT_EQ(app.inspector(), window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  EXPECT_EQ(window->tabsHost()->selected(), 2);
  EXPECT_EQ(window->viewModel().selectedSpace(), "beta");
  EXPECT_EQ(rail->selectionModel()->selectedIndexes().value(0).row(), 1);
  EXPECT_EQ(search->text(), "deck");
  ASSERT_EQ(window->viewModel().facts().size(), 1u);
  EXPECT_EQ(window->viewModel().facts()[0].description, "beta deck");
}

TEST_F(AppDelegateInspectorTest, DisabledThereIsNoRowAndNoWindow) {
  defaults_.set("lumo.inspector.disabled", true);
  AppDelegate& app = launch();
  EXPECT_EQ(app.statusMenu()->findChild<QAction*>("inspectMyBrain"), nullptr);
  app.showInspector();
  EXPECT_EQ(app.inspector(), nullptr);
  // Read at every opening: switched back on, the window opens.
  defaults_.set("lumo.inspector.disabled", "yes");  // not a Boolean: off
  // The same delegate is asked again, with no relaunch in between.
  app.showInspector();
  EXPECT_NE(app.inspector(), nullptr);
}

TEST_F(AppDelegateInspectorTest, TheKeyringsLedgerKeyOpensRetainedPayloads) {
  if (!std::getenv("LUMO_TEST_KEYRING")) GTEST_SKIP() << "needs the test session's keyring";
  // A fresh UUID in the name keeps each run's entries apart from those of earlier runs.
  keychain_ = std::make_unique<KeychainStore>(Keyring("mx.tovel.lumo.test-" + newUuid()));
  AppDelegate& app = launch();
  // The key has to be in the keyring before the next line reads it back.
  ASSERT_TRUE(test::awaitDataKeys(app, test::DataKey::ledger));
  const auto key = crypto::base64Decode(keychain_->read("egress-ledger-key").value_or(""));
  // Guards the dereference below: using an empty optional there would be undefined behaviour.
  ASSERT_TRUE(key);
  EgressAttempt attempt;
  attempt.space = "acme";
  attempt.policy = "redacted";
  attempt.model = "anthropic";
  attempt.allowed = true;
  attempt.payload = "what left";
  // Recorded before the window opens, so row 0 is there to select.
  EgressLedger(app.workspace(), *key).record(attempt, std::chrono::system_clock::now());

  app.showInspector();
  ASSERT_NE(app.inspector(), nullptr);
  app.inspector()->previewSelectEgressRow(0);
  EXPECT_EQ(app.inspector()->egressTab()->detail()->toPlainText(), "what left");
}

}  // namespace
}  // namespace lumo
