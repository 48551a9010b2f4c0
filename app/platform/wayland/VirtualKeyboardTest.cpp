// Keys from our own keyboard on the test compositor's seat, read back from inside native
// GTK and Qt windows.
#include "app/platform/wayland/VirtualKeyboard.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <QTest>
#include <memory>

#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/wayland/WaylandClipboard.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

using test::WaylandSession;

// Each key and Control+V, the paste shortcut, which a toolkit matches through the keymap
// rather than takes as typed text.
TEST(VirtualKeyboard, TypesItsKeysAndPastesIntoNativeWindows) {
  if (WaylandSession::socket().empty())
    GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, scripts/run-tests)";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // this process draws nothing
  test::qtApp();
  WaylandSession::enterForChildren();
  VirtualKeyboard keyboard(WaylandSession::socket());
  ASSERT_TRUE(keyboard.isAvailable()) << keyboard.error();
  const std::string copied = "caf\u00e9 \u6771\u4eac \U0001F44B";
  WaylandClipboard clipboard(WaylandSession::socket());
  ASSERT_TRUE(clipboard.set({{"text/plain;charset=utf-8", copied}, {"text/plain", copied}}))
      << clipboard.error();

  struct Case {
    const char* program;
    QStringList arguments;
  };
  const std::vector<Case> cases = {
      {LUMO_GTK_PROBE, {"--title", "Keys GTK", "--view", "notes", "--focus-edit"}},
      {LUMO_GTK_PROBE, {"--title", "Keys GTK entry", "--entry", "notes", "--focus-edit"}},
      {LUMO_WINDOW_PROBE, {"--title", "Keys Qt", "--plain", "notes", "--focus-edit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    test::Probe probe(c.arguments, c.program);
    ASSERT_TRUE(probe.ok());
    // The window reaches the compositor's tree a moment after the probe says it is ready.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return WaylandSession::sway(QString("[pid=%1] focus").arg(probe.pid())); }, 60000));
    // The caret sits at the end: one character off, then a new line and a tab where the
    // field takes them, and the clipboard.
    const bool multiLine = c.arguments.contains("--view") || c.arguments.contains("--plain");
    ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::backSpace)) << keyboard.error();
    if (multiLine) {
      ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::returnKey)) << keyboard.error();
      ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::tab)) << keyboard.error();
    }
    // A paste's text comes in once the window has read the clipboard: each step is
    // awaited before the next key.
    std::string expected = (multiLine ? "note\n\t" : "note") + copied;
    std::optional<std::string> text;
    const auto reads = [&](const std::string& want) {
      return QTest::qWaitFor([&] { return (text = probe.fieldText()) == want; }, 60000);
    };
    ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::v, true)) << keyboard.error();
    ASSERT_TRUE(reads(expected)) << text.value_or("(no answer)");
    // In steps: Control let go alone pastes nothing and leaves none held (a plain v types
    // "v"); Control down, then V under it, pastes and lets go.
    ASSERT_TRUE(keyboard.controlDown()) << keyboard.error();
    ASSERT_TRUE(keyboard.controlUp()) << keyboard.error();
    ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::v)) << keyboard.error();
    ASSERT_TRUE(reads(expected += "v")) << text.value_or("(no answer)");
    ASSERT_TRUE(keyboard.controlDown()) << keyboard.error();
    ASSERT_TRUE(keyboard.pressUnderControl(VirtualKeyboard::Key::v)) << keyboard.error();
    ASSERT_TRUE(reads(expected += copied)) << text.value_or("(no answer)");
    ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::v)) << keyboard.error();
    EXPECT_TRUE(reads(expected += "v")) << text.value_or("(no answer)");
  }
}

// Toolkits find a key by its keysym only below the keymap's highest keycode (GTK 3 on
// Wayland): every key we send lies below it, so a shortcut on it matches.
TEST(VirtualKeyboard, EveryKeyLiesBelowTheKeymapsHighestKeycode) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
  ASSERT_TRUE(context);
  xkb_keymap* keymap =
      xkb_keymap_new_from_string(context, VirtualKeyboard::keymap().c_str(),
                                 XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  ASSERT_TRUE(keymap) << "the keymap does not compile";
  const xkb_keycode_t highest = xkb_keymap_max_keycode(keymap);
  for (const xkb_keysym_t sym :
       {XKB_KEY_BackSpace, XKB_KEY_Tab, XKB_KEY_Return, XKB_KEY_Control_L, XKB_KEY_v}) {
    bool found = false;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code < highest; ++code) {
      const xkb_keysym_t* syms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) == 1 && syms[0] == sym)
        found = true;
    }
    EXPECT_TRUE(found) << "keysym " << std::hex << sym << " is not below keycode " << std::dec
                       << highest;
  }
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
}

TEST(VirtualKeyboard, WithoutTheProtocolSaysWhy) {
  VirtualKeyboard keyboard("/nonexistent/wayland-lumo-test");
  EXPECT_FALSE(keyboard.isAvailable());
  EXPECT_FALSE(keyboard.press(VirtualKeyboard::Key::returnKey));
  EXPECT_NE(keyboard.error().find("no keyboard"), std::string::npos) << keyboard.error();
}

}  // namespace
}  // namespace lumo
