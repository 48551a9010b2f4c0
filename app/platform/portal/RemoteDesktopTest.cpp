// Keys through the RemoteDesktop portal of a real GNOME Shell: the prompt answered through
// its real dialog, the keys read back from inside native windows of other processes.
#include "app/platform/portal/RemoteDesktop.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/platform/desktop/OpenDesktop.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/platform/portal/test/GnomePrompt.hpp"
#include "app/testing/Probe.hpp"
#include "kit/base/Text.hpp"
#include "kit/hands/AccessibilityInserter.hpp"

namespace lumo {
namespace {

using test::GnomeDesktop;
using test::Probe;
using test::PromptAnswer;
using Key = RemoteDesktop::Key;
using Open = RemoteDesktop::Open;
using Restore = AccessibilityInserter::RestoreOutcome;

constexpr int kWait = 60000;  // generous: a loaded machine starts toolkits slowly

// The portal's dialog on GNOME 43, answered as the operator does.
const QString kDialog = "Remote desktop";
PromptAnswer allow() { return PromptAnswer(kDialog, {"Allow remote interaction"}, "Share"); }
PromptAnswer refuse() { return PromptAnswer(kDialog, {}, "Cancel"); }

DesktopSession gnomeSession() {
  return DesktopSession::fromValues("wayland", GnomeDesktop::socket(), "GNOME", "");
}

std::string hex(const std::optional<std::string>& text) {
  return text ? QByteArray::fromStdString(*text).toHex().toStdString() : "(no answer)";
}

struct RemoteDesktopTest : test::GnomePromptTest {
  void SetUp() override {
    GnomePromptTest::SetUp();
    if (!ready()) return;
    windows = openDesktopWindows(gnomeSession());
    access = std::make_shared<LinuxDesktopAccess>(windows, DesktopEntryIndex{}, gnomeSession());
    inserter = std::make_shared<AccessibilityInserter>(access);
  }

  // Brings `probe`'s window forward as a person does (Alt+Tab) until the desktop shows it
  // in front with its field focused.
  std::optional<InsertTarget> focusedTarget(const Probe& probe) {
    std::optional<InsertTarget> found;
    const QDeadlineTimer deadline(kWait);
    while (!found && !deadline.hasExpired()) {
      const bool front = QTest::qWaitFor(
          [&] {
            const auto target = inserter->currentTarget();
            if (target && target->pid == probe.pid() && inserter->focusedFieldText())
              found = target;
            return found.has_value();
          },
          1000);
      if (!front) keys->switchWindow();
    }
    return found;
  }

  // Waits for `probe`'s field to read `expected`; the last text read otherwise.
  static std::optional<std::string> awaitText(Probe& probe, const std::string& expected) {
    std::optional<std::string> text;
    QTest::qWaitFor([&] { return (text = probe.fieldText()) == expected; }, kWait);
    return text;
  }

  std::shared_ptr<DesktopWindows> windows;
  std::shared_ptr<LinuxDesktopAccess> access;
  std::shared_ptr<AccessibilityInserter> inserter;
};

// Return and Tab reach a native GTK window once the operator allowed the keyboard, and
// BackSpaces take exactly them back; the session stays, so no second prompt comes.
TEST_F(RemoteDesktopTest, KeysReachANativeWindowOnceTheOperatorAllowsThem) {
  EXPECT_EQ(RemoteDesktop::offersKeyboard(), std::optional<bool>(true));
  Probe probe({"--title", "Portal keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focusedTarget(probe));

  RemoteDesktop keys;
  {
    auto answer = allow();
    ASSERT_EQ(keys.open(), Open::accepted) << keys.error();
    EXPECT_TRUE(answer.answered());
  }
  ASSERT_TRUE(focusedTarget(probe));  // the prompt had the focus meanwhile
  // As the typist does after a prompt: the window meets the session's keyboard first.
  ASSERT_TRUE(keys.announce()) << keys.error();
  QTest::qWait(1000);
  ASSERT_TRUE(keys.press(Key::returnKey)) << keys.error();
  ASSERT_TRUE(keys.press(Key::tab)) << keys.error();
  EXPECT_EQ(hex(awaitText(probe, "notes\n\t")), hex("notes\n\t"));

  EXPECT_EQ(keys.open(), Open::ready);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(keys.press(Key::backSpace)) << keys.error();
  EXPECT_EQ(hex(awaitText(probe, "notes")), hex("notes"));
}

// A field that ignores accessible writes takes the reply by paste: the first key brings the
// prompt, the operator allows it, Control+V pastes from Lumo's clipboard (XWayland's,
// bridged by the desktop), and the undo's BackSpace takes back exactly the reply.
TEST_F(RemoteDesktopTest, TheTypistPastesAndUndoesOnceTheOperatorAllowsKeys) {
  Probe probe({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = focusedTarget(probe);
  ASSERT_TRUE(target);
  const std::string reply = " caf\u00e9 at 9?";

  auto answer = allow();
  EXPECT_EQ(inserter->insert(reply, *target),
            InsertOutcome::inserted(static_cast<std::int64_t>(text::characterCount(reply))));
  EXPECT_TRUE(answer.answered());
  EXPECT_EQ(hex(probe.fieldText()), hex("Hi," + reply));
  EXPECT_EQ(inserter->restoreField("Hi,", "Hi," + reply, *target), Restore::restored());
  EXPECT_EQ(hex(awaitText(probe, "Hi,")), hex("Hi,"));
}

// The operator says no: nothing is typed, no success is reported, and the reply waits on
// the clipboard for the operator, who pastes it by hand.
TEST_F(RemoteDesktopTest, ARefusedPromptTypesNothingAndLeavesTheReplyToPaste) {
  Probe probe({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = focusedTarget(probe);
  ASSERT_TRUE(target);
  const std::string reply = " caf\u00e9 at 9?";

  {
    auto answer = refuse();
    try {
      const auto outcome = inserter->insert(reply, *target);
      ADD_FAILURE() << "a refused prompt came back as an outcome, not as the reply left to paste"
                    << (outcome.as<InsertOutcome::Inserted>() ? " (inserted)" : "");
    } catch (const InsertError& e) {
      EXPECT_TRUE(AccessibilityInserter::leftOnClipboard(e)) << e.what();
    }
    EXPECT_TRUE(answer.answered());
  }
  ASSERT_TRUE(focusedTarget(probe));
  EXPECT_EQ(hex(probe.fieldText()), hex("Hi,"));

  // The no holds for the run: the next key asks nobody (no prompt each time) until health's
  // fix asks again.
  EXPECT_TRUE(RemoteDesktop::refusedThisRun());
  RemoteDesktop again(QDBusConnection::sessionBus(), std::chrono::seconds(5));
  EXPECT_EQ(again.open(), Open::refused) << again.error();
  RemoteDesktop::askAgain();

  // The operator's own paste (their keys, allowed this time) brings the reply.
  RemoteDesktop operatorKeys;
  {
    auto answer = allow();
    ASSERT_EQ(operatorKeys.open(), Open::accepted) << operatorKeys.error();
  }
  ASSERT_TRUE(focusedTarget(probe));
  // At a person's pace: the window meets the session's new keyboard before the paste.
  ASSERT_TRUE(operatorKeys.announce()) << operatorKeys.error();
  QTest::qWait(1000);
  ASSERT_TRUE(operatorKeys.press(Key::v, true)) << operatorKeys.error();
  EXPECT_EQ(hex(awaitText(probe, "Hi," + reply)), hex("Hi," + reply));
}

}  // namespace
}  // namespace lumo
