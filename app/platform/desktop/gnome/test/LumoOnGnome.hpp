#pragma once
// Lumo itself, launched offline on the GNOME test desktop with one owed reply whose draft the
// local model server answers: what the reply tests share.
#include "app/platform/portal/test/GnomeSession.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/keychain/KeychainStore.hpp"
#include "app/platform/x11/X11Focus.hpp"
#include "app/platform/x11/X11WindowPid.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/ReplyingLumo.hpp"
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
  static constexpr int kWait = ReplyingLumo::kWait;
  static inline const std::string kPrior = ReplyingLumo::kPrior;
  static inline const std::string kReply = ReplyingLumo::kReply;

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
    lumo_ = std::make_unique<ReplyingLumo>(dir_.path(), draft_, draftDelay_);
  }
  void TearDown() override {
    if (lumo_) EXPECT_TRUE(lumo_->quit()) << output();
  }

  std::string output() { return lumo_ ? lumo_->output() : ""; }
  int lumoPid() const { return lumo_->pid(); }

  void startLumo() {
    ASSERT_TRUE(lumo_->start()) << output();
    // The keyring hands the egress ledger's key over a moment after the launch; a draft
    // asked before it is the plain one, not the model's.
    ASSERT_TRUE(lumo_->waitFor("privacy: egress ledger open")) << output();
  }
  // `lumo --summon`, as the desktop's shortcut runs it.
  void summonLumo() {
    std::string said;
    ASSERT_TRUE(lumo_->summon(&said)) << said;
  }

  // What the model drafts and how late; a test sets them in its constructor.
  std::string draft_ = kReply;
  std::chrono::milliseconds draftDelay_{0};
  TempDir dir_;
  std::unique_ptr<A11yEnabled> a11y_;
  std::unique_ptr<ReplyingLumo> lumo_;
};

}  // namespace lumo::test
