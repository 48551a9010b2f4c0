// A person types into a Qt and a GTK field on the test KWin while the real `lumo` starts and
// pushes its day card, a layer surface there: every key lands in their field and none drives
// the card. Their keys come through the desktop's RemoteDesktop portal (KWin's seat has no
// keyboard of its own here); a pager's activation brings their window forward.
#include "app/platform/kde/test/PortalKeyboard.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/platform/kde/test/KdeSession.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/PushedTyping.hpp"
#include "app/testing/ShownNames.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using test::KdeSession;

using KdePushedTypingTest = test::KdeTest;

TEST_F(KdePushedTypingTest, TypingIntoAnotherWindowLosesNothingToThePushedCard) {
  if (!ready()) return;
  test::A11yEnabled a11y;
  ASSERT_TRUE(a11y.ok()) << "the session's accessibility bus does not answer";
  test::PortalKeyboard keyboard;
  ASSERT_TRUE(keyboard.ok()) << "the RemoteDesktop portal gave no keyboard: " << keyboard.error();
  // The probes are windows on KWin, as the person's applications are.
  setenv("QT_QPA_PLATFORM", "wayland", 1);
  test::TempDir dir;
  test::Desktop kde;
  kde.name = "KDE";
  kde.type = [&keyboard](const std::string& text) { return keyboard.type(text, 70); };
  kde.focus = [](const test::Probe& probe, const QString&) {
    return KdeSession::toFront(probe.pid(), 3000);
  };
  // The card's rows on the accessibility bus (Lumo names only itself without a card).
  kde.cardShown = [](int pid) -> std::optional<bool> {
    for (const auto& name : test::shownNames(pid))
      if (name != "Lumo") return true;
    return false;
  };
  kde.keyboardHolder = []() -> std::optional<std::string> {
    const std::set<int> pids = test::activePids();
    if (pids.empty()) return "no window";
    std::vector<std::string> names;
    for (const int pid : pids) names.push_back("pid " + std::to_string(pid));
    return text::join(names, " and ");
  };
  kde.lumoEnvironment = KdeSession::lumoEnvironment();
  kde.lumoRemoved = KdeSession::lumoRemoved();
  test::expectEveryKeyLanded(kde, dir.path());
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The test above compares every character typed with its field: the portal's keyboard types
// each key once, however long the desktop takes between a press and its release (the test
// desktop runs without key repeat, as GNOME's does).
TEST_F(KdePushedTypingTest, AKeyTheTestsHoldLongTypesOnce) {
  if (!ready()) return;
  test::A11yEnabled a11y;
  ASSERT_TRUE(a11y.ok()) << "the session's accessibility bus does not answer";
  test::PortalKeyboard keyboard;
  ASSERT_TRUE(keyboard.ok()) << "the RemoteDesktop portal gave no keyboard: " << keyboard.error();
  // The probe is a window on KWin, as the person's applications are.
  setenv("QT_QPA_PLATFORM", "wayland", 1);
  test::Probe probe({"--title", "Held key", "--edit", "", "--focus-edit"});
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(KdeSession::toFront(probe.pid()));
  ASSERT_TRUE(keyboard.key('x', true));
  QTest::qWait(1500);  // the hold itself: three times the desktop's usual repeat delay
  ASSERT_TRUE(keyboard.key('x', false));
  ASSERT_TRUE(keyboard.type("y", 0));
  // Keys land in order: once the "y" is in, so is everything the held "x" typed.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return probe.fieldText().value_or("").ends_with("y"); }, 10000));
  EXPECT_EQ(probe.fieldText(), "xy");
}

}  // namespace
}  // namespace lumo
