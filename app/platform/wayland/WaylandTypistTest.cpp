// The typist on the test compositor: native GTK and Qt windows of other processes, the
// front window read from the accessibility bus, keys from our own virtual keyboard, and
// every field read back from inside the window's process.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <vector>

#include "app/platform/desktop/OpenDesktop.hpp"
#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/inserter/ClipboardHygiene.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/platform/wayland/WaylandClipboard.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/TypistRoundTrip.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/InsertPolicy.hpp"

namespace lumo {
namespace {

using test::Probe;
using test::WaylandSession;
using Restore = AccessibilityInserter::RestoreOutcome;

constexpr int kWait = 60000;  // generous: a loaded machine starts toolkits slowly

DesktopSession swaySession(const std::string& desktop = "sway") {
  return DesktopSession::fromValues("wayland", WaylandSession::socket(), desktop,
                                    desktop == "sway" ? WaylandSession::swaySocket() : "");
}

struct WaylandTypistTest : test::WaylandTest {
  void SetUp() override {
    WaylandTest::SetUp();
    if (!ready()) return;
    windows = openDesktopWindows(swaySession());
    real = std::make_shared<LinuxDesktopAccess>(windows, DesktopEntryIndex{}, swaySession());
    inserter = std::make_shared<AccessibilityInserter>(real);
  }

  // Focuses the probe through the compositor until the typist sees its focused field (a
  // password field by its subrole).
  std::optional<InsertTarget> focusedTarget(const Probe& probe, bool secure = false) {
    std::optional<InsertTarget> found;
    QTest::qWaitFor(
        [&] {
          WaylandSession::sway(QString("[pid=%1] focus").arg(probe.pid()));
          auto target = inserter->currentTarget();
          const bool secureField = target && target->focusedSubrole == InsertPolicy::secureSubrole;
          if (target && target->pid == probe.pid() &&
              (secure ? secureField : !secureField && inserter->focusedFieldText()))
            found = target;
          return found.has_value();
        },
        kWait);
    return found;
  }

  std::shared_ptr<DesktopWindows> windows;
  std::shared_ptr<LinuxDesktopAccess> real;
  std::shared_ptr<AccessibilityInserter> inserter;
};

TEST_F(WaylandTypistTest, TypesAndTakesBackExactlyTheReplyInGtkAndQtWindows) {
  test::expectRoundTrips(*inserter, "Dear Ana,",
                         {
                             {"GtkEntry", "--entry", LUMO_GTK_PROBE},
                             {"GtkTextView", "--view", LUMO_GTK_PROBE},
                             {"QLineEdit", "--edit", LUMO_WINDOW_PROBE},
                             {"QPlainTextEdit", "--plain", LUMO_WINDOW_PROBE},
                         },
                         {
                             " Jos\u00e9 \u2014 done.",
                             " \U0001F44B\U0001F3FD see you",
                             " \u0645\u0631\u062D\u0628\u0627",
                         },
                         [&](const Probe& probe) { return focusedTarget(probe); });
}

TEST_F(WaylandTypistTest, NeverTouchesAPasswordField) {
  Probe probe({"--title", "Sign in", "--password", "hunter22", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = focusedTarget(probe, true);
  ASSERT_TRUE(target);
  EXPECT_EQ(inserter->focusedFieldText(), std::nullopt);
  EXPECT_EQ(inserter->insert("x", *target), InsertOutcome::blocked("secure field"));
  EXPECT_EQ(probe.fieldText(), "hunter22");
}

// A key goes only to the window in front, and only where a key path exists: our virtual
// keyboard on wlroots; GNOME and KDE go through their desktop's portal, which no desktop
// serves on this compositor's bus, and no X11 key is ever sent.
TEST_F(WaylandTypistTest, SendsKeysOnlyToTheFrontTargetAndOnlyOnWlroots) {
  Probe mine({"--title", "Keys mine", "--edit", "ab", "--focus-edit"}, LUMO_WINDOW_PROBE);
  Probe other({"--title", "Keys other", "--entry", "xy", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(mine.ok() && other.ok());
  const auto otherTarget = focusedTarget(other);
  const auto target = focusedTarget(mine);
  ASSERT_TRUE(target && otherTarget);

  EXPECT_EQ(real->postDelete(*target, [] { return true; }), KeyPost::sent);
  EXPECT_TRUE(QTest::qWaitFor([&] { return mine.fieldText() == "a"; }, kWait))
      << mine.fieldText().value_or("(no answer)");
  // The other window is not in front: nothing is sent to anyone.
  EXPECT_EQ(real->postDelete(*otherTarget, [] { return true; }), KeyPost::focusElsewhere);
  // There the first key asks the portal and waits; the answer (this bus has no such portal)
  // comes later, and a key asked again from it finds no key path, not another ask.
  for (const std::string desktop : {"GNOME", "KDE"}) {
    LinuxDesktopAccess elsewhere(windows, DesktopEntryIndex{}, swaySession(desktop));
    EXPECT_EQ(elsewhere.postDelete(*target, [] { return true; }), KeyPost::pending) << desktop;
    std::optional<KeyPost> again, paste;
    elsewhere.whenKeysAnswered([&] {
      again = elsewhere.postDelete(*target, [] { return true; });
      paste = elsewhere.postPaste(*target, [] { return true; });
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.has_value(); }, kWait)) << desktop;
    EXPECT_EQ(again, KeyPost::noEventSource) << desktop;
    EXPECT_EQ(paste, KeyPost::noEventSource) << desktop;
  }
  ASSERT_TRUE(focusedTarget(other));
  EXPECT_EQ(mine.fieldText(), "a");
  EXPECT_EQ(other.fieldText(), "xy");
}

// A field that ignores accessible writes takes the reply by paste, while another
// application owns the clipboard: Control+V from our keyboard with the reply on the
// clipboard, and that application's copy is what a paste brings afterwards. GTK reads text
// only in the formats it names, Qt in plain text too: both toolkits' fields.
TEST_F(WaylandTypistTest, PastesWhereAccessibleWritesAreIgnored) {
  // Another client, as another application is: it serves its copy from its own thread.
  WaylandClipboard rival(WaylandSession::socket());
  ASSERT_TRUE(rival.set({{"text/plain;charset=utf-8", "rival copy"}})) << rival.error();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto now = real->clipboard().value_or(ClipboardContents{});
        return !now.empty() && now.front().data == "rival copy";
      },
      kWait));
  const std::string reply = " caf\u00e9 \u2014 \U0001F44B \u6771\u4eac at 9?";
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    SCOPED_TRACE(program);
    Probe probe({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"}, program);
    ASSERT_TRUE(probe.ok());
    const auto target = focusedTarget(probe);
    ASSERT_TRUE(target);
    EXPECT_EQ(inserter->insert(reply, *target), InsertOutcome::inserted(18));
    std::optional<std::string> text = probe.fieldText();
    EXPECT_EQ(text, "Hi," + reply) << text.value_or("(no answer)");
    EXPECT_EQ(inserter->restoreField("Hi,", "Hi," + reply, *target), Restore::restored());
    EXPECT_EQ(probe.fieldText(), "Hi,");
    // The clipboard other applications read is the rival's copy again.
    EXPECT_EQ(real->postPaste(*target, [] { return true; }), KeyPost::sent);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (text = probe.fieldText()) == "Hi,rival copy"; }, kWait))
        << text.value_or("(no answer)");
  }
}

// What Lumo copies for the operator lands on the clipboard other applications paste from,
// Qt's and GTK's, though Lumo had no input of its own; the delayed clear takes only its own
// copy away.
TEST_F(WaylandTypistTest, ACopyIsWhatAnotherApplicationPastes) {
  const std::string reply = " Jos\u00e9 \u2014 \U0001F44B";
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    SCOPED_TRACE(program);
    Probe probe({"--title", "Paste target", "--paste-only", "Hi,", "--focus-edit"}, program);
    ASSERT_TRUE(probe.ok());
    const auto target = focusedTarget(probe);
    ASSERT_TRUE(target);
    ClipboardHygiene::write(reply, std::nullopt, swaySession());
    EXPECT_EQ(real->postPaste(*target, [] { return true; }), KeyPost::sent);
    std::optional<std::string> text;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "Hi," + reply; }, kWait))
        << text.value_or("(no answer)");
  }

  // Another client reads the clipboard as a paste would.
  WaylandClipboard other(WaylandSession::socket());
  ASSERT_TRUE(other.isAvailable()) << other.error();
  const auto plainText = [&] {
    for (const auto& format : other.contents())
      if (format.mimeType.starts_with("text/plain")) return std::optional(format.data);
    return std::optional<std::string>();
  };
  EXPECT_EQ(plainText(), reply);
  // Under both names toolkits ask for: Qt reads plain text, GTK only the UTF-8 name.
  std::vector<std::string> named;
  for (const auto& format : other.contents())
    if (format.data == reply) named.push_back(format.mimeType);
  EXPECT_EQ(named, (std::vector<std::string>{"text/plain", "text/plain;charset=utf-8"}));
  ClipboardHygiene::write("first draft", 1, swaySession());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !plainText(); }, kWait))
      << plainText().value_or("(empty)");

  ClipboardHygiene::write("second draft", 1, swaySession());
  ASSERT_TRUE(other.set({{"text/plain;charset=utf-8", "operator's copy"}})) << other.error();
  QTest::qWait(1500);  // past the delay: the scheduled clear has run
  EXPECT_EQ(plainText(), "operator's copy");
}

}  // namespace
}  // namespace lumo
