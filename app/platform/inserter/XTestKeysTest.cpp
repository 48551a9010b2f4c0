// XTest chords on the test display: whatever ends a chord, no key stays down on the X
// server (read with QueryKeymap, as the server itself holds it).
#include "app/platform/inserter/XTestKeys.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumo {
namespace {

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

struct XTestKeysTest : ::testing::Test {
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/run-tests)";
    connection.reset(xcb_connect(nullptr, nullptr));
    ASSERT_FALSE(xcb_connection_has_error(connection.get()));
    ASSERT_TRUE(keys.isAvailable());
    field = window();
    elsewhere = window();
  }

  void TearDown() override {
    if (!connection) return;
    for (const xcb_window_t w : {field, elsewhere})
      if (w) xcb_destroy_window(connection.get(), w);
    xcb_flush(connection.get());
  }

  // A mapped top-level window of this test's own.
  xcb_window_t window() {
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    // Its key presses come to this test's connection.
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 120, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      &events);
    xcb_map_window(c, w);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return w;
  }

  void focus(xcb_window_t w) {
    xcb_connection_t* c = connection.get();
    // The window manager maps it in its own time: ask until the server takes the focus.
    for (int i = 0; i < 100; ++i) {
      xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
      auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
      const bool there = reply && reply->focus == w;
      free(reply);
      if (there) return;
      usleep(20000);
    }
    ADD_FAILURE() << "the test window never took the focus";
  }

  // The keycodes the server holds down, from any client.
  std::vector<int> keysDown() {
    xcb_connection_t* c = connection.get();
    std::vector<int> down;
    auto* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    if (!reply) return {-1};
    for (int code = 0; code < 256; ++code)
      if (reply->keys[code / 8] & (1 << (code % 8))) down.push_back(code);
    free(reply);
    return down;
  }

  // The key presses `w` has had since the last call, after a round trip.
  int pressesIn(xcb_window_t w) {
    xcb_connection_t* c = connection.get();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    int presses = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
          reinterpret_cast<xcb_key_press_event_t*>(event)->event == w)
        ++presses;
      free(event);
    }
    return presses;
  }

  // Every way a chord's last check can end, and that check's answer for each.
  enum class End { sent, checkSaysNo, focusMoves, checkThrows };
  bool endTheCheck(End end) {
    switch (end) {
      case End::sent:
        return true;
      case End::checkSaysNo:
        return false;
      case End::focusMoves:
        focus(elsewhere);
        return true;
      case End::checkThrows:
        throw std::runtime_error("the field went away");
    }
    return true;
  }

  std::unique_ptr<xcb_connection_t, XcbDisconnect> connection;
  XTestKeys keys;
  xcb_window_t field = 0;
  xcb_window_t elsewhere = 0;
};

std::string codes(const std::vector<int>& down) {
  std::string text;
  for (const int code : down) text += std::to_string(code) + " ";
  return text.empty() ? "none" : text;
}

// Control+V and BackSpace, each ended every way a chord ends: the key sent, the last check
// saying no, the focus moving to another window during that check, the check throwing.
// No key is down while the check runs (Control and V go together after it), and none is
// down afterwards.
TEST_F(XTestKeysTest, NoKeyStaysDownWhateverEndsTheChord) {
  struct Case {
    std::string name;
    End end;
    KeyPost expected;
  };
  const std::vector<Case> cases = {
      {"sent", End::sent, KeyPost::sent},
      {"check says no", End::checkSaysNo, KeyPost::focusElsewhere},
      {"focus moves during the check", End::focusMoves, KeyPost::focusElsewhere},
      {"check throws", End::checkThrows, KeyPost::focusElsewhere},
  };
  for (const bool paste : {true, false}) {
    for (const auto& c : cases) {
      const std::string name = (paste ? "Control+V, " : "BackSpace, ") + c.name;
      focus(field);
      ASSERT_EQ(codes(keysDown()), "none") << name << ": a key was down before the chord";
      std::vector<int> downDuringCheck;
      const std::function<bool()> check = [&] {
        downDuringCheck = keysDown();
        return endTheCheck(c.end);
      };
      KeyPost posted = KeyPost::noEventSource;
      try {
        posted = paste ? keys.pressPaste(field, check) : keys.pressBackSpace(field, check);
      } catch (const std::runtime_error&) {
        posted = KeyPost::focusElsewhere;
      }
      EXPECT_EQ(posted, c.expected) << name;
      EXPECT_TRUE(downDuringCheck.empty())
          << name << ": down during the check: " << codes(downDuringCheck);
      EXPECT_EQ(codes(keysDown()), "none") << name << ": left down after the chord";
    }
  }
}

// Control+V, and Control+Z (the undo of a paste that went into another field), with a check
// once Control is down (the window has had Control and may have moved its focus in its
// handler): only Control is down during that check, and whatever ends the chord there, V or
// Z never reaches the window and no key stays down.
TEST_F(XTestKeysTest, ACheckAfterControlSendsVOnlyWhenItHolds) {
  struct Case {
    std::string name;
    End end;
    KeyPost expected;
    int presses;  // in the field's window: Control, and V when sent
  };
  const std::vector<Case> cases = {
      {"sent", End::sent, KeyPost::sent, 2},
      {"check says no", End::checkSaysNo, KeyPost::focusElsewhere, 1},
      {"focus moves during the check", End::focusMoves, KeyPost::focusElsewhere, 1},
      {"check throws", End::checkThrows, KeyPost::focusElsewhere, 1},
  };
  for (const bool paste : {true, false})
    for (const auto& c : cases) {
      const std::string name = (paste ? "Control+V, " : "Control+Z, ") + c.name;
      focus(field);
      pressesIn(field);
      std::vector<int> downBefore, downAfterControl;
      const std::function<bool()> before = [&] {
        downBefore = keysDown();
        return true;
      };
      const std::function<bool()> afterControl = [&] {
        downAfterControl = keysDown();
        return endTheCheck(c.end);
      };
      KeyPost posted = KeyPost::noEventSource;
      try {
        posted = paste ? keys.pressPaste(field, before, afterControl)
                       : keys.pressUndo(field, afterControl);
      } catch (const std::runtime_error&) {
        posted = KeyPost::focusElsewhere;
      }
      EXPECT_EQ(posted, c.expected) << name;
      EXPECT_TRUE(downBefore.empty()) << name << ": down before the chord: " << codes(downBefore);
      EXPECT_EQ(downAfterControl.size(), 1u)
          << name << ": down during the check after Control: " << codes(downAfterControl);
      EXPECT_EQ(pressesIn(field), c.presses) << name;
      EXPECT_EQ(codes(keysDown()), "none") << name << ": left down after the chord";
    }
}

}  // namespace
}  // namespace lumo
