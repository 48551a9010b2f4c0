// The Screenshot portal on the GNOME test desktop: the one-time permission given through the
// desktop's own dialog, a native GTK window's painted text read off the shot, and no shot
// left on disk.
#include "app/platform/portal/test/GnomeSession.hpp"
#include "app/platform/portal/test/StoppedShell.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include <signal.h>
#include <xcb/xcb.h>
#include <QElapsedTimer>

#include "app/platform/portal/PortalRequest.hpp"
#include "app/platform/portal/ScreenshotPortal.hpp"
#include "app/platform/reach/DesktopProbe.hpp"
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
using test::shellPid;
using test::StoppedShell;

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
      {"cut off the screen", ScreenRect{100, 100, 5, 5}, true, 0, 0},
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
    ASSERT_EQ(gray.has_value(), c.decodes && c.width > 0) << c.name;
    if (!gray) continue;
    EXPECT_EQ(gray->width, c.width) << c.name;
    EXPECT_EQ(gray->height, c.height) << c.name;
    EXPECT_EQ(gray->pixels.size(), std::size_t(c.width) * c.height) << c.name;
    if (c.crop && c.width == 20) EXPECT_EQ(gray->at(0, 0), 0) << c.name;
    EXPECT_EQ(gray->at(gray->width - 1, gray->height - 1), 255) << c.name;
  }
}

class ScreenshotPortalTest : public test::GnomeTest {
 protected:
  // What the health window says of this desktop.
  static std::string healthDetail() {
    const auto item = DesktopReach::healthItem(DesktopProbe::read(true));
    return item ? item->detail : "(no desktop item)";
  }
};

TEST_F(ScreenshotPortalTest, AllowedOnceThroughTheDialogThenReadsAWindowsText) {
  if (!ready()) return;
  forgetPermission();
  ScreenshotPortal portal;
  ASSERT_EQ(portal.permission(), ScreenshotPortal::Permission::notYet) << portal.error();
  // Lumo's screen text asks the portal nothing: health never speaks of its permission.
  EXPECT_THAT(healthDetail(), ::testing::Not(::testing::HasSubstr("screenshot")));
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
  EXPECT_THAT(healthDetail(), ::testing::Not(::testing::HasSubstr("Screenshot portal")));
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

// An operator who says no is kept as said, and the portal gives nothing.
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
  // Screen text never took it from the portal: a refusal does not stop it.
  EXPECT_EQ(ScreenCaptureSight::hasPermission(), !GnomeSession::display().empty());
  EXPECT_EQ(shotsLeft(), std::vector<fs::path>{});
  forgetPermission();
}

// A person who takes longer to answer than any wait still gets what they allowed: the
// request is kept while the dialog is up, the shot comes and is read and deleted, and the
// permission is stored (a request given up left a dialog whose Allow stored nothing).
TEST_F(ScreenshotPortalTest, TheDialogAnsweredLateStillGivesTheShot) {
  if (!ready()) return;
  forgetPermission();
  std::optional<GrayImage> shot;
  std::string error;
  std::thread shooter([&] {
    ScreenshotPortal own;
    shot = own.capture(std::nullopt, std::chrono::seconds(2));
    error = own.error();
  });
  ASSERT_TRUE(QTest::qWaitFor([] { return test::focusShellButton("Allow"); }, 60000))
      << "the permission dialog never showed";
  QTest::qWait(4000);  // longer than the wait the shot was asked with
  const bool answered = test::answerShellDialog("Allow", 10000);
  shooter.join();
  ASSERT_TRUE(answered) << "the dialog was gone when the person answered";
  EXPECT_TRUE(shot) << error;
  EXPECT_EQ(ScreenshotPortal().permission(), ScreenshotPortal::Permission::granted);
  EXPECT_EQ(shotsLeft(), std::vector<fs::path>{});
  forgetPermission();
}

// A request nobody answers within the bound ends, no read waits on it or asks during the
// pause after it, and the next read after the pause asks again.
TEST_F(ScreenshotPortalTest, AnUnansweredRequestEndsAndIsAskedAgain) {
  if (!ready()) return;
  forgetPermission();
  PermissionAsking asking(PermissionAsking::Bounds{std::chrono::seconds(20),
                                                   std::chrono::seconds(2), std::chrono::seconds(2),
                                                   std::chrono::minutes(30)});
  std::optional<GrayImage> shot;
  std::atomic<bool> done{false};
  std::thread shooter([&] {
    shot = ScreenshotPortal().shot(kWait, asking);
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([] { return test::focusShellButton("Allow"); }, 60000))
      << "the permission dialog never showed";
  EXPECT_EQ(asking.state(), PermissionAsking::State::asking);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000)) << "the request never ended";
  shooter.join();
  EXPECT_FALSE(shot);
  EXPECT_EQ(asking.state(), PermissionAsking::State::askAgain);
  // Within the pause no read asks.
  EXPECT_FALSE(ScreenshotPortal().shot(kWait, asking));

  QTest::qWait(2500);
  std::atomic<bool> againDone{false};
  std::thread again([&] {
    shot = ScreenshotPortal().shot(kWait, asking);
    againDone = true;
  });
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return asking.state() == PermissionAsking::State::asking || againDone; }, 10000))
      << "the next read after the pause did not ask again";
  again.join();
  // GNOME 43 leaves a dialog up after its request ended: a person closes each, so the next
  // test finds the desktop's keyboard where its windows are.
  for (int open = 0; open < 4 && test::answerShellDialog("Deny", 3000); ++open) QTest::qWait(500);
  forgetPermission();
}

// Starts the portal and its GNOME back-end, as an earlier call of any application would.
void startPortal() {
  std::string error;
  const BusPtr bus = PortalRequest::openBus({}, error);
  ASSERT_TRUE(bus) << error;
  VariantPtr version(g_dbus_connection_call_sync(
      bus.get(), PortalRequest::destination, PortalRequest::objectPath,
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.portal.Screenshot", "version"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr));
  ASSERT_TRUE(version) << "the portal did not start";
}

// The shell stalls for 30 s at the first screenshot request, as a loaded desktop does:
// stopped before the portal takes the request, and once it took it (the dialog the shell
// shows afterwards then does nothing on GNOME 43: its Allow stores nothing and the request
// waits on). Health never asks the person to answer a dialog that is not on screen, and says
// the desktop stopped answering. Once the shell answers again, the person allows whatever
// dialog shows, and reads (one every 2 s) bring the screen back within a bound: a request
// the stall touched is closed `afterStall` after the shell came back, and the next read asks
// with a fresh dialog. No shot the portal writes stays on disk.
TEST_F(ScreenshotPortalTest, AStallAtTheFirstRequestIsAskedAgainWithAFreshDialog) {
  if (!ready()) return;
  startPortal();
  for (const bool takenFirst : {false, true}) {
    SCOPED_TRACE(takenFirst ? "the portal took the request first" : "stalled before the request");
    // Dialogs of ended requests GNOME 43 left up (their Allow stores nothing) are closed.
    for (int open = 0; open < 4 && test::answerShellDialog("Deny", 3000); ++open) QTest::qWait(500);
    forgetPermission();
    // The dialog of a stalled desktop is given 10 s once the shell answers again, not a
    // person's half minute: the operator here allows each dialog within a second or two, and
    // the rest of that bound was waited out in every run.
    PermissionAsking::Bounds bounds;
    bounds.afterStall = std::chrono::seconds(10);
    PermissionAsking asking(bounds);
    std::optional<GrayImage> shot;
    std::atomic<bool> done{false}, stop{false};
    const auto startReads = [&] {
      return std::thread([&] {
        while (!stop) {
          auto image = ScreenshotPortal().shot(kWait, asking);
          if (image) {
            shot = std::move(image);
            break;
          }
          std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        done = true;
      });
    };
    std::thread reader;
    {
      if (takenFirst) {
        reader = startReads();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return asking.state() == PermissionAsking::State::asking; }, 30000));
      }
      StoppedShell stopped(shellPid());
      ASSERT_TRUE(stopped.ok()) << "the shell's pid was not found";
      QElapsedTimer stall;
      stall.start();
      if (!takenFirst) reader = startReads();
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return asking.state() == PermissionAsking::State::stalledAsking; }, 15000))
          << "the shell's stall was not seen";
      QTest::qWait(std::max<qint64>(0, 30000 - stall.elapsed()));
      EXPECT_FALSE(shot);
    }
    // The person allows each dialog the desktop shows, as it comes.
    QElapsedTimer since;
    since.start();
    int allowed = 0;
    const auto bound = std::chrono::milliseconds(asking.bounds().afterStall).count() + 60000;
    while (!done && since.elapsed() < bound) {
      if (test::answerShellDialog("Allow", 2000)) {
        ++allowed;
        std::printf("after the stall: a dialog allowed %lld ms after the shell went on\n",
                    static_cast<long long>(since.elapsed()));
      }
    }
    std::printf(
        "after the stall (%s): shot %s %lld ms after the shell went on; %d dialog(s) "
        "allowed\n",
        takenFirst ? "taken first" : "stalled first", done && shot ? "came" : "did not come",
        static_cast<long long>(since.elapsed()), allowed);
    EXPECT_TRUE(done && shot) << "screen text did not come back within " << bound << " ms";
    stop = true;
    if (!done) PortalRequest::abandonWaits();
    reader.join();
    EXPECT_TRUE(QTest::qWaitFor([] { return shotsLeft().empty(); }, 10000))
        << shotsLeft().front() << " stays on disk";
    if (!done) break;  // every wait is abandoned now
  }
  for (int open = 0; open < 4 && test::answerShellDialog("Deny", 3000); ++open) QTest::qWait(500);
  forgetPermission();
}

// Health while the shell stops answering with a screenshot request out (another
// application's): Lumo's screen text asks for none, so health says nothing of a dialog.
TEST_F(ScreenshotPortalTest, HealthNeverSpeaksOfAScreenshotDialogWhileTheShellStalls) {
  if (!ready()) return;
  startPortal();
  for (int open = 0; open < 4 && test::answerShellDialog("Deny", 3000); ++open) QTest::qWait(500);
  forgetPermission();
  PermissionAsking& asking = ScreenshotPortal::asking();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    ScreenshotPortal().shot(kWait);
    done = true;
  });
  {
    StoppedShell stopped(shellPid());
    ASSERT_TRUE(stopped.ok()) << "the shell's pid was not found";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return asking.state() != PermissionAsking::State::idle; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return asking.state() == PermissionAsking::State::stalledAsking; }, 15000));
    const std::string stalled = healthDetail();
    EXPECT_THAT(stalled, ::testing::Not(::testing::HasSubstr("screenshot")));
    EXPECT_THAT(stalled, ::testing::Not(::testing::HasSubstr("your answer")));
  }
  PortalRequest::abandonWaits();
  reader.join();
  for (int open = 0; open < 4 && test::answerShellDialog("Deny", 3000); ++open) QTest::qWait(500);
  forgetPermission();
}

}  // namespace
}  // namespace lumo
