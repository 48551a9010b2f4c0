// Screen text on the GNOME test desktop: an X client is read from the buffer XWayland keeps of
// its own window, a native window through accessibility only. No screenshot is asked for, so
// no dialog shows and no image file is ever written; whatever the shell draws over the front
// window (a native window over it, the overview, a banner) is never in a read.
#include "app/platform/portal/test/GnomeSession.hpp"
#include "app/platform/portal/test/StoppedShell.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/reach/DesktopProbe.hpp"
#include "app/platform/sight/ScreenCaptureSight.hpp"
#include "app/testing/Probe.hpp"
#include "kit/base/Text.hpp"
#include "kit/shell/DesktopReach.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::GnomeSession;
using test::Probe;

constexpr int kWait = 60000;         // generous: toolkits start slowly on a loaded machine
constexpr unsigned kSuper = 0xffeb;  // Super_L
constexpr unsigned kEscape = 0xff1b;

// Every image file under the desktop's home folder, at any depth.
std::vector<fs::path> imagesInHome() {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::recursive_directory_iterator
           it(GnomeSession::home(), fs::directory_options::skip_permission_denied, error),
       end;
       it != end; it.increment(error)) {
    if (error) break;
    const auto extension = text::toLower(it->path().extension().string());
    if (extension == ".png" || extension == ".jpg" || extension == ".jpeg") found.push_back(*it);
  }
  return found;
}

// What health says of the desktop now (no tray on the test desktop).
std::string health() {
  const auto item = DesktopReach::healthItem(DesktopProbe::read(true, false));
  return item ? item->detail : "(no desktop item)";
}

// The shell's overview, opened or closed as Super does.
bool setOverview(bool open) {
  return test::callOnDesktop(
      "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive", g_variant_new_boolean(open)));
}

class GnomeScreenTextTest : public test::GnomeTest {
 protected:
  void SetUp() override {
    GnomeTest::SetUp();
    if (!ready()) return;
    if (GnomeSession::display().empty()) GTEST_SKIP() << "the desktop started no XWayland";
    imagesBefore_ = imagesInHome();
  }
  void TearDown() override {
    setOverview(false);
    // No image of the screen appears anywhere in the person's home folder.
    if (ready()) EXPECT_EQ(imagesInHome(), imagesBefore_) << "an image file was written";
  }

  // An X client (Qt on XWayland) painting `lines` under `title`: its words are pixels only.
  static std::unique_ptr<Probe> xClient(const std::string& title,
                                        const std::vector<std::string>& lines,
                                        const QStringList& more = {}) {
    QStringList arguments{"--title", QString::fromStdString(title)};
    for (const auto& line : lines) arguments << "--painted" << QString::fromStdString(line);
    arguments << more;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    auto probe = std::make_unique<Probe>(arguments);
    unsetenv("QT_QPA_PLATFORM");
    return probe;
  }

  // Reads the X client until its own words are in, then checks each read of `reads` more
  // has them and none of `canaries`.
  static void readsAlone(ScreenCaptureSight& sight, const Probe& window,
                         const std::vector<std::string>& own,
                         const std::vector<std::string>& canaries, int reads = 2) {
    std::optional<WindowRead> read;
    const auto hasOwn = [&] {
      if (!read) return false;
      for (const auto& word : own)
        if (!text::contains(read->text, word)) return false;
      return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          read = sight.readWindowText(window.pid(), 4000);
          return hasOwn();
        },
        kWait))
        << (read ? read->text : "(nothing read)");
    for (int i = 0; i < reads; ++i) {
      if (i > 0) read = sight.readWindowText(window.pid(), 4000);
      ASSERT_TRUE(read) << "read " << i;
      EXPECT_TRUE(hasOwn()) << read->text;
      for (const auto& canary : canaries)
        EXPECT_FALSE(text::contains(read->text, canary)) << canary << " in: " << read->text;
    }
  }

  std::vector<fs::path> imagesBefore_;
};

// What a person has over the window in front is never in its read: a sealed native window
// over it, an X window of another application kept above it, the overview held open across
// reads, a banner of the shell's, the date and notification panel held open with another
// application's notification in it. The front window's own words are.
TEST_F(GnomeScreenTextTest, AnXClientIsReadFromItsOwnPixelsWhateverLiesOverIt) {
  if (!ready()) return;
  ScreenCaptureSight sight;
  EXPECT_TRUE(ScreenCaptureSight::hasPermission()) << "XWayland asks nobody";
  const auto front = xClient("Front ledger", {"Harbor remittance", "Lisboa invoice"},
                             {"--class", "Ledger", "--maximized"});
  ASSERT_TRUE(front->ok());
  const std::vector<std::string> own = {"Harbor remittance", "Lisboa invoice"};
  readsAlone(sight, *front, own, {});

  // A sealed application's native window, maximized over the front one and left there: its
  // canary is on the screen, in the overview's thumbnails and wherever the shell draws it.
  Probe vault({"--title", "Vault", "--view",
               "Bank PIN 4471\nSECRETCANARY hunter2\nSECRETCANARY hunter2", "--maximized"},
              LUMO_GTK_PROBE);
  ASSERT_TRUE(vault.ok());
  const std::vector<std::string> sealed = {"4471", "SECRETCANARY", "hunter2", "Vault"};
  struct Cover {
    const char* name;
    std::function<std::unique_ptr<Probe>()> start;  // another window over the front one
    std::function<bool()> show;                     // what the shell shows over it
    std::vector<std::string> canaries;
    std::function<bool()> shown = {};  // still shown once the reads are done
    std::function<void()> hide = {};
  };
  // The date and notification panel, opened with Super+V as a person opens it, holding
  // another application's notification; its Clear button shows while it is open.
  const auto openMessageTray = [this] {
    if (!test::notifyOnDesktop("Harbour gate", "Gate code 6620 SECRETCANARY")) return false;
    QTest::qWait(500);
    const bool pressed =
        keyboard->key(kSuper, true) && keyboard->tap(0x76) && keyboard->key(kSuper, false);
    // Open, with the notification on screen in it.
    return pressed &&
           QTest::qWaitFor(
               [] { return test::shellShowsButton("Clear") && test::shellShows("Gate code 6620"); },
               10000);
  };
  const std::vector<Cover> covers = {
      {"a sealed native window over it", {}, {}, {}},
      {"another application's X window kept above",
       [] {
         return xClient("Keeper", {"Door code 5190", "SECRETCANARY keeper"},
                        {"--class", "KeePassXC", "--above"});
       },
       {},
       {"5190", "Keeper", "Door code"}},
      {"another application's window raised over it",
       [] {
         return xClient("Beside", {"Canary beside"}, {"--class", "Beside"});
       },
       {},
       {"Canary", "beside"}},
      {"a notice of Lumo's kept above",
       [] {
         return xClient("Lumo", {"You owe here"}, {"--class", "Lumo", "--above"});
       },
       {},
       {"owe here"}},
      {"the overview held open", {}, [] { return setOverview(true); }, {"Type to search"}},
      {"a banner of the shell's",
       {},
       [] { return test::notifyOnDesktop("Mooring alert", "Berth 7713 SECRETCANARY cleared"); },
       {"7713", "Mooring", "Berth"}},
      {"the date and notification panel held open",
       {},
       openMessageTray,
       {"6620", "Harbour", "Gate code"},
       [] { return test::shellShowsButton("Clear") && test::shellShows("Gate code 6620"); },
       [this] { keyboard->tap(kEscape); }},
  };
  for (const auto& cover : covers) {
    SCOPED_TRACE(cover.name);
    std::unique_ptr<Probe> window = cover.start ? cover.start() : nullptr;
    if (window) ASSERT_TRUE(window->ok());
    if (cover.show) ASSERT_TRUE(cover.show());
    QTest::qWait(1500);  // shown and painted over the front window
    auto canaries = sealed;
    canaries.insert(canaries.end(), cover.canaries.begin(), cover.canaries.end());
    readsAlone(sight, *front, own, canaries);
    if (cover.shown) EXPECT_TRUE(cover.shown()) << "it closed before the reads were done";
    if (cover.hide) cover.hide();
    setOverview(false);
  }
}

// A native window has no buffer of its own anyone else may read: its painted words are never
// read, and no dialog is put up for a screenshot; what it exposes over accessibility is read.
TEST_F(GnomeScreenTextTest, ANativeWindowIsReadThroughAccessibilityOnly) {
  if (!ready()) return;
  ScreenCaptureSight sight;
  {
    Probe exposed({"--title", "Harbor notes", "--view", "Remittance — Lisboa 2291"},
                  LUMO_GTK_PROBE);
    ASSERT_TRUE(exposed.ok());
    std::optional<WindowRead> read;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          read = sight.readWindowText(exposed.pid(), 1500);
          return read.has_value();
        },
        kWait));
    EXPECT_TRUE(text::contains(read->text, "Remittance — Lisboa 2291")) << read->text;
  }
  setenv("QT_QPA_PLATFORM", "wayland", 1);
  Probe painted({"--title", "Native ledger", "--painted", "Quarterly planning review"});
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(painted.ok());
  QTest::qWait(2000);
  for (int i = 0; i < 3; ++i) {
    const auto read = sight.readWindowText(painted.pid(), 4000);
    EXPECT_FALSE(read && text::contains(read->text, "Quarterly")) << read->text;
    EXPECT_FALSE(sight.windowRows(painted.pid(), std::nullopt, 40).has_value());
  }
  EXPECT_FALSE(test::focusShellButton("Allow")) << "a screenshot dialog showed";
  const auto item = DesktopReach::healthItem(DesktopProbe::read(true, false));
  ASSERT_TRUE(item);
  EXPECT_THAT(item->detail, ::testing::HasSubstr("screen text of X clients through XWayland"));
  EXPECT_THAT(item->detail,
              ::testing::HasSubstr("native windows' screen text is read through accessibility"));
  EXPECT_THAT(item->detail, ::testing::Not(::testing::HasSubstr("screenshot")));
}

// The shell stopped across reads (a loaded or hung desktop): nothing waits on it, no file
// comes of it later, and reads go on while it is stopped and after. A read that loses its
// window turns health's screen text to failing, and the next good read back to working.
TEST_F(GnomeScreenTextTest, AStoppedShellLeavesNoFileAndReadsGoOn) {
  if (!ready()) return;
  ScreenCaptureSight sight;
  const auto front = xClient("Tide tables", {"Harbor remittance", "Porto invoice"});
  ASSERT_TRUE(front->ok());
  const std::vector<std::string> own = {"Harbor remittance", "Porto invoice"};
  readsAlone(sight, *front, own, {}, 1);
  {
    test::StoppedShell stopped(test::shellPid());
    ASSERT_TRUE(stopped.ok()) << "the shell's pid was not found";
    QElapsedTimer spent;
    spent.start();
    int reads = 0, withOwn = 0;
    while (spent.elapsed() < 12000) {
      const auto read = sight.readWindowText(front->pid(), 4000);
      ++reads;
      withOwn += read && text::contains(read->text, "Harbor remittance");
    }
    std::printf("reads while the shell was stopped: %d, with the window's words: %d in %lld ms\n",
                reads, withOwn, static_cast<long long>(spent.elapsed()));
    EXPECT_GE(withOwn, 1) << "no read came while the shell was stopped";
  }
  readsAlone(sight, *front, own, {}, 1);
  EXPECT_THAT(health(), ::testing::HasSubstr("screen text of X clients through XWayland;"));

  // The window hidden and shown again and again (an application hiding to its tray and
  // coming back) while it is read: a read that found it showing and then had it gone got no
  // pixels. Health says screen text is failing until a read gets the window's pixels again.
  {
    QProcess blinking;
    blinking.start("sh", {"-c", QString("while :; do xdotool windowunmap %1; sleep 0.03; "
                                        "xdotool windowmap %1; sleep 0.03; done")
                                    .arg(front->window())});
    ASSERT_TRUE(blinking.waitForStarted());
    QElapsedTimer spent;
    spent.start();
    int reads = 0;
    while (ScreenCaptureSight::captures().state(CaptureRecord::Clock::now()) !=
               CaptureRecord::State::failing &&
           spent.elapsed() < kWait) {
      (void)sight.readWindowText(front->pid(), 4000);
      ++reads;
    }
    blinking.kill();
    blinking.waitForFinished();
    std::printf(
        "reads of a window hidden and shown as it was read, to the first without its "
        "pixels: %d in %lld ms\n",
        reads, static_cast<long long>(spent.elapsed()));
    ASSERT_EQ(ScreenCaptureSight::captures().state(CaptureRecord::Clock::now()),
              CaptureRecord::State::failing)
        << "no read lost the window in " << reads << " reads";
  }
  const std::string failing = health();
  EXPECT_THAT(failing, ::testing::HasSubstr("screen text of X clients through XWayland is "
                                            "failing: its last read got no pixels"))
      << failing;
  EXPECT_THAT(failing, ::testing::Not(::testing::HasSubstr("screen text of X clients through "
                                                           "XWayland;")))
      << failing;
  // Shown again, should the loop have stopped with it hidden.
  QProcess::execute("xdotool", {"windowmap", QString::number(front->window())});
  readsAlone(sight, *front, own, {}, 1);
  EXPECT_THAT(health(), ::testing::HasSubstr("screen text of X clients through XWayland;"));
  // A stalled shell that wakes writes whatever it was asked for: nothing was.
  QTest::qWait(5000);
}

}  // namespace
}  // namespace lumo
