// Keys from our own keyboard on the test compositor's seat, read back from inside native
// GTK and Qt windows.
#include "app/platform/wayland/VirtualKeyboard.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

using test::WaylandSession;

TEST(VirtualKeyboard, TypesReturnTabAndBackSpaceIntoNativeWindows) {
  if (WaylandSession::socket().empty())
    GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, scripts/run-tests)";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // this process draws nothing
  test::qtApp();
  WaylandSession::enterForChildren();
  VirtualKeyboard keyboard(WaylandSession::socket());
  ASSERT_TRUE(keyboard.isAvailable()) << keyboard.error();

  struct Case {
    const char* program;
    QStringList arguments;
  };
  const std::vector<Case> cases = {
      {LUMO_GTK_PROBE, {"--title", "Keys GTK", "--view", "notes", "--focus-edit"}},
      {LUMO_WINDOW_PROBE, {"--title", "Keys Qt", "--plain", "notes", "--focus-edit"}},
  };
  for (const auto& c : cases) {
    test::Probe probe(c.arguments, c.program);
    ASSERT_TRUE(probe.ok()) << c.program;
    // The window reaches the compositor's tree a moment after the probe says it is ready.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return WaylandSession::sway(QString("[pid=%1] focus").arg(probe.pid())); }, 60000))
        << c.program;
    // The caret sits at the end: one character off, then a new line and a tab.
    ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::backSpace)) << keyboard.error();
    ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::returnKey)) << keyboard.error();
    ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::tab)) << keyboard.error();
    std::optional<std::string> text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (text = probe.fieldText()) == std::optional<std::string>("note\n\t"); },
        60000))
        << c.program << ": " << text.value_or("(no answer)");
  }
}

TEST(VirtualKeyboard, WithoutTheProtocolSaysWhy) {
  VirtualKeyboard keyboard("/nonexistent/wayland-lumo-test");
  EXPECT_FALSE(keyboard.isAvailable());
  EXPECT_FALSE(keyboard.press(VirtualKeyboard::Key::returnKey));
  EXPECT_NE(keyboard.error().find("no keyboard"), std::string::npos) << keyboard.error();
}

}  // namespace
}  // namespace lumo
