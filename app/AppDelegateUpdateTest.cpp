#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <cstdlib>

#include "app/AppDelegate.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo {
namespace {

// The update check as the application runs it at launch: the settings, two GETs to a
// local server, the real egress ledger of a preview run, the menu item and the browser
// (the one thing recorded instead of run).
class AppDelegateUpdateTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    QCoreApplication::setApplicationVersion("0.1.0");
    std::filesystem::create_directories(dir_ / "ws" / "agent");
    writeFileAtomically(dir_ / "ws" / "agent" / "onboarded.flag", "");
    defaults_.set(UpdateCheckConfig::defaultsEndpointKey,
                  server_.baseURL() + "/updates/manifest.json");
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    delegate_.reset();
  }

  // Launches a preview run (its own ledger key, no keyring) and waits for its first check.
  AppDelegate& launch() {
    AppServices services;
    services.workspaceRoot = dir_ / "ws";
    services.defaults = &defaults_;
    services.previewName = "none";
    services.updateManifestKey = crypto::base64Encode(release_.publicKey);
    services.openURL = [this](const std::string& url) { opened_.push_back(url); };
    delegate_ = std::make_unique<AppDelegate>(services);
    QSignalSpy finished(delegate_.get(), &AppDelegate::updateCheckFinished);
    delegate_->applicationDidFinishLaunching();
    EXPECT_TRUE(finished.wait(20000));
    return *delegate_;
  }
  void serve(const std::string& manifest, const crypto::Bytes& signingKey) {
    server_.enqueue(ScriptedReply{200, manifest});
    server_.enqueue(ScriptedReply{200, crypto::toString(crypto::ed25519Sign(signingKey, manifest)),
                                  "application/octet-stream"});
  }
  std::vector<EgressLedgerEntry> ledger() const {
    return EgressLedger(Workspace(dir_ / "ws"), crypto::randomBytes(32)).entries();
  }
  QAction* updateItem() const { return delegate_->menuItem(StatusMenuModel::updateTag); }

  test::TempDir dir_;
  InMemoryDefaults defaults_;
  ScriptedModelServer server_;
  crypto::Ed25519KeyPair release_ = crypto::ed25519Generate();
  std::vector<std::string> opened_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateUpdateTest, ASignedNewerBuildIsOfferedAndItsCheckRecordedAsAllowed) {
  serve(R"({"version":"9.9.9","url":"https://example.org/lumo/9.9.9"})", release_.privateKey);
  auto& app = launch();

  ASSERT_EQ(server_.requestCount(), 2u);
  EXPECT_EQ(server_.requests()[0].method, "GET");
  EXPECT_EQ(server_.requests()[0].path, "/updates/manifest.json");
  EXPECT_EQ(server_.requests()[1].path, "/updates/manifest.json.sig");
  app.menuWillOpen();
  ASSERT_NE(updateItem(), nullptr);
  EXPECT_TRUE(updateItem()->isVisible());
  EXPECT_EQ(updateItem()->text().toStdString(), "Update available (9.9.9) → get it");
  const auto entries = ledger();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].allowed);
  EXPECT_EQ(entries[0].model, "update-check");

  updateItem()->trigger();
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/lumo/9.9.9"});
}

TEST_F(AppDelegateUpdateTest, WhatIsNotOfferedAndWhatIsRecorded) {
  struct Case {
    std::string name;
    std::function<void(AppDelegateUpdateTest&)> setup;
    std::size_t requests;
    std::vector<bool> recorded;  // allowed, per ledger entry
  };
  const crypto::Bytes stranger = crypto::ed25519Generate().privateKey;
  const std::vector<Case> cases = {
      {"signed with another key",
       [&](auto& t) { t.serve(R"({"version":"9.9.9","url":"https://example.org/x"})", stranger); },
       2,
       {false}},
      {"the running version",
       [](auto& t) {
         t.serve(R"({"version":"0.1.0","url":"https://example.org/x"})", t.release_.privateKey);
       },
       2,
       {true}},
      {"switched off",
       [](auto& t) { t.defaults_.set(UpdateCheckConfig::defaultsEnabledKey, false); },
       0,
       {}},
      {"switched on by text",
       [](auto& t) { t.defaults_.set("lumo.updateCheckEnabled", "yes"); },
       0,
       {}},
      {"an endpoint that is no web address",
       [](auto& t) {
         t.defaults_.set(UpdateCheckConfig::defaultsEndpointKey, "file:///etc/passwd");
       },
       0,
       {}},
      {"a 404 page",
       [](auto& t) { t.server_.setFallback(ScriptedReply::withStatus(404)); },
       2,
       {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    std::filesystem::remove_all(dir_ / "ws" / "agent");
    std::filesystem::create_directories(dir_ / "ws" / "agent");
    writeFileAtomically(dir_ / "ws" / "agent" / "onboarded.flag", "");
    defaults_.remove(UpdateCheckConfig::defaultsEnabledKey);
    defaults_.set(UpdateCheckConfig::defaultsEndpointKey,
                  server_.baseURL() + "/updates/manifest.json");
    server_.setFallback(ScriptedReply::withStatus(500));
    const std::size_t before = server_.requestCount();
    c.setup(*this);

    auto& app = launch();
    EXPECT_EQ(server_.requestCount() - before, c.requests);
    app.menuWillOpen();
    EXPECT_FALSE(updateItem()->isVisible());
    std::vector<bool> recorded;
    for (const auto& e : ledger()) recorded.push_back(e.allowed);
    EXPECT_EQ(recorded, c.recorded);
  }
}

TEST_F(AppDelegateUpdateTest, OnlyAWebPageIsEverOpened) {
  serve(R"json({"version":"9.9.9","url":"javascript:alert(1)"})json", release_.privateKey);
  auto& app = launch();
  ASSERT_TRUE(app.updateAvailable);
  app.openUpdateURL();
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace lumo
