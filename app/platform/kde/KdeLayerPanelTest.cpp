// The island's layer panel on the test KWin: placed at the top centre of the output, as
// read back from KWin's own composition of the screen.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <vector>

#include "app/platform/autostart/Launcher.hpp"
#include "app/platform/kde/KWinWindowCapture.hpp"
#include "app/platform/kde/test/KdeSession.hpp"
#include "app/platform/wayland/LayerPanel.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::KdeSession;

constexpr std::uint32_t kPanelColour = 0xFFE0115F;  // ARGB, as the panel takes its pixels
constexpr int kScreenWidth = 1600;

// The rows and columns where the screen shows exactly the panel's colour.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
};
Box colourBox(const KWinImage& image) {
  const bool bgr = image.format >= 4 && image.format <= 6;
  Box box;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.bytes.data() + std::size_t(y) * image.stride + 4 * x;
      const std::uint32_t rgb = bgr ? (std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0])
                                    : (std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
      if (rgb != (kPanelColour & 0xFFFFFF)) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.top < 0) box.top = y;
      box.right = std::max(box.right, x);
      box.bottom = y;
    }
  }
  return box;
}

using KdeLayerPanelTest = test::KdeTest;

TEST_F(KdeLayerPanelTest, SitsTopCentreOnKWin) {
  if (!ready()) return;
  const fs::path entry =
      KdeSession::applications() / ("lumo-kde-panel-" + std::to_string(getpid()) + ".desktop");
  ASSERT_TRUE(Launcher::install(entry, fs::read_symlink("/proc/self/exe")));
  KWinWindowCapture capture;
  ASSERT_TRUE(QTest::qWaitFor([&] { return capture.mayCapture(); }, 60000)) << capture.error();

  LayerPanel panel(KdeSession::socket(), 6);
  ASSERT_TRUE(panel.isAvailable()) << panel.error();
  const int width = 420, height = 90;
  const std::vector<std::uint32_t> pixels(std::size_t(width) * height, kPanelColour);
  ASSERT_TRUE(
      panel.show(width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4))
      << panel.error();
  Box box;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        panel.dispatch();
        const auto top = capture.captureArea(0, 0, kScreenWidth, 200);
        box = top ? colourBox(*top) : Box{};
        return box.left >= 0;
      },
      30000))
      << capture.error();
  EXPECT_EQ(box.top, 6);
  EXPECT_EQ(box.bottom - box.top + 1, height);
  EXPECT_EQ(box.right - box.left + 1, width);
  EXPECT_EQ(box.left, (kScreenWidth - width) / 2);

  panel.hide();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        panel.dispatch();
        const auto top = capture.captureArea(0, 0, kScreenWidth, 200);
        return top && colourBox(*top).left < 0;
      },
      30000));
  fs::remove(entry);
}

// KWin's seat has no pointer and takes no typed keys here (no virtual pointer or keyboard, fake
// input is for Plasma's own programs), so a click and Esc cannot be driven; what a click or a
// summon asks of the panel can: shown as a pushed card it gets no keyboard, asked it gets it,
// let go it loses it again.
TEST_F(KdeLayerPanelTest, HoldsTheKeyboardOnlyWhileAsked) {
  if (!ready()) return;
  LayerPanel panel(KdeSession::socket());
  ASSERT_TRUE(panel.isAvailable()) << panel.error();
  const std::vector<std::uint32_t> pixels(std::size_t(120) * 40, kPanelColour);
  ASSERT_TRUE(panel.show(120, 40, reinterpret_cast<const std::uint8_t*>(pixels.data()), 480))
      << panel.error();
  const auto holdsFor = [&panel](bool held, int ms) {
    return QTest::qWaitFor(
        [&] {
          panel.dispatch();
          return panel.hasKeyboard() == held;
        },
        ms);
  };
  EXPECT_FALSE(holdsFor(true, 1500)) << "the pushed panel took the keyboard";

  int losses = 0;
  panel.onKeyboardLost = [&losses] { ++losses; };
  panel.setKeyboard(true);
  EXPECT_TRUE(holdsFor(true, 30000)) << "asked, the panel never got the keyboard";
  // Held, it keeps the keyboard: no leave of KWin's reads as the person going elsewhere.
  EXPECT_FALSE(holdsFor(false, 1500)) << "the panel lost the keyboard once it held it";
  EXPECT_EQ(losses, 0);
  panel.setKeyboard(false);
  EXPECT_TRUE(holdsFor(false, 30000)) << "let go, the panel kept the keyboard";
  // Shown again as a pushed card would be: KWin gives it nothing.
  ASSERT_TRUE(panel.show(120, 40, reinterpret_cast<const std::uint8_t*>(pixels.data()), 480))
      << panel.error();
  EXPECT_FALSE(holdsFor(true, 1500)) << "shown again after letting go, the panel has the keyboard";
  panel.hide();
}

}  // namespace
}  // namespace lumo
