// Screen text on the test compositor: sway 1.7 copies whole outputs only, with notification
// and launcher surfaces its IPC does not list, so no window's own pixels can be had and
// native GTK and Qt windows are read through accessibility only. The screencopy client is
// still here: it shows each canary was on the screen where the window lies.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/sight/ScreenCaptureSight.hpp"
#include "app/platform/sight/TesseractReader.hpp"
#include "app/platform/sight/WaylandWindowCapture.hpp"
#include "app/platform/sight/X11WindowCapture.hpp"
#include "app/platform/wayland/LayerPanel.hpp"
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
    EXPECT_FALSE(ScreenCaptureSight::hasPermission()) << "sway gives no window's own pixels";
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

// A read holds only what the window exposes: a window beside it, another application's
// window floating over it, another application's notification on the overlay layer (light,
// legible) and a notice of Lumo's own there each paint a canary over it, and so does the
// window itself; none reaches the text, which holds the window's exposed words.
TEST_F(WaylandScreenTextTest, ReadsOnlyWhatTheWindowExposes) {
  Probe front({"--title", "Front ledger", "--label", "Harbor remittance", "--label",
               "Lisboa invoice", "--painted", "Porto canary 6620"},
              LUMO_WINDOW_PROBE);
  Probe beside({"--title", "Beside", "--painted", "Canary beside"}, LUMO_WINDOW_PROBE);
  ASSERT_TRUE(front.ok() && beside.ok());
  ASSERT_FALSE(shown(beside).empty());
  auto tiles = shown(front);
  ASSERT_FALSE(tiles.empty());
  const LayoutRect area = tiles.front().content;
  const int lowerThird = area.y + area.height * 2 / 3;

  // Over the right of the lower third: a window of another application.
  Probe over({"--title", "Vault", "--painted", "Bank PIN 4471"}, LUMO_WINDOW_PROBE);
  ASSERT_TRUE(over.ok());
  ASSERT_FALSE(shown(over).empty());
  const std::string socket = WaylandSession::swaySocket();
  // Asked again until it shows there: a window just mapped may take the first ask as its
  // tiling settles.
  const auto placeOver = [&] {
    return SwayIpc::command(
        socket, "[pid=" + std::to_string(over.pid()) + "] floating enable, resize set " +
                    std::to_string(area.width / 2) + " " + std::to_string(area.height / 3 - 10) +
                    ", move absolute position " + std::to_string(area.x + area.width / 2) + " " +
                    std::to_string(lowerThird));
  };
  ASSERT_TRUE(placeOver());

  // Black on white, as a light theme paints it.
  const auto painted = [](int width, const char* words) {
    QImage image(width, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(30);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, words);
    return image;
  };
  // Over the left of the lower third: a Lumo notice, where Lumo knows it is.
  const QImage notice = painted(area.width / 2 - 20, "You owe here");
  LayerPanel panel(WaylandSession::socket());
  ASSERT_TRUE(panel.isAvailable()) << panel.error();
  panel.place(area.x + 10, lowerThird + 10);
  ASSERT_TRUE(
      panel.show(notice.width(), notice.height(), notice.constBits(), int(notice.bytesPerLine())));
  auto own = std::make_shared<OwnSurfaces>();
  own->set({{area.x + 10, lowerThird + 10, notice.width(), notice.height()}}, false);
  // Over its top: another application's notification, a layer surface sway's tree lacks.
  const QImage banner = painted(std::min(area.width - 20, 900), "Door code 5190 SECRETCANARY");
  LayerPanel notification(WaylandSession::socket());
  ASSERT_TRUE(notification.isAvailable()) << notification.error();
  notification.place(area.x + 10, area.y + 10);
  ASSERT_TRUE(notification.show(banner.width(), banner.height(), banner.constBits(),
                                int(banner.bytesPerLine())));

  // Each canary is on the screen, legible where the front window lies: a copy of that
  // rectangle finds them.
  const auto whole = [&]() -> std::string {
    WaylandWindowCapture capture;
    if (capture.windows(front.pid()).empty()) return {};
    const auto copied = capture.copy(capture.windows(front.pid()).front().id);
    if (!copied) return {};
    return TesseractReader::text(X11WindowCapture::forRecognition(copied->image), 4000)
        .value_or("");
  };
  std::string seen;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        seen = whole();
        if (text::contains(seen, "4471") && text::contains(seen, "owe here") &&
            text::contains(seen, "5190") && text::contains(seen, "6620"))
          return true;
        placeOver();
        return false;
      },
      kWait))
      << seen;

  ScreenCaptureSight sight(own);
  std::optional<std::string> text;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        text = sight.windowText(front.pid(), 4000);
        return text && text::contains(*text, "Harbor remittance") &&
               text::contains(*text, "Lisboa invoice");
      },
      kWait))
      << text.value_or("(nothing read)");
  for (const char* canary :
       {"4471", "Bank", "owe", "Canary", "beside", "5190", "SECRETCANARY", "6620"})
    EXPECT_FALSE(text::contains(text.value_or(""), canary)) << canary << " in: " << *text;
  EXPECT_EQ(sight.windowRows(front.pid(), std::nullopt, 40), std::nullopt)
      << "rows were read off the screen";
}

TEST(WaylandWindowCapture, WithoutACompositorReadsNothing) {
  WaylandWindowCapture capture("/nonexistent/sway-ipc", "/nonexistent/wayland-lumo-test");
  EXPECT_FALSE(capture.isConnected());
  EXPECT_TRUE(capture.windows(getpid()).empty());
  EXPECT_EQ(capture.capture(1), std::nullopt);
}

}  // namespace
}  // namespace lumo
