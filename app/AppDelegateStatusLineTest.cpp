// What the tray mark and the menu's first line say in the launched delegate: with the
// journal's and the egress ledger's keys locked away in the keyring, nothing seen is written
// and every model call is refused, so neither the menu nor the tooltip may say all is well;
// with only the local model server configured, the menu does not say "brain offline".
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.hpp"
#include "app/platform/atspi/AtSpiTrust.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/platform/keyring/test/TestKeyring.hpp"
#include "app/preview/LayoutCheck.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/model/EgressLedgerKeyResolver.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"
#include "kit/perception/JournalKeyResolver.hpp"
#include "kit/shell/HealthEngine.hpp"
#include "kit/shell/StatusMenuModel.hpp"

namespace lumo {
namespace {

// Clears the model variables for one test and puts back what was there.
class ServerGuard {
 public:
  ServerGuard() {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  ~ServerGuard() {
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ServerGuard(const ServerGuard&) = delete;
  ServerGuard& operator=(const ServerGuard&) = delete;

 private:
  static constexpr const char* kNames[] = {"ANTHROPIC_API_KEY", "LUMO_OLLAMA", "LUMO_OLLAMA_HOST",
                                           "LUMO_OLLAMA_MODEL"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

std::string statusLine(AppDelegate& app) {
  app.menuWillOpen();
  QAction* line = app.menuItem(StatusMenuModel::statusLineTag);
  return line ? line->text().toStdString() : std::string();
}

HealthItem brainItem(AppDelegate& app) {
  const auto items = HealthEngine::evaluate(app.healthSnapshot(std::chrono::system_clock::now()));
  return *std::find_if(items.begin(), items.end(),
                       [](const HealthItem& item) { return item.id == HealthCheckID::brain; });
}

TEST(AppDelegateStatusLine, WithoutAJournalKeyTheMarkAndTheMenuSayLumoWaitsForTheKeyring) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  if (!std::getenv("LUMO_TEST_KEYRING")) GTEST_SKIP() << "needs the test session's keyring";
  test::TempDir dir;
  // Both keys exist, each in a collection of its own that is locked: read, they are
  // unavailable (never "not found"), so none is minted and none is installed.
  const std::string service = test::uniqueTestService();
  ASSERT_EQ(test::storeInLockedCollection(service, JournalKey::account,
                                          crypto::base64Encode(crypto::randomBytes(32))),
            "");
  ASSERT_EQ(test::storeInLockedCollection(service, EgressLedgerKey::account,
                                          crypto::base64Encode(crypto::randomBytes(32))),
            "");
  ServerGuard env;
  ScriptedModelServer server;
  ::setenv("LUMO_OLLAMA", "1", 1);
  ::setenv("LUMO_OLLAMA_HOST", server.baseURL().c_str(), 1);

  InMemoryDefaults defaults;
  AppServices services = test::onboardedServices(dir.path() / "ws", defaults);
  KeychainStore keychain{Keyring(service)};
  services.keychain = &keychain;
  auto app = std::make_unique<AppDelegate>(services);
  QSignalSpy settled(app.get(), &AppDelegate::dataKeysSettled);
  app->applicationDidFinishLaunching();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() >= 1; }, 30000));
  ASSERT_FALSE(app->journalKeyInstalled());
  ASSERT_FALSE(app->egressLedgerInstalled());

  EXPECT_EQ(statusLine(*app), "Lumo · waiting for the keyring — nothing is written or sent");
  const StatusGlyph glyph = StatusMenuModel::glyph(app->statusState());
  EXPECT_EQ(glyph.tooltip, "Lumo is waiting for the keyring — nothing is written or sent");
  const HealthItem brain = brainItem(*app);
  EXPECT_EQ(brain.detail, "waiting — cloud calls wait for the keyring");
  EXPECT_EQ(brain.fix, HealthFixAction::unlockKeyring);
  // And the calls are indeed refused: the local server hears nothing.
  const auto provider = ProviderRegistry::pickForFeature(app->modelProviders());
  ASSERT_NE(provider, nullptr);
  EXPECT_ANY_THROW(
      provider->complete(GenRequest("s", "u", "{}", 64, "acme", CloudPolicy::cloudOK)));
  EXPECT_EQ(server.requestCount(), 0u);
  app->applicationWillTerminate();
  app.reset();
}

TEST(AppDelegateStatusLine, TheLocalModelServerAloneKeepsTheBrainOnline) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  test::TempDir dir;
  ServerGuard env;
  ::setenv("LUMO_OLLAMA", "1", 1);
  // Trusted for accessibility, so the line gets past "deaf" to the brain.
  test::A11yEnabled accessibility;
  ASSERT_TRUE(accessibility.ok());
  AtSpiTrust trust;
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.isTrusted(); }, 20000));
  InMemoryDefaults defaults;
  AppServices services = test::onboardedServices(dir.path() / "ws", defaults);
  services.previewName = "none";  // keys of its own, no loops: only the menu is read
  services.trust = &trust;
  auto app = std::make_unique<AppDelegate>(services);
  app->setupEye();
  EXPECT_EQ(statusLine(*app).find("brain offline"), std::string::npos) << statusLine(*app);
  EXPECT_EQ(brainItem(*app).detail, "online via ollama");

  ::unsetenv("LUMO_OLLAMA");
  EXPECT_EQ(statusLine(*app), "Lumo · brain offline — set the API key in Settings");

  // The status lines cannot be chosen, yet they are read: as drawn, every line of the menu
  // (the health header and its fix included) reads at 4.5:1 or more.
  QMenu* menu = app->menuItem(StatusMenuModel::statusLineTag)
                    ? qobject_cast<QMenu*>(app->menuItem(StatusMenuModel::statusLineTag)->parent())
                    : nullptr;
  ASSERT_NE(menu, nullptr);
  menu->adjustSize();
  for (const auto& fault : LayoutCheck::contrast(*menu)) ADD_FAILURE() << fault;
  app.reset();
}

}  // namespace
}  // namespace lumo
