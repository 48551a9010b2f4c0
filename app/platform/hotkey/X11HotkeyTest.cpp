#include "app/platform/hotkey/X11Hotkey.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

class X11HotkeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  }
};

TEST_F(X11HotkeyTest, TheChordFiresWhateverTheLockKeys) {
  X11Hotkey hotkey;
  ASSERT_TRUE(hotkey.registerHotkey(*HotkeyConfig::decode("12:3:F")));  // Ctrl+Shift+F
  ASSERT_TRUE(hotkey.registerHotkey(*HotkeyConfig::decode("12:3:F")));  // again: replaces
  QSignalSpy fired(&hotkey, &X11Hotkey::activated);
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+shift+f"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fired.count() == 1; }));
  // With Num Lock on, the same chord still arrives (grabbed with every lock variant).
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "Num_Lock", "ctrl+shift+f", "Num_Lock"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fired.count() == 2; }));
  hotkey.unregisterHotkey();
  EXPECT_FALSE(hotkey.isRegistered());
}

TEST_F(X11HotkeyTest, AChordHeldByAnotherClientIsGivenUpSilently) {
  // Another X client grabs Ctrl+Alt+J first.
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> other(xcb_connect(nullptr, nullptr),
                                                                     &xcb_disconnect);
  ASSERT_EQ(xcb_connection_has_error(other.get()), 0);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other.get());
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'j');
  ASSERT_NE(codes, nullptr);
  const xcb_keycode_t j = codes[0];
  std::free(codes);
  xcb_key_symbols_free(symbols);
  xcb_generic_error_t* error = xcb_request_check(
      other.get(), xcb_grab_key_checked(other.get(), 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                        j, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(error, nullptr);

  X11Hotkey hotkey;
  EXPECT_FALSE(hotkey.registerHotkey(*HotkeyConfig::decode("3:38:J")));
  EXPECT_FALSE(hotkey.isRegistered());
}

TEST_F(X11HotkeyTest, ShortcutsThatCannotBeGrabbedAreRefused) {
  X11Hotkey hotkey;
  for (const char* stored : {"0:40:K", "3:99999999999:K", "3:52:K"}) {
    EXPECT_FALSE(hotkey.registerHotkey(*HotkeyConfig::decode(stored))) << stored;
    EXPECT_FALSE(hotkey.isRegistered()) << stored;
  }
}

}  // namespace
}  // namespace lumo
