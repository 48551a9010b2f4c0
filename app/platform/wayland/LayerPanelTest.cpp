// The island's layer panel on the test compositor: placed at the top centre of the output,
// read back from the screen itself, while the window that had the keyboard keeps it.
#include "app/platform/wayland/LayerPanel.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <functional>
#include <optional>
#include <vector>

#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/wayland/WaylandConnection.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace lumo {
namespace {

using test::WaylandSession;

constexpr std::uint32_t kPanelColour = 0xFFE0115F;

// One frame of the whole output, through screen copy: its pixels as 32-bit words.
struct Screen {
  int width = 0, height = 0, stride = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * (stride / 4) + x]; }
};

std::optional<Screen> captureOutput(const std::string& display) {
  WaylandConnection connection(display);
  if (!connection.isConnected()) return std::nullopt;
  WaylandPtr<wl_shm, wl_shm_destroy> shm(connection.bind<wl_shm>(wl_shm_interface, 1, 1));
  WaylandPtr<wl_output, wl_output_destroy> output(
      connection.bind<wl_output>(wl_output_interface, 1, 1));
  WaylandPtr<zwlr_screencopy_manager_v1, zwlr_screencopy_manager_v1_destroy> manager(
      connection.bind<zwlr_screencopy_manager_v1>(zwlr_screencopy_manager_v1_interface, 1, 1));
  if (!shm || !output || !manager) return std::nullopt;

  struct State {
    Screen screen;
    std::uint32_t format = 0;
    bool offered = false, ready = false, failed = false;
  } state;
  WaylandPtr<zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy> frame(
      zwlr_screencopy_manager_v1_capture_output(manager.get(), 0, output.get()));
  static const zwlr_screencopy_frame_v1_listener listener = {
      [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w,
         std::uint32_t h, std::uint32_t stride) {
        auto* s = static_cast<State*>(data);
        s->format = format;
        s->screen.width = int(w);
        s->screen.height = int(h);
        s->screen.stride = int(stride);
        s->offered = true;
      },
      [](void*, zwlr_screencopy_frame_v1*, std::uint32_t) {},
      [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<State*>(data)->ready = true;
      },
      [](void* data, zwlr_screencopy_frame_v1*) { static_cast<State*>(data)->failed = true; },
  };
  zwlr_screencopy_frame_v1_add_listener(frame.get(), &listener, &state);
  if (!connection.dispatchUntil([&] { return state.offered; }, std::chrono::seconds(10)))
    return std::nullopt;

  const std::size_t size = std::size_t(state.screen.stride) * state.screen.height;
  UniqueFd file(memfd_create("lumo-test-capture", MFD_CLOEXEC));
  if (!file || ::ftruncate(file.get(), off_t(size)) != 0) return std::nullopt;
  wl_shm_pool* pool = wl_shm_create_pool(shm.get(), file.get(), std::int32_t(size));
  WaylandPtr<wl_buffer, wl_buffer_destroy> buffer(wl_shm_pool_create_buffer(
      pool, 0, state.screen.width, state.screen.height, state.screen.stride, state.format));
  wl_shm_pool_destroy(pool);
  zwlr_screencopy_frame_v1_copy(frame.get(), buffer.get());
  if (!connection.dispatchUntil([&] { return state.ready || state.failed; },
                                std::chrono::seconds(10)) ||
      state.failed)
    return std::nullopt;
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.get(), 0);
  if (map == MAP_FAILED) return std::nullopt;
  const auto* words = static_cast<const std::uint32_t*>(map);
  state.screen.pixels.assign(words, words + size / 4);
  ::munmap(map, size);
  return state.screen;
}

// The rectangle the panel's colour covers on screen (alpha ignored: outputs are opaque).
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
};
Box colourBox(const Screen& screen, std::uint32_t colour) {
  Box box;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      if ((screen.at(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.top < 0) box.top = y;
      box.right = std::max(box.right, x);
      box.bottom = y;
    }
  }
  return box;
}

// The pid of the window sway gives the keyboard, if any.
std::optional<qint64> focusedPid() {
  QProcess tree;
  tree.start("swaymsg",
             {"-s", QString::fromStdString(WaylandSession::swaySocket()), "-r", "-t", "get_tree"});
  if (!tree.waitForFinished(15000)) return std::nullopt;
  std::optional<qint64> pid;
  std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
    if (node.value("focused").toBool() && node.contains("pid")) pid = node.value("pid").toInteger();
    for (const char* key : {"nodes", "floating_nodes"}) {
      for (const auto& child : node.value(key).toArray()) walk(child.toObject());
    }
  };
  walk(QJsonDocument::fromJson(tree.readAllStandardOutput()).object());
  return pid;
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return focusedPid() == probe.pid(); }, 30000));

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
  std::optional<Screen> screen;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        screen = captureOutput(WaylandSession::socket());
        box = screen ? colourBox(*screen, kPanelColour) : Box{};
        return box.left >= 0;
      },
      30000));
  EXPECT_EQ(box.top, 6);
  EXPECT_EQ(box.bottom - box.top + 1, height);
  EXPECT_EQ(box.right - box.left + 1, width);
  EXPECT_EQ(box.left, (screen->width - width) / 2);
  EXPECT_EQ(focusedPid(), std::optional<qint64>(probe.pid()));

  panel.hide();
  EXPECT_FALSE(panel.isShown());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        screen = captureOutput(WaylandSession::socket());
        return screen && colourBox(*screen, kPanelColour).left < 0;
      },
      30000));
  EXPECT_EQ(focusedPid(), std::optional<qint64>(probe.pid()));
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
