// The Screenshot portal on the GNOME test desktop: the one-time permission given through the
// desktop's own dialog, a native GTK window's painted text read off the shot, and no shot
// left on disk.
#include "app/platform/portal/test/GnomeSession.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/platform/portal/PortalRequest.hpp"
#include "app/platform/portal/ScreenshotPortal.hpp"
#include "app/platform/sight/ScreenCaptureSight.hpp"
#include "app/platform/sight/TesseractReader.hpp"
#include "app/platform/sight/X11WindowCapture.hpp"
#include "app/testing/Probe.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::GnomeSession;

constexpr auto kWait = std::chrono::seconds(90);

// Image files left in the desktop's home and Pictures folders.
std::vector<fs::path> shotsLeft() {
  std::vector<fs::path> left;
  for (const auto& folder : {GnomeSession::home(), GnomeSession::home() / "Pictures"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.path().extension() == ".png") left.push_back(entry.path());
  }
  return left;
}

// Forgets what the operator answered, so the dialog shows again.
void forgetPermission() {
  std::string error;
  const BusPtr bus = PortalRequest::openBus({}, error);
  ASSERT_TRUE(bus) << error;
  VariantPtr done(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.impl.portal.PermissionStore",
      "/org/freedesktop/impl/portal/PermissionStore", "org.freedesktop.impl.portal.PermissionStore",
      "Delete", g_variant_new("(ss)", "screenshot", "screenshot"), nullptr, G_DBUS_CALL_FLAGS_NONE,
      10000, nullptr, nullptr));
}

TEST(ScreenshotPortalFile, ReadsCutsAndDeletesWhatThePortalWrote) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::optional<ScreenRect> crop;
    bool decodes;
    int width, height;
  };
  const std::vector<Case> cases = {
      {"whole", std::nullopt, true, 40, 30},
      {"cut", ScreenRect{10, 5, 20, 10}, true, 20, 10},
      {"cut past the edge", ScreenRect{30, 20, 50, 50}, true, 10, 10},
      {"cut off the screen", ScreenRect{100, 100, 5, 5}, true, 40, 30},
      {"not an image", std::nullopt, false, 0, 0},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.path() / "Screenshot.png";
    if (c.decodes) {
      QImage image(40, 30, QImage::Format_RGB32);
      image.fill(Qt::white);
      image.setPixelColor(10, 5, Qt::black);
      ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    } else {
      std::FILE* f = std::fopen(file.c_str(), "w");
      std::fputs("half a file", f);
      std::fclose(f);
    }
    const auto gray = ScreenshotPortal::takeFile(file.string(), c.crop);
    EXPECT_FALSE(fs::exists(file)) << c.name << ": the shot stays on disk";
    ASSERT_EQ(gray.has_value(), c.decodes) << c.name;
    if (!gray) continue;
    EXPECT_EQ(gray->width, c.width) << c.name;
    EXPECT_EQ(gray->height, c.height) << c.name;
    EXPECT_EQ(gray->pixels.size(), std::size_t(c.width) * c.height) << c.name;
    if (c.crop && c.width == 20) EXPECT_EQ(gray->at(0, 0), 0) << c.name;
    EXPECT_EQ(gray->at(gray->width - 1, gray->height - 1), 255) << c.name;
  }
}

class ScreenshotPortalTest : public test::GnomeTest {};

TEST_F(ScreenshotPortalTest, AllowedOnceThroughTheDialogThenReadsAWindowsText) {
  if (!ready()) return;
  forgetPermission();
  ScreenshotPortal portal;
  ASSERT_EQ(portal.permission(), ScreenshotPortal::Permission::notYet) << portal.error();
  test::Probe gtk({"--title", "Harbor ledger", "--view", "Remittance advice for Lisboa"},
                  LUMO_GTK_PROBE);
  ASSERT_TRUE(gtk.ok());

  // The first shot waits on the desktop's dialog; a person allows it.
  std::optional<GrayImage> shot;
  std::string error;
  std::atomic<bool> done{false};
  std::thread shooter([&] {
    ScreenshotPortal own;
    shot = own.capture(std::nullopt, kWait);
    error = own.error();
    done = true;
  });
  const bool answered = test::answerShellDialog("Allow");
  shooter.join();
  ASSERT_TRUE(answered) << "the permission dialog never showed";
  ASSERT_TRUE(shot) << error;
  EXPECT_EQ(shot->width, 1600);
  EXPECT_EQ(shot->height, 1000);
  EXPECT_EQ(portal.permission(), ScreenshotPortal::Permission::granted);
  EXPECT_TRUE(ScreenCaptureSight::hasPermission());
  EXPECT_EQ(shotsLeft(), std::vector<fs::path>{}) << "a shot was left in the home folder";

  // From now on no dialog: the window's painted text, read off the screen.
  std::optional<std::string> text;
  const bool read = QTest::qWaitFor(
      [&] {
        const auto again = portal.capture(std::nullopt, kWait);
        if (!again) return false;
        text = TesseractReader::text(X11WindowCapture::forRecognition(*again), 4000);
        return text && text::contains(*text, "Remittance advice");
      },
      60000);
  EXPECT_TRUE(read) << text.value_or("(nothing read) " + portal.error());
  EXPECT_EQ(shotsLeft(), std::vector<fs::path>{});
}

// An operator who says no is not asked again by the reads, and nothing is read.
TEST_F(ScreenshotPortalTest, ARefusalIsKeptAndReadsNothing) {
  if (!ready()) return;
  forgetPermission();
  std::optional<GrayImage> shot;
  std::thread shooter([&] { shot = ScreenshotPortal().capture(std::nullopt, kWait); });
  const bool answered = test::answerShellDialog("Deny");
  shooter.join();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(shot);
  ScreenshotPortal portal;
  EXPECT_EQ(portal.permission(), ScreenshotPortal::Permission::denied);
  EXPECT_FALSE(ScreenCaptureSight::hasPermission());
  EXPECT_EQ(shotsLeft(), std::vector<fs::path>{});
  forgetPermission();
}

}  // namespace
}  // namespace lumo
