#pragma once
// Lumo itself, launched offline on the GNOME test desktop with one owed reply whose draft the
// local model server answers: what the reply tests share.
#include "app/platform/portal/test/GnomeSession.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/keychain/KeychainStore.hpp"
#include "app/platform/x11/X11Focus.hpp"
#include "app/platform/x11/X11WindowPid.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/OwedReply.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo::test {

// The process of the X window mutter names active on XWayland, where this process's Qt runs:
// mutter sends keys to XWayland only for that window. 0 while none is (a native window has
// the keyboard), -1 for a window whose process is not known.
inline int xActivePid() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  const auto active = c ? x11ActiveWindow(c) : std::nullopt;
  return active ? x11WindowPid(c, *active, XCB_ATOM_NONE).value_or(-1) : 0;
}

class LumoOnGnomeTest : public GnomeTest {
 protected:
  static constexpr int kWait = 90000;  // generous: the app, a toolkit, the model and the bus
  static inline const std::string kPrior = "Hi Ana, ";
  static inline const std::string kReply = "Gr\u00fc\u00dfe \u2014 \u00bd \u6771\u4eac";

  // This process's Qt on the desktop's XWayland, as Lumo's: its clipboard is the one Lumo
  // copies to, and mutter names the active X window there.
  LumoOnGnomeTest() : GnomeTest("xcb") {}

  void SetUp() override {
    GnomeTest::SetUp();
    if (!ready()) return;
    if (GnomeSession::display().empty()) GTEST_SKIP() << "the desktop started no XWayland";
    if (KeychainStore().read(KeychainStore::apiKeyAccount))
      GTEST_SKIP() << "the desktop's keyring holds a hosted-model key: the test needs none";
    a11y_ = std::make_unique<A11yEnabled>();
    ASSERT_TRUE(a11y_->ok()) << "the desktop's accessibility bus does not answer";
    lumo_ = std::make_unique<LaunchedLumo>(dir_.path());
    OwedReply::prepare(lumo_->workspace(), dir_.path() / "config");
  }
  void TearDown() override {
    if (running_ && running_->state() == QProcess::Running) {
      ::kill(pid_t(running_->processId()), SIGTERM);
      EXPECT_TRUE(LaunchedLumo::exitedCleanly(*running_)) << output();
    }
  }

  std::string output() { return running_ ? lumo_->output(*running_).toStdString() : ""; }
  int lumoPid() const { return int(running_->processId()); }

  void startLumo() {
    env_ = server_.localModelOnly(lumo_->environment(false));
    running_ = &lumo_->spawn(env_);
    ASSERT_TRUE(lumo_->waitForOutput(*running_, "perception: event-driven loop active", kWait))
        << output();
    // The keyring hands the egress ledger's key over a moment after the launch; a draft
    // asked before it is the plain one, not the model's.
    ASSERT_TRUE(lumo_->waitForOutput(*running_, "privacy: egress ledger open", kWait)) << output();
  }

  TempDir dir_;
  OwedReply server_{kReply};
  std::unique_ptr<A11yEnabled> a11y_;
  std::unique_ptr<LaunchedLumo> lumo_;
  QProcessEnvironment env_;
  QProcess* running_ = nullptr;
};

}  // namespace lumo::test
