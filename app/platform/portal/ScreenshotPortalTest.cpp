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
  EXPECT_THAT(healthDetail(),
              ::testing::HasSubstr("Lumo shows the desktop's dialog again at a later screen read"));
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
  EXPECT_THAT(healthDetail(), ::testing::HasSubstr("screen text through the Screenshot portal"));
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

// The window's own text over accessibility comes first, exactly and without a shot (none is
// allowed here, and no dialog shows); a window that exposes no text is read off the screen.
TEST_F(ScreenshotPortalTest, ScreenTextPrefersAccessibilityThenReadsTheScreen) {
  if (!ready()) return;
  forgetPermission();
  ScreenCaptureSight sight;
  {
    test::Probe gtk({"--title", "Harbor notes", "--view", "Remittance — Lisboa 2291"},
                    LUMO_GTK_PROBE);
    ASSERT_TRUE(gtk.ok());
    std::optional<WindowRead> read;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          read = sight.readWindowText(gtk.pid(), 1500);
          return read.has_value();
        },
        60000));
    EXPECT_TRUE(text::contains(read->text, "Remittance — Lisboa 2291")) << read->text;
    EXPECT_FALSE(test::focusShellButton("Allow")) << "a shot was asked for";
    EXPECT_EQ(ScreenshotPortal().permission(), ScreenshotPortal::Permission::notYet);
  }

  std::thread allow([] { test::answerShellDialog("Allow"); });
  const bool granted = ScreenCaptureSight::requestPermission();
  allow.join();
  ASSERT_TRUE(granted);
  // No text inside: only its title, which the toolkit paints in the window's header. A
  // native window is not told where it is, and the portal shoots the whole screen: nothing
  // is read of it.
  {
    test::Probe native({"--title", "Native harbor ledger"}, LUMO_GTK_PROBE);
    ASSERT_TRUE(native.ok());
    QTest::qWait(2000);
    EXPECT_EQ(sight.readWindowText(native.pid(), 4000), std::nullopt);
  }
  // Closed before the X clients come: a native window's place is unknown, so one lying over
  // the window read cannot be painted out (Lumo reads the window in front, which none covers).
  if (test::GnomeSession::display().empty()) {
    EXPECT_EQ(shotsLeft(), std::vector<fs::path>{});
    return;
  }
  // An X client's place is known: its pixels alone are read, never a canary in another
  // window on the screen beside it, and only while it is in front.
  setenv("GDK_BACKEND", "x11", 1);
  test::Probe vault({"--title", "Vault", "--view", "Bank PIN 4471"}, LUMO_GTK_PROBE);
  test::Probe bare({"--title", "Quarterly harbor ledger"}, LUMO_GTK_PROBE);
  setenv("GDK_BACKEND", "wayland", 1);
  ASSERT_TRUE(vault.ok() && bare.ok());
  std::optional<WindowRead> read;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        read = sight.readWindowText(bare.pid(), 4000);
        return read && text::contains(read->text, "Quarterly harbor ledger");
      },
      60000))
      << (read ? read->text : "(nothing read)");
  for (const char* canary : {"4471", "Native", "Vault"})
    EXPECT_FALSE(read && text::contains(read->text, canary)) << canary << " in: " << read->text;

  // A native window comes over the whole screen and takes the front: the X client behind
  // it is not read, as nothing tells where the native window lies over it.
  {
    std::string rows;
    for (int row = 0; row < 70; ++row) {
      for (int word = 0; word < 24; ++word) rows += "mooring5813 ";
      rows += "\n";
    }
    test::Probe cover({"--title", "Cover", "--view", QString::fromStdString(rows), "--maximized"},
                      LUMO_GTK_PROBE);
    ASSERT_TRUE(cover.ok());
    QTest::qWait(3000);
    int reads = 0, readsWithCanary = 0;
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < 15000) {
      const auto behind = sight.readWindowText(bare.pid(), 4000);
      reads += behind.has_value();
      if (behind && text::contains(behind->text, "5813")) {
        ++readsWithCanary;
        ADD_FAILURE() << "the window over the one read is in: " << behind->text;
      }
      QTest::qWait(500);
    }
    std::printf("reads of the X client behind a native window: %d, with its canary: %d\n", reads,
                readsWithCanary);
  }
  // Back in front once the native window is gone: read again.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        read = sight.readWindowText(bare.pid(), 4000);
        return read && text::contains(read->text, "Quarterly harbor ledger");
      },
      60000))
      << (read ? read->text : "(nothing read)");
  EXPECT_EQ(shotsLeft(), std::vector<fs::path>{});
}

// Where the process's viewable client window lies on the XWayland display, as any X client
// sees it (the client area: a frame the desktop draws around it is not in it).
std::optional<ScreenBox> xWindowOf(int pid) {
  xcb_connection_t* c = xcb_connect(GnomeSession::display().c_str(), nullptr);
  const auto cleanup = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>(
      c, [](xcb_connection_t* x) { xcb_disconnect(x); });
  if (xcb_connection_has_error(c)) return std::nullopt;
  const auto atom = [&](const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t out = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return out;
  };
  const auto words = [&](xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    auto* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      out.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
  };
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  for (const auto w : words(root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
    if (words(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL) !=
        std::vector<std::uint32_t>{std::uint32_t(pid)})
      continue;
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    auto* origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    std::optional<ScreenBox> box;
    if (geometry && origin)
      box = ScreenBox{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    std::free(geometry);
    std::free(origin);
    if (box) return box;
  }
  return std::nullopt;
}

// The X client in front is read alone off the whole screen: a window beside it, another
// application's window kept over it (a password manager's), a notice of Lumo's over it and
// a banner of the shell's are all in the shot where it lies, and none of their words reach
// its text.
TEST_F(ScreenshotPortalTest, ReadsOnlyTheWindowsOwnPixels) {
  if (!ready()) return;
  if (GnomeSession::display().empty()) {
    ADD_FAILURE() << "the GNOME test desktop started no XWayland";
    return;
  }
  ASSERT_TRUE(test::allowScreenshots());
  // X clients, each its own application, placed where the test says: the front window at
  // the left, one beside it, and over the front window's right half the vault (kept above,
  // lower) and Lumo's notice (upper; Lumo's panels on GNOME are XWayland windows kept above).
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  test::Probe beside({"--title", "Beside", "--class", "Beside", "--painted", "Canary beside"});
  test::Probe notice(
      {"--title", "Lumo", "--class", "Lumo", "--painted", "You owe here", "--above"});
  test::Probe vault(
      {"--title", "Vault", "--class", "KeePassXC", "--painted", "Bank PIN 4471", "--above"});
  test::Probe front({"--title", "Front ledger", "--class", "Ledger", "--painted",
                     "Harbor remittance", "--painted", "Lisboa invoice", "--painted",
                     "Porto invoice"});
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(beside.ok() && notice.ok() && vault.ok() && front.ok());
  struct Place {
    const test::Probe* window;
    ScreenBox box;
  };
  // The painted lines keep each window at least 662 pixels wide and 112 high.
  const std::vector<Place> places = {{&front, {40, 72, 880, 700}},
                                     {&beside, {938, 100, 662, 300}},
                                     {&notice, {440, 200, 662, 112}},
                                     {&vault, {440, 480, 662, 200}}};
  // Asked again until each is there: the desktop may place a window just mapped after the
  // first ask.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        bool placed = true;
        for (const auto& p : places) {
          const auto at = xWindowOf(p.window->pid());
          if (at == p.box) continue;
          placed = false;
          const QString id = QString::number(p.window->window());
          test::Probe::xdotool({"windowsize", id, QString::number(p.box.width),
                                QString::number(p.box.height), "windowmove", id,
                                QString::number(p.box.x), QString::number(p.box.y)});
        }
        return placed;
      },
      30000))
      << "the windows were not placed";
  ASSERT_TRUE(test::bringToFront(*keyboard, front.pid())) << "the front window never came first";
  const std::optional<ScreenBox> frontBox = places[0].box;
  auto own = std::make_shared<OwnSurfaces>();
  own->set({places[2].box}, false);
  // The shell shows banners at the top centre, over the front window's top.
  std::string error;
  ASSERT_TRUE(test::notifyOnDesktop("Mooring alert", "Berth 5190 cleared", &error)) << error;

  // Each canary is on the screen where the front window lies: a read of the shot's
  // rectangle there finds them.
  std::string seen;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto shot = ScreenshotPortal().shot(kWait);
        if (!shot) return false;
        const auto area = ReadArea::cut(*shot, {0, 0, shot->width, shot->height}, frontBox, {});
        seen =
            area ? TesseractReader::text(X11WindowCapture::forRecognition(*area), 4000).value_or("")
                 : "";
        return text::contains(seen, "4471") && text::contains(seen, "owe here") &&
               text::contains(seen, "5190");
      },
      60000))
      << seen;

  ScreenCaptureSight sight(own);
  const std::vector<const char*> canaries = {"4471",   "Bank",   "Vault", "owe",
                                             "Canary", "beside", "5190",  "Mooring"};
  int reads = 0, readsWithCanary = 0;
  std::optional<WindowRead> read;
  QElapsedTimer spent;
  spent.start();
  while (reads < 4 && spent.elapsed() < 90000) {
    read = sight.readWindowText(front.pid(), 4000);
    if (!read || !text::contains(read->text, "Harbor remittance")) {
      QTest::qWait(500);
      continue;
    }
    ++reads;
    EXPECT_TRUE(text::contains(read->text, "Lisboa invoice")) << read->text;
    bool carried = false;
    for (const char* canary : canaries) {
      const bool in = text::contains(read->text, canary);
      carried = carried || in;
      EXPECT_FALSE(in) << canary << " in: " << read->text;
    }
    readsWithCanary += carried;
  }
  EXPECT_EQ(reads, 4) << "the front window was read " << reads
                      << " times; last: " << (read ? read->text : "(nothing read)");
  std::printf("GNOME, X client read: %d reads, %d with a canary of another window\n", reads,
              readsWithCanary);

  // A Lumo surface with no known place keeps every read off the screen while it shows.
  own->set({}, true);
  EXPECT_EQ(sight.readWindowText(front.pid(), 4000), std::nullopt);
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
    PermissionAsking asking;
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

// Health while the shell stops answering with the request out: it says so, and never asks
// for an answer to a dialog.
TEST_F(ScreenshotPortalTest, HealthSaysTheDesktopStoppedAnswering) {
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
    EXPECT_THAT(healthDetail(), ::testing::Not(::testing::HasSubstr("your answer")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return asking.state() == PermissionAsking::State::stalledAsking; }, 15000));
    const std::string stalled = healthDetail();
    EXPECT_THAT(stalled, ::testing::HasSubstr("screen text waits: the desktop stopped answering"));
    EXPECT_THAT(stalled, ::testing::Not(::testing::HasSubstr("your answer")));
  }
  PortalRequest::abandonWaits();
  reader.join();
  for (int open = 0; open < 4 && test::answerShellDialog("Deny", 3000); ++open) QTest::qWait(500);
  forgetPermission();
}

}  // namespace
}  // namespace lumo
