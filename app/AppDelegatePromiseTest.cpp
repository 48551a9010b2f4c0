// Promises typed in another program, caught by the launched delegate: the catch card acts
// through the brief action, the space's reply is prepared ahead, and Lumo's own windows are
// never read.
// Before any Qt header: kit headers name parameters "signals".
#include "kit/obligations/PromiseWatch.hpp"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <cstdlib>

#include "app/AppDelegate.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/HudCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo {
namespace {

constexpr const char* kReply = "Hi Marta, here is the revised deck as promised.";

class AppDelegatePromiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This process on the accessibility bus too, so reading its own fields could happen.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    Workspace workspace(dir_ / "ws");
    workspace.scaffold("operator");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    StoredCommitment owed;
    owed.description = "send Marta the revised deck";
    owed.direction = "i_owe";
    FileMemoryStore(workspace).addCommitments("acme", {owed});
    server_.setFallback(ScriptedReply::messages(kReply));
  }
  void TearDown() override {
    if (keychain_) ASSERT_TRUE(QTest::qWaitFor([] { return !AppDelegate::keyringBusy(); }, 20000));
    delegate_.reset();
  }

  AppDelegate& launch() {
    AppServices services = test::onboardedServices(dir_ / "ws", defaults_);
    services.modelProviders = [this] {
      return ProviderRegistry::available(
          test::hostedModelContext(server_, dir_ / "call-meter.json"));
    };
    services.keychain = keychain_.get();
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }

  test::TempDir dir_;
  InMemoryDefaults defaults_;
  ScriptedModelServer server_;
  std::unique_ptr<KeychainStore> keychain_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegatePromiseTest, TheCatchCardActsAndItsReplyIsPreparedButLumoIsNeverRead) {
  // A keyring of its own: nothing goes to a model before the egress ledger can record it.
  if (!std::getenv("LUMO_TEST_KEYRING")) GTEST_SKIP() << "needs the test session's keyring";
  keychain_ = std::make_unique<KeychainStore>(Keyring("mx.tovel.lumo.test-" + newUuid()));
  AppDelegate& app = launch();
  ASSERT_NE(app.promiseWatch(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.egressLedgerInstalled(); }, 20000));
  test::Probe compose({"--title", "Compose", "--edit",
                       "I'll send the revised deck to Marta on friday", "--focus-edit"});
  ASSERT_TRUE(compose.ok());
  compose.activate();
  const PromiseWatch& watch = *app.promiseWatch();
  // The window's tree reaches the bus a moment after it shows: frames until the catch.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!watch.loop().open().empty()) return true;
        compose.activate();
        emit app.frameHandled(std::string("acme"));
        return false;
      },
      30000));

  auto* card = dynamic_cast<HudCard*>(app.island()->drawer().hostedCard());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->objectName(), "promiseCard");
  EXPECT_NE(card->findChild<QWidget*>("act"), nullptr);
  // The space's reply is prepared while the card is up: the model's, never a template.
  const auto& prepared = app.island()->dayCard()->draftCache;
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count("acme") > 0; }, 30000));
  EXPECT_EQ(prepared.at("acme"), kReply);

  // A promise typed into one of Lumo's own windows is not caught.
  QLineEdit own;
  own.setWindowTitle("Lumo");
  own.setText("I'll call Ben back tomorrow");
  own.show();
  QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(own.winId())});
  own.setFocus();
  for (int i = 0; i < 20; ++i) {
    emit app.frameHandled(std::string("acme"));
    QTest::qWait(150);
  }
  EXPECT_EQ(watch.loop().open().size(), 1u);
}

// Qt's multi-line editors read by their own length: a promise typed there is caught too.
TEST_F(AppDelegatePromiseTest, PromisesInMultiLineEditorsAreCaught) {
  AppDelegate& app = launch();
  ASSERT_NE(app.promiseWatch(), nullptr);
  const PromiseWatch& watch = *app.promiseWatch();
  struct Case {
    const char* editor;
    const char* typed;
  };
  const std::vector<Case> cases = {
      {"--plain", "I'll send the revised deck to Marta on friday"},
      {"--rich", "I'll send the signed contract to Ben on monday"},
  };
  std::size_t caught = 0;
  for (const auto& c : cases) {
    test::Probe compose({"--title", "Compose", c.editor, c.typed, "--focus-edit"});
    ASSERT_TRUE(compose.ok()) << c.editor;
    compose.activate();
    ++caught;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          if (watch.loop().open().size() >= caught) return true;
          compose.activate();
          emit app.frameHandled(std::string("acme"));
          return false;
        },
        30000))
        << c.editor;
  }
}

}  // namespace
}  // namespace lumo
