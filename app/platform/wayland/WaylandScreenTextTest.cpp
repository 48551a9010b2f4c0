// Screen text on the test compositor: native GTK and Qt windows found through sway's IPC,
// copied through screencopy and read by the same recogniser as on X11.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/sight/ScreenCaptureSight.hpp"
#include "app/platform/sight/WaylandWindowCapture.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/testing/Probe.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

using test::Probe;
using test::WaylandSession;

constexpr int kWait = 60000;  // generous: a loaded machine starts toolkits slowly

// This process reads as a Wayland session too: the capture is chosen from it.
struct WaylandScreenTextTest : test::WaylandTest {
  WaylandScreenTextTest() : WaylandTest(Seat::untouched) {}

  // Waits until sway shows one window of the probe.
  static std::vector<SwayIpc::Window> shown(const Probe& probe) {
    std::vector<SwayIpc::Window> windows;
    QTest::qWaitFor(
        [&] {
          windows = SwayIpc::windowsOf(WaylandSession::swaySocket(), probe.pid());
          return !windows.empty() && windows.front().content.width > 0;
        },
        kWait);
    return windows;
  }
};

TEST_F(WaylandScreenTextTest, ReadsTheTextOfNativeGtkAndQtWindows) {
  struct Case {
    const char* program;
    QStringList arguments;
  };
  const std::vector<Case> cases = {
      {LUMO_GTK_PROBE,
       {"--title", "Fox GTK", "--view", "The quick brown fox jumps\nover the lazy dog"}},
      {LUMO_WINDOW_PROBE,
       {"--title", "Fox Qt", "--label", "The quick brown fox jumps", "--label",
        "over the lazy dog"}},
  };
  for (const auto& c : cases) {
    Probe probe(c.arguments, c.program);
    ASSERT_TRUE(probe.ok()) << c.program;
    ASSERT_FALSE(shown(probe).empty()) << c.program;
    ScreenCaptureSight sight;
    EXPECT_TRUE(ScreenCaptureSight::hasPermission());
    std::optional<std::string> text;
    // The window paints a moment after it is mapped: read until its text is there.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          text = sight.windowText(probe.pid(), 1500);
          return text && text::contains(*text, "quick brown fox") &&
                 text::contains(*text, "lazy dog");
        },
        kWait))
        << c.program << ": " << text.value_or("(nothing read)");
  }
}

// The copy is the window's own rectangle at the screen's scale (1 here), found again at
// capture time; a window that is gone is not read.
TEST_F(WaylandScreenTextTest, CopiesExactlyTheWindowsRectangle) {
  auto probe = std::make_unique<Probe>(QStringList{"--title", "Sized", "--label", "size"},
                                       LUMO_WINDOW_PROBE);
  ASSERT_TRUE(probe->ok());
  const auto sway = shown(*probe);
  ASSERT_FALSE(sway.empty());
  WaylandWindowCapture capture;
  ASSERT_TRUE(capture.isConnected()) << capture.error();
  const auto listed = capture.windows(probe->pid());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].title, "Sized");
  const auto image = capture.capture(listed[0].id);
  ASSERT_TRUE(image) << capture.error();
  EXPECT_EQ(image->width, sway.front().content.width);
  EXPECT_EQ(image->height, sway.front().content.height);
  EXPECT_EQ(image->pixels.size(), std::size_t(image->width) * image->height);

  const int pid = probe->pid();
  probe.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return capture.windows(pid).empty(); }, kWait));
  EXPECT_EQ(capture.capture(listed[0].id), std::nullopt);
  EXPECT_EQ(ScreenCaptureSight().windowText(pid, 100), std::nullopt);
}

TEST(WaylandWindowCapture, WithoutACompositorReadsNothing) {
  WaylandWindowCapture capture("/nonexistent/sway-ipc", "/nonexistent/wayland-lumo-test");
  EXPECT_FALSE(capture.isConnected());
  EXPECT_TRUE(capture.windows(getpid()).empty());
  EXPECT_EQ(capture.capture(1), std::nullopt);
}

}  // namespace
}  // namespace lumo
