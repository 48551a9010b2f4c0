// Screen text on the test KWin: a native GTK window listed by a KWin script, copied through
// ScreenShot2 once Lumo's launcher is installed, and read by the same recogniser as on X11.
#include "app/platform/kde/KWinWindowCapture.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/platform/autostart/Launcher.hpp"
#include "app/platform/desktop/AtSpiDesktop.hpp"
#include "app/platform/kde/test/KdeSession.hpp"
#include "app/platform/sight/ScreenCaptureSight.hpp"
#include "app/platform/sight/TesseractReader.hpp"
#include "app/platform/sight/X11WindowCapture.hpp"
#include "app/platform/wayland/LayerPanel.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/PanelGrays.hpp"
#include "app/testing/Probe.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::KdeSession;
using test::Probe;

constexpr int kWait = 60000;  // generous: KWin reads .desktop files again only after a while

// This program's own launcher entry, the one the app writes; removed after each test so
// the next starts refused.
struct KWinCaptureTest : test::KdeTest {
  void SetUp() override {
    KdeTest::SetUp();
    if (!ready()) return;
    entry = KdeSession::applications() / ("lumo-kde-test-" + std::to_string(getpid()) + ".desktop");
  }
  void TearDown() override {
    if (!entry.empty()) fs::remove(entry);
  }
  void install() {
    ASSERT_TRUE(Launcher::install(entry, fs::read_symlink("/proc/self/exe")));
    KWinWindowCapture capture;
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.mayCapture(); }, kWait)) << capture.error();
  }
  // Waits until KWin lists a window of the probe.
  static std::vector<ListedWindow> shown(const Probe& probe) {
    std::vector<ListedWindow> windows;
    KWinWindowCapture capture;
    QTest::qWaitFor(
        [&] {
          windows = capture.windows(probe.pid());
          return !windows.empty() && windows.front().width > 0;
        },
        kWait);
    return windows;
  }

  fs::path entry;
};

TEST_F(KWinCaptureTest, KWinLetsTheProgramOfAnInstalledLauncherCaptureWithoutAsking) {
  if (!ready()) return;
  KWinWindowCapture capture;
  ASSERT_TRUE(capture.isConnected()) << capture.error();
  // An earlier test's entry may still be in KWin's cache for a moment.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !capture.mayCapture(); }, kWait));
  EXPECT_TRUE(text::contains(capture.error(), "NoAuthorized")) << capture.error();
  EXPECT_FALSE(ScreenCaptureSight::hasPermission());
  install();
  EXPECT_TRUE(ScreenCaptureSight::hasPermission());
}

TEST_F(KWinCaptureTest, ReadsTheTextOfANativeGtkWindow) {
  if (!ready()) return;
  install();
  if (HasFatalFailure()) return;
  Probe probe({"--title", "Fox KDE", "--view", "The quick brown fox jumps\nover the lazy dog"},
              LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  const auto listed = shown(probe);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].title, "Fox KDE");

  // The copy is the window's content at the screen's scale (1 here), without its frame.
  KWinWindowCapture capture;
  capture.windows(probe.pid());
  const auto image = capture.capture(listed[0].id);
  ASSERT_TRUE(image) << capture.error();
  EXPECT_EQ(image->width, int(listed[0].width));
  EXPECT_EQ(image->height, int(listed[0].height));

  ScreenCaptureSight sight;
  std::optional<WindowRead> read;
  // The window paints a moment after it is mapped: read until its text is there.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        read = sight.readWindowText(probe.pid(), 1500);
        return read && text::contains(read->text, "quick brown fox") &&
               text::contains(read->text, "lazy dog");
      },
      kWait))
      << (read ? read->text : "(nothing read)");
  // Named as the desktop knows the window (its frame on the accessibility bus), not by
  // KWin's own id.
  if (read) EXPECT_EQ(read->window, AtSpiDesktop::frameOf(probe.pid(), "Fox KDE"));
}

// KWin tells two windows of one title apart by a suffix on the second's caption (" <2>"), and
// marks one slow to answer its ping (" (Not Responding)", on a loaded machine): the window is
// listed, found on the accessibility bus and read by its own title all the same.
TEST_F(KWinCaptureTest, AWindowWhoseCaptionKWinMarksIsReadByItsOwnTitle) {
  if (!ready()) return;
  install();
  if (HasFatalFailure()) return;
  Probe first({"--title", "Twin KDE", "--view", "first of two"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(first.ok());
  ASSERT_FALSE(shown(first).empty());
  Probe second({"--title", "Twin KDE", "--view", "The quick brown fox jumps\nover the lazy dog"},
               LUMO_GTK_PROBE);
  ASSERT_TRUE(second.ok());
  const auto listed = shown(second);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].title, "Twin KDE");
  ScreenCaptureSight sight;
  std::optional<WindowRead> read;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        read = sight.readWindowText(second.pid(), 1500);
        return read && text::contains(read->text, "quick brown fox");
      },
      kWait))
      << (read ? read->text : "(nothing read)");
  if (read) EXPECT_EQ(read->window, AtSpiDesktop::frameOf(second.pid(), "Twin KDE"));
}

TEST_F(KWinCaptureTest, AWindowThatIsGoneOrOfAnotherProcessIsNotRead) {
  if (!ready()) return;
  install();
  if (HasFatalFailure()) return;
  auto probe = std::make_unique<Probe>(QStringList{"--title", "Gone", "--view", "gone soon"},
                                       LUMO_GTK_PROBE);
  ASSERT_TRUE(probe->ok());
  const auto listed = shown(*probe);
  ASSERT_FALSE(listed.empty());
  KWinWindowCapture capture;
  EXPECT_TRUE(capture.windows(getpid()).empty());
  EXPECT_EQ(capture.capture(listed[0].id), std::nullopt) << "an id this capture never listed";

  const int pid = probe->pid();
  capture.windows(pid);
  probe.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return capture.windows(pid).empty(); }, kWait));
  EXPECT_EQ(capture.capture(listed[0].id), std::nullopt);
  EXPECT_EQ(ScreenCaptureSight().windowText(pid, 100), std::nullopt);
}

// A read keeps the pixels of the window it is filed under alone: a window beside it, a
// sealed application's window kept over it and a notice of Lumo's own on the overlay layer
// over it each paint a canary where the screen shows them, and none reaches the text. Run
// with the window read native and on XWayland.
TEST_F(KWinCaptureTest, ReadsOnlyTheWindowsOwnPixels) {
  if (!ready()) return;
  install();
  if (HasFatalFailure()) return;
  for (const char* backend : {"wayland", "x11"}) {
    SCOPED_TRACE(backend);
    const bool x11 = std::string(backend) == "x11";
    if (x11 && KdeSession::xDisplay().empty()) {
      ADD_FAILURE() << "the test KWin runs no XWayland (scripts/test-session)";
      continue;
    }
    setenv("GDK_BACKEND", backend, 1);
    if (x11) {
      setenv("DISPLAY", KdeSession::xDisplay().c_str(), 1);
      setenv("XAUTHORITY", KdeSession::xAuthority().c_str(), 1);
    }
    Probe front(
        {"--title", "Front ledger", "--view", "Harbor remittance\nLisboa invoice\nPorto invoice"},
        LUMO_GTK_PROBE);
    setenv("GDK_BACKEND", "wayland", 1);
    unsetenv("DISPLAY");
    Probe beside({"--title", "Beside", "--view", "Canary beside"}, LUMO_GTK_PROBE);
    Probe vault({"--title", "Vault", "--view", "Bank PIN 4471"}, LUMO_GTK_PROBE);
    ASSERT_TRUE(front.ok() && beside.ok() && vault.ok());
    ASSERT_FALSE(shown(front).empty());
    ASSERT_FALSE(shown(beside).empty());
    ASSERT_FALSE(shown(vault).empty());

    // The front window at a known place, the one beside it to its right, the vault kept
    // over the front window's lower right, the front window active.
    const std::string script =
        "(function () {\n"
        "  var list = workspace.clientList(), front = null;\n"
        "  for (var i = 0; i < list.length; ++i) {\n"
        "    var c = list[i];\n"
        "    if (c.pid === " +
        std::to_string(front.pid()) +
        ") {\n"
        "      c.frameGeometry = {x: 100, y: 100, width: 900, height: 600}; front = c; }\n"
        "    if (c.pid === " +
        std::to_string(beside.pid()) +
        ")\n"
        "      c.frameGeometry = {x: 1020, y: 100, width: 500, height: 300};\n"
        "    if (c.pid === " +
        std::to_string(vault.pid()) +
        ") {\n"
        "      c.keepAbove = true; c.frameGeometry = {x: 560, y: 430, width: 420, height: 250}; }\n"
        "  }\n"
        "  if (front) workspace.activeClient = front;\n"
        "})();\n";
    ASSERT_TRUE(KdeSession::runScript(script));

    // A notice of Lumo's over the front window's lower left, where Lumo knows it is.
    QImage notice(400, 90, QImage::Format_ARGB32_Premultiplied);
    notice.fill(Qt::white);
    {
      QPainter painter(&notice);
      QFont font("DejaVu Sans");
      font.setPixelSize(30);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(notice.rect(), Qt::AlignCenter, "You owe here");
    }
    LayerPanel panel(KdeSession::socket());
    ASSERT_TRUE(panel.isAvailable()) << panel.error();
    panel.place(130, 560);
    ASSERT_TRUE(
        panel.show(notice.width(), notice.height(), notice.constBits(), int(notice.bytesPerLine())))
        << panel.error();
    auto own = std::make_shared<OwnSurfaces>();
    own->set({{130, 560, notice.width(), notice.height()}}, false);

    // Each canary is on the screen where the front window lies: a read of the screen's
    // rectangle there finds them.
    KWinWindowCapture capture;
    std::string seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          panel.dispatch();
          const auto area = capture.captureArea(100, 100, 900, 600);
          const auto gray = area ? KWinWindowCapture::toGray(*area) : std::nullopt;
          seen = gray ? TesseractReader::text(X11WindowCapture::forRecognition(*gray), 4000)
                            .value_or("")
                      : "";
          return text::contains(seen, "4471") && text::contains(seen, "owe here");
        },
        kWait))
        << seen;

    ScreenCaptureSight sight(own);
    std::optional<WindowRead> read;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          panel.dispatch();
          read = sight.readWindowText(front.pid(), 4000);
          return read && text::contains(read->text, "Harbor remittance") &&
                 text::contains(read->text, "Lisboa invoice");
        },
        kWait))
        << (read ? read->text : "(nothing read)");
    int found = 0;
    for (const char* canary : {"4471", "Bank", "owe", "Canary", "beside"}) {
      const bool in = read && text::contains(read->text, canary);
      found += in;
      EXPECT_FALSE(in) << canary << " in: " << read->text;
    }
    std::printf("KWin, %s window read: canaries of other windows in its text: %d\n", backend,
                found);
    panel.hide();
    panel.dispatch();
  }
}

// Panels are opaque on KWin: the ceremony of a first launch, over a maximized empty (white)
// window, shows its own dark material, read off KWin's screen, and nothing of the window
// behind it, which the screen shows bright beside it.
TEST_F(KWinCaptureTest, TheCeremonyHidesTheWindowBehindIt) {
  if (!ready()) return;
  install();
  if (HasFatalFailure()) return;
  Probe page({"--title", "White page", "--view", "", "--maximized"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(page.ok());
  ASSERT_FALSE(shown(page).empty());
  test::TempDir dir;
  test::LaunchedLumo lumo(dir.path());
  const auto env = lumo.environment(false, KdeSession::programEnvironment(), {"DISPLAY"});
  QProcess& running = lumo.spawn(env);

  // The panel is where the screen turns dark over the white page: rows and columns with
  // more than 100 dark pixels.
  KWinWindowCapture capture;
  std::optional<GrayImage> screen;
  int left = 0, top = 0, right = -1, bottom = -1;
  const auto found = [&] {
    const auto area = capture.captureArea(0, 0, 1600, 1000);
    screen = area ? KWinWindowCapture::toGray(*area) : std::nullopt;
    if (!screen) return false;
    std::vector<int> rows(screen->height), columns(screen->width);
    for (int y = 0; y < screen->height; ++y)
      for (int x = 0; x < screen->width; ++x)
        if (screen->at(x, y) < 100) {
          ++rows[y];
          ++columns[x];
        }
    const auto span = [](const std::vector<int>& counts, int& from, int& to) {
      from = 0;
      to = -1;
      for (int i = 0; i < int(counts.size()); ++i)
        if (counts[i] > 100) {
          if (to < 0) from = i;
          to = i;
        }
    };
    span(rows, top, bottom);
    span(columns, left, right);
    return right - left >= 300 && bottom - top >= 200;
  };
  ASSERT_TRUE(QTest::qWaitFor(found, kWait)) << "no ceremony showed\n"
                                             << lumo.output(running).toStdString();
  // Its fade-in and drop into place end.
  QTest::qWait(3000);
  ASSERT_TRUE(found());
  const auto grays = test::panelGrays(*screen, left, top, right - left + 1, bottom - top + 1);
  std::printf("ceremony on KWin %dx%d at %d,%d: material gray %d, the page beside it %d\n",
              right - left + 1, bottom - top + 1, left, top, grays.material, grays.beside);
  EXPECT_GE(grays.beside, 200) << "the white page is not beside the ceremony";
  EXPECT_LE(grays.material, test::kOpaqueMaterialAtMost)
      << "the window behind shows through the ceremony";
  ASSERT_EQ(running.state(), QProcess::Running) << lumo.output(running).toStdString();
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(test::LaunchedLumo::exitedCleanly(running)) << lumo.output(running).toStdString();
}

TEST(KWinWindowCapture, WithoutKWinReadsNothing) {
  KWinWindowCapture capture("unix:path=/nonexistent/lumo-test-bus");
  EXPECT_FALSE(capture.isConnected());
  EXPECT_FALSE(capture.mayCapture());
  EXPECT_TRUE(capture.windows(getpid()).empty());
  EXPECT_EQ(capture.capture(1), std::nullopt);
}

// KWin writes QImage formats: the byte order differs between the two 32-bit families.
TEST(KWinWindowCapture, PixelsBecomeGrayInTheirFormatsByteOrder) {
  struct Case {
    std::uint32_t format;
    std::vector<std::uint8_t> bytes;  // one row: a pure red pixel, then a white one, padded
    std::optional<std::vector<std::uint8_t>> gray;
  };
  const std::vector<std::uint8_t> bgra = {0, 0, 255, 255, 255, 255, 255, 255, 9, 9, 9, 9};
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 255, 255, 255, 255, 9, 9, 9, 9};
  const std::vector<std::uint8_t> redWhite = {76, 255};  // 0.299 of full red
  const std::vector<Case> cases = {
      {4, bgra, redWhite},
      {5, bgra, redWhite},
      {6, bgra, redWhite},
      {16, rgba, redWhite},
      {17, rgba, redWhite},
      {18, rgba, redWhite},
      {13, bgra, std::nullopt},             // RGB888: three bytes a pixel, not read here
      {5, {0, 0, 255, 255}, std::nullopt},  // shorter than its row
  };
  for (const auto& c : cases) {
    const auto gray = KWinWindowCapture::toGray({2, 1, 12, c.format, c.bytes});
    ASSERT_EQ(gray.has_value(), c.gray.has_value()) << c.format;
    if (gray) EXPECT_EQ(gray->pixels, *c.gray) << c.format;
  }
}

}  // namespace
}  // namespace lumo
