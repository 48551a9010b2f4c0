// "Draft reply" through the running app on the test KWin, offline: the summoned day card's
// row drafts through the local model server, the reply goes into a native GTK field that
// takes text only by keys (so through the desktop's RemoteDesktop portal, which KDE opens
// without a prompt).
#include "app/platform/kde/test/PortalKeyboard.hpp"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/kde/test/KdeSession.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/ClipboardPoller.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/ReplyingLumo.hpp"
#include "app/testing/ShownNames.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using test::ClipboardPoller;
using test::KdeSession;
using test::Probe;
using test::ReplyingLumo;

constexpr int kWait = ReplyingLumo::kWait;
const std::string kPrior = ReplyingLumo::kPrior;
const std::string kReply = ReplyingLumo::kReply;

class KdeReplyTest : public test::KdeTest {
 protected:
  void SetUp() override {
    KdeTest::SetUp();
    if (!ready()) return;
    a11y_ = std::make_unique<test::A11yEnabled>();
    ASSERT_TRUE(a11y_->ok()) << "the session's accessibility bus does not answer";
    keyboard_ = std::make_unique<test::PortalKeyboard>();
    ASSERT_TRUE(keyboard_->ok()) << "the RemoteDesktop portal gave no keyboard: "
                                 << keyboard_->error();
    field_ = std::make_unique<Probe>(QStringList{"--title", "Acme renewal", "--paste-only",
                                                 QString::fromStdString(kPrior), "--focus-edit"},
                                     LUMO_GTK_PROBE);
    ASSERT_TRUE(field_->ok());
    ASSERT_TRUE(KdeSession::toFront(field_->pid(), kWait))
        << "the field's window never became active";
    ASSERT_TRUE(lumo_.start(KdeSession::lumoEnvironment(), KdeSession::lumoRemoved()))
        << lumo_.output();
    ASSERT_TRUE(lumo_.waitFor("bound through the portal: lumo_summon")) << lumo_.output();
    // The session's keyring hands the egress ledger's key over a moment after the launch; a
    // draft asked before it is the plain one, not the model's.
    ASSERT_TRUE(lumo_.waitFor("privacy: egress ledger open")) << lumo_.output();
  }
  void TearDown() override { EXPECT_TRUE(lumo_.quit()) << lumo_.output(); }

  // The operator, in the field's window, presses the summon key and then Return on the card's
  // one row once the card holds the keyboard, which KWin shows by taking the field's window
  // out of the active state (the card is a layer surface, no window of its own); again, as a
  // person would, when a press did nothing or the card lost the keyboard.
  void draftReplyFromTheDayCard() {
    const int pid = lumo_.pid();
    const auto before = lumo_.acts();
    const auto acted = [&] { return lumo_.acts() > before; };
    std::size_t losses = 0;
    const auto lost = [&] { return count(lumo_.output(), kLost) > losses; };
    const auto cardHoldsKeys = [&] {
      return !lost() && test::shows(pid, "Draft reply") && !test::isActive(field_->pid());
    };
    const auto states = [&] {
      return "(card shown: " + std::to_string(test::shows(pid, "Draft reply")) +
             ", Lumo active: " + std::to_string(test::isActive(pid)) +
             ", field's window active: " + std::to_string(test::isActive(field_->pid())) + ")\n" +
             lumo_.output();
    };
    for (int attempt = 0; attempt < 3 && !acted(); ++attempt) {
      if (!cardHoldsKeys()) {
        losses = count(lumo_.output(), kLost);
        ASSERT_TRUE(KdeSession::toFront(field_->pid(), kWait));
        ASSERT_TRUE(KdeSession::press("lumo_summon", "summon"));
      }
      ASSERT_TRUE(QTest::qWaitFor(cardHoldsKeys, kWait))
          << "no day card with the reply's row took the keyboard " << states();
      ASSERT_TRUE(keyboard_->tap(0xff0d)) << keyboard_->error();
      (void)QTest::qWaitFor(acted, 15000);
    }
    ASSERT_TRUE(acted()) << "Return on the card's row did nothing " << states();
  }

  static constexpr const char* kLost = "island: another window took the keyboard";
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  test::TempDir dir_;
  ReplyingLumo lumo_{dir_.path()};
  std::unique_ptr<test::A11yEnabled> a11y_;
  std::unique_ptr<test::PortalKeyboard> keyboard_;
  std::unique_ptr<Probe> field_;
};

// The reply arrives byte for byte once the card handed the keyboard back, without a prompt.
// Another process reads the clipboard all the while, as a polling clipboard manager does: it
// never reads the reply, spends no paste, and reads the person's copy again after.
TEST_F(KdeReplyTest, TheDayCardsDraftIsTypedIntoANativeField) {
  if (!ready()) return;
  const std::string copied = "person's copy";
  ASSERT_EQ(QProcess::execute("wl-copy", {QString::fromStdString(copied)}), 0)
      << "wl-copy (wl-clipboard) copies nothing";
  test::TempDir readings;
  ClipboardPoller poller(readings.path());
  const auto readsAgain = [&] {
    return QTest::qWaitFor(
        [&] {
          const auto all = poller.readings();
          return !all.empty() && all.back() == copied;
        },
        kWait);
  };
  ASSERT_TRUE(readsAgain()) << "wl-paste (wl-clipboard) reads nothing";
  draftReplyFromTheDayCard();
  if (HasFatalFailure()) return;
  std::optional<std::string> text;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (text = field_->fieldText()) == kPrior + kReply; }, kWait))
      << ReplyingLumo::hex(text) << " is not " << ReplyingLumo::hex(kPrior + kReply) << "\n"
      << lumo_.output();
  EXPECT_GT(lumo_.model().draftsAnswered(), 0u) << "the local model drafted nothing";
  EXPECT_TRUE(readsAgain()) << "the person's copy did not come back\n" << lumo_.output();
  std::cout << "lumo \u27eb another process reading during the paste on KWin: "
            << poller.readings().size() << " reads, " << poller.holding(kReply)
            << " with the reply\n";
  EXPECT_EQ(poller.holding(kReply), 0u) << "of " << poller.readings().size() << " reads";

  // The undo, pressed as an assistive tool presses its button, leaves the field as it was: it
  // comes over the day card whose row typed the reply.
  const std::string undo = "Undo \u2014 remove it";
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shows(lumo_.pid(), undo); }, 12000))
      << "no undo after the day card's reply\n"
      << lumo_.output();
  ASSERT_TRUE(test::pressShown(lumo_.pid(), undo)) << lumo_.output();
  EXPECT_TRUE(QTest::qWaitFor([&] { return (text = field_->fieldText()) == kPrior; }, kWait))
      << ReplyingLumo::hex(text) << " is not " << ReplyingLumo::hex(kPrior) << "\n"
      << lumo_.output();
}

}  // namespace
}  // namespace lumo
