// The island's layer panel on the test compositor: placed at the top centre of the output,
// read back from the screen itself, while the window that had the keyboard keeps it.
#include "app/platform/wayland/LayerPanel.hpp"

#include <wayland-client.h>

#include <gtest/gtest.h>

#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <optional>
#include <vector>

#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/wayland/ScreenCopy.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/platform/wayland/VirtualKeyboard.hpp"
#include "app/platform/wayland/test/VirtualPointer.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

using test::WaylandSession;

constexpr std::uint32_t kPanelColour = 0xFFE0115F;

// The whole output as screen copy reads it (a rectangle larger than any output is clipped
// to the one it lies on).
std::optional<ScreenFrame> wholeOutput() {
  ScreenCopy copy(WaylandSession::socket());
  if (!copy.isAvailable()) return std::nullopt;
  return copy.capture({0, 0, 1 << 14, 1 << 14});
}

// A pixel as 0xRRGGBB, whichever byte order the compositor chose.
std::uint32_t rgbAt(const ScreenFrame& frame, int x, int y) {
  const std::uint8_t* p = frame.bytes.data() + std::size_t(y) * frame.stride + std::size_t(x) * 4;
  const bool bgrx =
      frame.format == WL_SHM_FORMAT_XRGB8888 || frame.format == WL_SHM_FORMAT_ARGB8888;
  return bgrx ? (std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0])
              : (std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
}

// The rectangle the panel's colour covers on screen.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
};
Box colourBox(const ScreenFrame& frame, std::uint32_t colour) {
  Box box;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (rgbAt(frame, x, y) != (colour & 0xFFFFFF)) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.top < 0) box.top = y;
      box.right = std::max(box.right, x);
      box.bottom = y;
    }
  }
  return box;
}

// The process has the window sway gives the keyboard.
bool holdsFocus(int pid) {
  for (const auto& window : SwayIpc::windowsOf(WaylandSession::swaySocket(), pid)) {
    if (window.focused) return true;
  }
  return false;
}

TEST(LayerPanel, SitsTopCentreWithoutTakingTheKeyboard) {
  if (WaylandSession::socket().empty())
    GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, scripts/run-tests)";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // this process draws nothing of Qt's
  test::qtApp();
  WaylandSession::enterForChildren();

  // A native window holds the keyboard before the panel shows.
  test::Probe probe({"--title", "Panel focus", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return WaylandSession::sway(QString("[pid=%1] focus").arg(probe.pid())); }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return holdsFocus(probe.pid()); }, 30000));

  LayerPanel panel(WaylandSession::socket(), 6);
  ASSERT_TRUE(panel.isAvailable()) << panel.error();
  const int width = 420, height = 90;
  const std::vector<std::uint32_t> pixels(std::size_t(width) * height, kPanelColour);
  ASSERT_TRUE(
      panel.show(width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4))
      << panel.error();
  EXPECT_TRUE(panel.isShown());
  EXPECT_EQ(panel.configuredWidth(), width);
  EXPECT_EQ(panel.configuredHeight(), height);

  // Read back from the screen: the panel's rectangle, centred, 6 pixels under the top.
  Box box;
  std::optional<ScreenFrame> screen;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        screen = wholeOutput();
        box = screen ? colourBox(*screen, kPanelColour) : Box{};
        return box.left >= 0;
      },
      30000));
  EXPECT_EQ(box.top, 6);
  EXPECT_EQ(box.bottom - box.top + 1, height);
  EXPECT_EQ(box.right - box.left + 1, width);
  EXPECT_EQ(box.left, (screen->width - width) / 2);
  EXPECT_TRUE(holdsFocus(probe.pid()));

  panel.hide();
  EXPECT_FALSE(panel.isShown());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        screen = wholeOutput();
        return screen && colourBox(*screen, kPanelColour).left < 0;
      },
      30000));
  EXPECT_TRUE(holdsFocus(probe.pid()));
}

// A notice or pill goes where the toolkit placed the window it stands for.
TEST(LayerPanel, GoesWhereItIsPlaced) {
  if (WaylandSession::socket().empty())
    GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, scripts/run-tests)";
  LayerPanel panel(WaylandSession::socket());
  ASSERT_TRUE(panel.isAvailable()) << panel.error();
  panel.place(130, 210);
  const std::vector<std::uint32_t> pixels(std::size_t(60) * 30, kPanelColour);
  ASSERT_TRUE(panel.show(60, 30, reinterpret_cast<const std::uint8_t*>(pixels.data()), 240));
  Box box;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto screen = wholeOutput();
        box = screen ? colourBox(*screen, kPanelColour) : Box{};
        return box.left >= 0;
      },
      30000));
  EXPECT_EQ(box.left, 130);
  EXPECT_EQ(box.top, 210);
  EXPECT_EQ(box.right - box.left + 1, 60);
}

// Summoned, the panel holds the keyboard and hears keys as the seat's keymap names them;
// let go, the window the operator worked in has the keyboard again.
TEST(LayerPanel, HoldsTheKeyboardOnlyWhileAsked) {
  if (WaylandSession::socket().empty())
    GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, scripts/run-tests)";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  test::qtApp();
  WaylandSession::enterForChildren();
  // Keys need a keyboard on the seat.
  VirtualKeyboard keyboard(WaylandSession::socket());
  ASSERT_TRUE(keyboard.isAvailable()) << keyboard.error();
  test::Probe probe({"--title", "Panel keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return WaylandSession::sway(QString("[pid=%1] focus").arg(probe.pid())); }, 60000));

  LayerPanel panel(WaylandSession::socket());
  ASSERT_TRUE(panel.isAvailable()) << panel.error();
  std::vector<LayerPanel::Key> heard;
  panel.onKey = [&heard](const LayerPanel::Key& key) { heard.push_back(key); };
  const std::vector<std::uint32_t> pixels(100 * 40, kPanelColour);
  ASSERT_TRUE(panel.show(100, 40, reinterpret_cast<const std::uint8_t*>(pixels.data()), 400));
  EXPECT_FALSE(panel.hasKeyboard());

  panel.setKeyboard(true);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        panel.dispatch();
        return panel.hasKeyboard();
      },
      30000));
  ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::returnKey));
  ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::v, true));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        panel.dispatch();
        return heard.size() >= 2;
      },
      30000));
  EXPECT_EQ(heard[0].keysym, std::uint32_t(0xff0d));  // Return
  EXPECT_FALSE(heard[0].control);
  EXPECT_EQ(heard[1].keysym, std::uint32_t('v'));
  EXPECT_TRUE(heard[1].control);
  // The window below heard none of it.
  EXPECT_EQ(probe.fieldText(), std::optional<std::string>("notes"));

  panel.setKeyboard(false);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        panel.dispatch();
        return !panel.hasKeyboard();
      },
      30000));
  ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::backSpace));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return probe.fieldText() == std::optional<std::string>("note"); }, 30000))
      << probe.fieldText().value_or("(no answer)");
}

// The person's click on another window takes the keyboard from a panel that took it: the
// panel lets it go, says so and wants it no more, and the word the person types reaches that
// window whole. A click on a panel that wants no keyboard gives it none; its owner asks again.
TEST(LayerPanel, AClickOnAnotherWindowTakesTheKeyboardBack) {
  if (WaylandSession::socket().empty())
    GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, scripts/run-tests)";
  if (QStandardPaths::findExecutable("wtype").isEmpty())
    GTEST_SKIP() << "wtype is not installed (scripts/install-deps)";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  test::qtApp();
  WaylandSession::enterForChildren();
  VirtualKeyboard keyboard(WaylandSession::socket());
  ASSERT_TRUE(keyboard.isAvailable()) << keyboard.error();
  test::VirtualPointer hand(WaylandSession::socket());
  ASSERT_TRUE(hand.isAvailable()) << hand.error();
  test::Probe probe({"--title", "Panel click away", "--view", "notes", "--focus-edit"},
                    LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return WaylandSession::sway(QString("[pid=%1] focus").arg(probe.pid())); }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return holdsFocus(probe.pid()); }, 30000));
  const auto windows = SwayIpc::windowsOf(WaylandSession::swaySocket(), probe.pid());
  ASSERT_FALSE(windows.empty());
  // Low in the text view and right of its one line: the caret stays at the end of "notes".
  const LayoutRect field = windows.front().content;
  const QPoint onWindow(field.x + field.width - 12, field.y + field.height - 12);

  LayerPanel panel(WaylandSession::socket());
  ASSERT_TRUE(panel.isAvailable()) << panel.error();
  std::vector<LayerPanel::Key> heard;
  int presses = 0, losses = 0;
  panel.onKey = [&heard](const LayerPanel::Key& key) { heard.push_back(key); };
  panel.onPress = [&presses](int, int) { ++presses; };
  panel.onKeyboardLost = [&losses] { ++losses; };
  const int width = 160, height = 40;
  const std::vector<std::uint32_t> pixels(std::size_t(width) * height, kPanelColour);
  ASSERT_TRUE(
      panel.show(width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4));
  const auto screen = wholeOutput();
  ASSERT_TRUE(screen.has_value());
  const QPoint onPanel(screen->width / 2, height / 2);
  const auto click = [&](QPoint at) {
    hand.click(at.x(), at.y(), screen->width, screen->height);
    panel.dispatch();
  };
  const auto until = [&](const std::function<bool()>& done, int ms = 30000) {
    return QTest::qWaitFor(
        [&] {
          panel.dispatch();
          return done();
        },
        ms);
  };
  const auto pressed = [&](VirtualKeyboard::Key key) {
    const std::size_t before = heard.size();
    EXPECT_TRUE(keyboard.press(key));
    return until([&] { return heard.size() > before; });
  };

  // Not wanted: a click on the panel reaches its owner and gives it no keyboard.
  ASSERT_TRUE(until([&] {
    click(onPanel);
    return presses > 0;
  }));
  QTest::qWait(300);
  panel.dispatch();
  EXPECT_FALSE(panel.hasKeyboard());
  EXPECT_TRUE(holdsFocus(probe.pid()));

  // Asked for, it takes the keyboard and keeps it.
  panel.setKeyboard(true);
  ASSERT_TRUE(until([&] { return panel.hasKeyboard(); }));
  QTest::qWait(300);
  ASSERT_TRUE(pressed(VirtualKeyboard::Key::returnKey)) << "the panel heard no key";
  EXPECT_EQ(heard.back().keysym, std::uint32_t(0xff0d));
  EXPECT_EQ(losses, 0);

  // The person clicks their window: the panel lets go and says so; the word goes there.
  click(onWindow);
  ASSERT_TRUE(until([&] { return !panel.hasKeyboard() && holdsFocus(probe.pid()); }))
      << "a click on another window left the keyboard on the panel";
  EXPECT_EQ(losses, 1);
  const std::size_t heardBefore = heard.size();
  ASSERT_EQ(QProcess::execute("wtype", {"dozes"}), 0);
  std::optional<std::string> text;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "notesdozes"; }, 30000))
      << text.value_or("(no answer)");
  QTest::qWait(300);
  panel.dispatch();
  EXPECT_FALSE(panel.hasKeyboard());
  EXPECT_EQ(heard.size(), heardBefore) << "keys typed into the window reached the panel";
  EXPECT_TRUE(panel.isShown());

  // A click on the panel now gives it nothing by itself; its owner asks, and it has the keys.
  const int pressesBefore = presses;
  ASSERT_TRUE(until([&] {
    click(onPanel);
    return presses > pressesBefore;
  }));
  QTest::qWait(300);
  panel.dispatch();
  EXPECT_FALSE(panel.hasKeyboard());
  panel.setKeyboard(true);
  ASSERT_TRUE(until([&] { return panel.hasKeyboard(); }));
  ASSERT_TRUE(pressed(VirtualKeyboard::Key::returnKey));
  EXPECT_EQ(probe.fieldText(), std::optional<std::string>("notesdozes"));

  // Let go, the window has the keyboard back; letting go on purpose is no loss.
  panel.setKeyboard(false);
  ASSERT_TRUE(until([&] { return holdsFocus(probe.pid()); }));
  ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::backSpace));
  EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "notesdoze"; }, 30000))
      << text.value_or("(no answer)");
  EXPECT_EQ(losses, 1);
}

// A click on the panel reaches its owner at the place clicked, in the panel's own pixels.
TEST(LayerPanel, APressOnItReachesItsOwner) {
  if (WaylandSession::socket().empty())
    GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, scripts/run-tests)";
  LayerPanel panel(WaylandSession::socket());
  ASSERT_TRUE(panel.isAvailable()) << panel.error();
  std::optional<std::pair<int, int>> pressedAt;
  panel.onPress = [&pressedAt](int x, int y) { pressedAt = std::make_pair(x, y); };
  const int width = 200, height = 60;
  const std::vector<std::uint32_t> pixels(std::size_t(width) * height, kPanelColour);
  ASSERT_TRUE(
      panel.show(width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4));

  // A pointer of our own on the seat, moved over the panel and pressed, as a hand would.
  test::VirtualPointer hand(WaylandSession::socket());
  ASSERT_TRUE(hand.isAvailable()) << hand.error();
  const auto screen = wholeOutput();
  ASSERT_TRUE(screen.has_value());
  const int x = screen->width / 2 + 30, y = 20;
  // The panel binds the seat's pointer once the compositor says there is one: press again
  // until it hears a press.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        hand.click(x, y, screen->width, screen->height);
        panel.dispatch();
        return pressedAt.has_value();
      },
      30000));
  ASSERT_TRUE(pressedAt.has_value());
  EXPECT_EQ(pressedAt->first, width / 2 + 30);
  EXPECT_EQ(pressedAt->second, y);
}

TEST(LayerPanel, WithoutACompositorSaysWhy) {
  LayerPanel panel("/nonexistent/wayland-lumo-test");
  EXPECT_FALSE(panel.isAvailable());
  const std::uint32_t pixel = kPanelColour;
  EXPECT_FALSE(panel.show(1, 1, reinterpret_cast<const std::uint8_t*>(&pixel), 4));
  EXPECT_NE(panel.error().find("no compositor"), std::string::npos) << panel.error();
}

}  // namespace
}  // namespace lumo
