// "Draft reply" through the running app on the test KWin, offline: the summoned day card's
// row drafts through the local model server, the reply goes into a native GTK field that
// takes text only by keys (so through the desktop's RemoteDesktop portal, which KDE opens
// without a prompt).
#include "app/platform/kde/test/PortalKeyboard.hpp"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
 public:
  void SetUp() override {
    KdeTest::SetUp();
    if (!ready()) return;
    a11y_ = std::make_unique<test::A11yEnabled>();
    ASSERT_TRUE(a11y_->ok()) << "the session's accessibility bus does not answer";
    keyboard_ = std::make_unique<test::PortalKeyboard>();
    ASSERT_TRUE(keyboard_->ok()) << "the RemoteDesktop portal gave no keyboard: "
                                 << keyboard_->error();
  }
  void TearDown() override {
    if (lumo_) EXPECT_TRUE(lumo_->quit()) << lumo_->output();
  }

  // A field holding kPrior that takes text only by keys, from `program` in `environment`, in
  // front; then the real `lumo` with the desktop's environment and `extra`.
  void start(const char* program, const QProcessEnvironment& environment,
             const std::map<QString, QString>& extra = {}) {
    if (lumo_) EXPECT_TRUE(lumo_->quit()) << lumo_->output();
    lumo_.reset();
    field_.reset();
    field_ = std::make_unique<Probe>(QStringList{"--title", "Acme renewal", "--paste-only",
                                                 QString::fromStdString(kPrior), "--focus-edit"},
                                     program, environment);
    ASSERT_TRUE(field_->ok());
    ASSERT_TRUE(KdeSession::toFront(field_->pid(), kWait))
        << "the field's window never became active";
    root_ = std::make_unique<test::TempDir>();
    lumo_ = std::make_unique<ReplyingLumo>(root_->path());
    auto env = KdeSession::lumoEnvironment();
    std::vector<QString> removed = KdeSession::lumoRemoved();
    for (const auto& [name, value] : extra) {
      env[name] = value;
      std::erase(removed, name);
    }
    ASSERT_TRUE(lumo_->start(env, removed)) << lumo_->output();
    ASSERT_TRUE(lumo_->waitFor("bound through the portal: lumo_summon")) << lumo_->output();
    // The session's keyring hands the egress ledger's key over a moment after the launch; a
    // draft asked before it is the plain one, not the model's.
    ASSERT_TRUE(lumo_->waitFor("privacy: egress ledger open")) << lumo_->output();
  }

  // The operator, in the field's window, presses the summon key and then Return on the card's
  // one row once the card holds the keyboard, which KWin shows by taking the field's window
  // out of the active state (the card is a layer surface, no window of its own); again, as a
  // person would, when a press did nothing or the card lost the keyboard.
  void draftReplyFromTheDayCard() {
    ReplyingLumo& lumo = *lumo_;
    const int pid = lumo.pid();
    const auto before = lumo.acts();
    const auto acted = [&] { return lumo.acts() > before; };
    std::size_t losses = 0;
    const auto lost = [&] { return count(lumo.output(), kLost) > losses; };
    const auto cardHoldsKeys = [&] {
      return !lost() && test::shows(pid, "Draft reply") && !test::isActive(field_->pid());
    };
    const auto states = [&] {
      return "(card shown: " + std::to_string(test::shows(pid, "Draft reply")) +
             ", Lumo active: " + std::to_string(test::isActive(pid)) +
             ", field's window active: " + std::to_string(test::isActive(field_->pid())) + ")\n" +
             lumo.output();
    };
    for (int attempt = 0; attempt < 3 && !acted(); ++attempt) {
      if (!cardHoldsKeys()) {
        losses = count(lumo.output(), kLost);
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

  // The person's copy on the clipboard; the day card's draft typed into the field and
  // undone, while another process polls the Wayland clipboard and, with `xReader`'s
  // environment, an X program polls XWayland's: the reply lands once, neither reads it, and
  // the Wayland reader reads the person's copy again after the paste and after the undo.
  // Where the person copies something new after the undo (X rows).
  enum class NewCopy { inAnXProgram, inAWaylandProgram };

  void typesAndUndoes(const std::optional<QProcessEnvironment>& xReader,
                      NewCopy newCopy = NewCopy::inAnXProgram) {
    ReplyingLumo& lumo = *lumo_;
    const std::string copied = "person's copy \u2014 caf\u00e9";
    ASSERT_EQ(QProcess::execute("wl-copy", {QString::fromStdString(copied)}), 0)
        << "wl-copy (wl-clipboard) copies nothing";
    test::TempDir readings, xReadings;
    ClipboardPoller poller(readings.path());
    std::optional<ClipboardPoller> xPoller;
    if (xReader)
      xPoller.emplace(xReadings.path(), "timeout 2 xclip -selection clipboard -o", *xReader);
    // KWin offers the Wayland clipboard to X programs while an X window is active, as the
    // field's is here.
    const auto readsAgain = [&](const ClipboardPoller& reader, std::size_t since, int wait = kWait,
                                const std::string& other = {}) {
      const std::string& what = other.empty() ? copied : other;
      return QTest::qWaitFor(
          [&] {
            const auto all = reader.readings();
            return all.size() > since && all.back() == what;
          },
          wait);
    };
    ASSERT_TRUE(readsAgain(poller, 0)) << "wl-paste (wl-clipboard) reads nothing";
    // KWin offers it to X programs only while an X window is active, and not always at once:
    // whether they read it before the paste is noted, not required.
    const bool xReadBefore = xPoller && readsAgain(*xPoller, 0, 10000);
    if (xPoller)
      std::cout << "lumo \u27eb an X program on KWin read the person's copy before the paste: "
                << (xReadBefore ? "yes" : "no") << "\n";
    draftReplyFromTheDayCard();
    if (HasFatalFailure()) return;
    std::optional<std::string> text;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (text = field_->fieldText()) == kPrior + kReply; }, kWait))
        << ReplyingLumo::hex(text) << " is not " << ReplyingLumo::hex(kPrior + kReply) << "\n"
        << lumo.output();
    EXPECT_GT(lumo.model().draftsAnswered(), 0u) << "the local model drafted nothing";
    const std::size_t pasted = poller.readings().size();
    const std::size_t xPasted = xPoller ? xPoller->readings().size() : 0;
    EXPECT_TRUE(readsAgain(poller, pasted)) << "the person's copy did not come back\n"
                                            << lumo.output();
    std::cout << "lumo \u27eb another process reading during the paste on KWin: "
              << poller.readings().size() << " reads, " << poller.holding(kReply)
              << " with the reply";
    if (xPoller)
      std::cout << "; an X program: " << xPoller->readings().size() << " reads, "
                << xPoller->holding(kReply) << " with the reply";
    std::cout << "\n";
    EXPECT_EQ(poller.holding(kReply), 0u) << "of " << poller.readings().size() << " reads";
    if (xPoller)
      EXPECT_EQ(xPoller->holding(kReply), 0u) << "of " << xPoller->readings().size() << " X reads";
    // KWin's X bridge leaves the X clipboard with Lumo after the paste (sway's takes it back):
    // X programs read the person's copy from Lumo's then, byte for byte.
    if (xPoller)
      EXPECT_TRUE(readsAgain(*xPoller, xPasted, 10000))
          << "an X program does not read the person's copy after the paste\n"
          << lumo.output();

    // The undo, pressed as an assistive tool presses its button, leaves the field as it was:
    // it comes over the day card whose row typed the reply.
    const std::string undo = "Undo \u2014 remove it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shows(lumo.pid(), undo); }, 12000))
        << "no undo after the day card's reply\n"
        << lumo.output();
    ASSERT_TRUE(test::pressShown(lumo.pid(), undo)) << lumo.output();
    EXPECT_TRUE(QTest::qWaitFor([&] { return (text = field_->fieldText()) == kPrior; }, kWait))
        << ReplyingLumo::hex(text) << " is not " << ReplyingLumo::hex(kPrior) << "\n"
        << lumo.output();
    const std::size_t undone = poller.readings().size();
    EXPECT_TRUE(readsAgain(poller, undone)) << "the person's copy is not there after the undo";
    EXPECT_EQ(poller.holding(kReply), 0u);
    if (!xPoller) return;
    const std::size_t xUndone = xPoller->readings().size();
    EXPECT_TRUE(readsAgain(*xPoller, xUndone, 10000))
        << "an X program does not read the person's copy after the undo\n"
        << lumo.output();
    EXPECT_EQ(xPoller->holding(kReply), 0u);

    // The person copies something new, in an X program or a Wayland one: it is what every
    // reader gets, and Lumo's X clipboard neither takes it back nor serves the old copy.
    const std::string fresh = "new copy \u2192 na\u00efve";
    if (newCopy == NewCopy::inAWaylandProgram) {
      // wl-copy stays in the background as the owner: not holding the test's output open.
      QProcess copier;
      copier.setStandardOutputFile(QProcess::nullDevice());
      copier.setStandardErrorFile(QProcess::nullDevice());
      copier.start("wl-copy", {QString::fromStdString(fresh)});
      ASSERT_TRUE(copier.waitForFinished(kWait) && copier.exitCode() == 0)
          << "wl-copy copies nothing";
    } else {
      QProcess copier;
      copier.setProcessEnvironment(*xReader);
      copier.start("xclip", {"-selection", "clipboard", "-i"});
      ASSERT_TRUE(copier.waitForStarted()) << "xclip does not start";
      copier.write(fresh.data(), static_cast<qint64>(fresh.size()));
      copier.closeWriteChannel();
      // xclip stays in the background as the X clipboard's owner until another takes it.
      ASSERT_TRUE(copier.waitForFinished(kWait)) << "xclip did not take the X clipboard";
    }
    const std::size_t xCopied = xPoller->readings().size(), copiedNow = poller.readings().size();
    EXPECT_TRUE(readsAgain(poller, copiedNow, kWait, fresh))
        << "Wayland programs do not read the new copy";
    if (newCopy == NewCopy::inAWaylandProgram) {
      // Left: Lumo lets go of the X clipboard as the Wayland copy takes its own, but KWin
      // 5.27's bridge offers a copy made through data control to X programs late or not at
      // all. Measured here until it is mended.
      const auto from = std::chrono::steady_clock::now();
      const bool xRead = readsAgain(*xPoller, xCopied, 30000, fresh);
      std::cout << "lumo \u27eb issue 89: an X program on KWin read a new Wayland copy: "
                << (xRead ? "after " +
                                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::steady_clock::now() - from)
                                                   .count()) +
                                " s"
                          : std::string("not within 30 s"))
                << "\n";
    } else {
      EXPECT_TRUE(readsAgain(*xPoller, xCopied, kWait, fresh))
          << "X programs do not read the new copy";
      // And still, a while later: nothing of Lumo's came back over it.
      QTest::qWait(3000);
      EXPECT_TRUE(readsAgain(*xPoller, xPoller->readings().size(), kWait, fresh))
          << "the X clipboard lost the new copy";
    }
    EXPECT_TRUE(readsAgain(poller, poller.readings().size(), kWait, fresh))
        << "the Wayland clipboard lost the new copy";
    EXPECT_EQ(xPoller->holding(copied, xCopied + 1) + poller.holding(copied, copiedNow + 1), 0u)
        << "the person's old copy was read after the new one";
    EXPECT_EQ(xPoller->holding(kReply) + poller.holding(kReply), 0u);
    std::cout << "lumo \u27eb after the paste on KWin an X program read the person's copy "
              << xPoller->holding(copied, xPasted) << " times of "
              << xCopied - std::min(xPasted, xCopied) << " reads, then the new copy "
              << xPoller->holding(fresh, xCopied) << " times of "
              << xPoller->readings().size() - xCopied << "\n";
  }

  static constexpr const char* kLost = "island: another window took the keyboard";
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::unique_ptr<test::TempDir> root_;
  std::unique_ptr<ReplyingLumo> lumo_;
  std::unique_ptr<test::A11yEnabled> a11y_;
  std::unique_ptr<test::PortalKeyboard> keyboard_;
  std::unique_ptr<Probe> field_;
};

// The reply arrives byte for byte once the card handed the keyboard back, without a prompt.
// Another process reads the clipboard all the while, as a polling clipboard manager does: it
// never reads the reply, spends no paste, and reads the person's copy again after.
TEST_F(KdeReplyTest, TheDayCardsDraftIsTypedIntoANativeField) {
  if (!ready()) return;
  start(LUMO_GTK_PROBE, QProcessEnvironment::systemEnvironment());
  if (HasFatalFailure()) return;
  typesAndUndoes(std::nullopt);
}

// The same into an X client's field on KWin's XWayland, Qt's and GTK's, with Lumo told the
// X display as a Plasma session tells its programs. The X client's paste reads the X
// clipboard, which Lumo holds itself for it: an X program polling that clipboard on the same
// XWayland reads none of the reply, and the person's copy after the paste and the undo. A new
// copy then (made in an X program for Qt's row, in a Wayland one for GTK's) is what readers
// get, and neither the old copy nor the reply is read again.
void typesIntoAnXClient(KdeReplyTest& test, const char* program, KdeReplyTest::NewCopy newCopy) {
  const std::string display = KdeSession::xDisplay();
  if (display.empty()) GTEST_SKIP() << "the test KWin runs no XWayland (scripts/test-session)";
  QProcessEnvironment onX = QProcessEnvironment::systemEnvironment();
  onX.insert("DISPLAY", QString::fromStdString(display));
  onX.insert("XAUTHORITY", QString::fromStdString(KdeSession::xAuthority()));
  onX.remove("WAYLAND_DISPLAY");
  onX.insert("QT_QPA_PLATFORM", "xcb");
  onX.insert("GDK_BACKEND", "x11");
  test.start(program, onX,
             {{"DISPLAY", QString::fromStdString(display)},
              {"XAUTHORITY", QString::fromStdString(KdeSession::xAuthority())}});
  if (::testing::Test::HasFatalFailure()) return;
  test.typesAndUndoes(onX, newCopy);
}

TEST_F(KdeReplyTest, TheDayCardsDraftIsTypedIntoAQtXClientsField) {
  if (!ready()) return;
  typesIntoAnXClient(*this, LUMO_WINDOW_PROBE, NewCopy::inAnXProgram);
}

TEST_F(KdeReplyTest, TheDayCardsDraftIsTypedIntoAGtkXClientsField) {
  if (!ready()) return;
  typesIntoAnXClient(*this, LUMO_GTK_PROBE, NewCopy::inAWaylandProgram);
}

}  // namespace
}  // namespace lumo
