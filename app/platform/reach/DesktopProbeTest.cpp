// What the desktop offers Lumo, read from the real test desktops; and the real executable
// on sway, which has no tray host: it stays up and answers `lumo --summon`.
#include "app/platform/reach/DesktopProbe.hpp"

// glib's header before Qt's: Qt's `signals` macro would break a glib field of that name.
#include <gio/gio.h>

#include <signal.h>

#include <gtest/gtest.h>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "app/onboarding/CeremonyPanel.hpp"
#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/wayland/ScreenCopy.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/platform/wayland/VirtualKeyboard.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/PanelGrays.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/ScopedEnv.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/shell/AutostartEntry.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomBinding =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kCustomFolder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

const char* swayDisplay() { return std::getenv("LUMO_TEST_WAYLAND_DISPLAY"); }

// The whole output as screen copy reads it; a rectangle larger than any output is clipped.
std::optional<ScreenFrame> wholeOutput() {
  ScreenCopy copy(swayDisplay());
  if (!copy.isAvailable()) return std::nullopt;
  return copy.capture({0, 0, 1 << 14, 1 << 14});
}

// A screen copy in gray, with the luma every capture uses.
GrayImage grayOf(const ScreenFrame& frame) {
  GrayImage gray;
  gray.width = frame.width;
  gray.height = frame.height;
  gray.pixels.resize(std::size_t(frame.width) * frame.height);
  // wl_shm's ARGB8888 and XRGB8888 (0, 1) lie as B, G, R bytes; the others named here as R, G, B.
  const bool bgr = frame.format <= 1;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const std::uint8_t* p =
          frame.bytes.data() + std::size_t(y) * frame.stride + std::size_t(x) * 4;
      const int r = bgr ? p[2] : p[0], g = p[1], b = bgr ? p[0] : p[2];
      gray.pixels[std::size_t(y) * frame.width + x] =
          static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
    }
  return gray;
}

// The ids of the windows sway manages for the process.
std::set<std::int64_t> swayWindowsOf(qint64 pid) {
  std::set<std::int64_t> ids;
  for (const auto& window :
       SwayIpc::windowsOf(test::WaylandSession::swaySocket(), static_cast<int>(pid))) {
    ids.insert(window.id);
  }
  return ids;
}

// The environment a sway session gives its programs; no X11 display.
std::map<QString, QString> swaySession() {
  return {{"WAYLAND_DISPLAY", swayDisplay()},
          {"XDG_SESSION_TYPE", "wayland"},
          {"XDG_CURRENT_DESKTOP", "sway"},
          {"SWAYSOCK", std::getenv("LUMO_TEST_SWAYSOCK")}};
}

// A session bus of its own where the desktop portal and the permission store take every
// call and never answer: both names are owned by a connection whose objects are served
// on a main context nobody turns.
class SilentPortal {
 public:
  SilentPortal() {
    std::ofstream(dir_.path() / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << dir_.path().string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    daemon_.start("dbus-daemon",
                  {"--config-file", QString::fromStdString((dir_.path() / "bus.conf").string()),
                   "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(30000) || !daemon_.waitForReadyRead(30000)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed().toStdString();
    g_main_context_push_thread_default(silent_);
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ready_ = bus_ &&
             serve("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                   "<interface name='org.freedesktop.portal.RemoteDesktop'>"
                   "<property name='AvailableDeviceTypes' type='u' access='read'/></interface>") &&
             serve("org.freedesktop.impl.portal.PermissionStore",
                   "/org/freedesktop/impl/portal/PermissionStore",
                   "<interface name='org.freedesktop.impl.portal.PermissionStore'>"
                   "<method name='Lookup'><arg type='s' direction='in'/>"
                   "<arg type='s' direction='in'/><arg type='a{sas}' direction='out'/>"
                   "<arg type='v' direction='out'/></method></interface>");
    g_main_context_pop_thread_default(silent_);
  }
  ~SilentPortal() {
    if (bus_) {
      for (const guint id : registrations_) g_dbus_connection_unregister_object(bus_, id);
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    for (auto* info : infos_) g_dbus_node_info_unref(info);
    g_main_context_unref(silent_);
    daemon_.kill();
    daemon_.waitForFinished(10000);
  }
  SilentPortal(const SilentPortal&) = delete;
  SilentPortal& operator=(const SilentPortal&) = delete;

  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }

 private:
  bool serve(const char* name, const char* path, const std::string& interface) {
    auto* info = g_dbus_node_info_new_for_xml(("<node>" + interface + "</node>").c_str(), nullptr);
    if (!info) return false;
    infos_.push_back(info);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation*, gpointer) {},
        nullptr,
        nullptr,
        {}};
    const guint id = g_dbus_connection_register_object(bus_, path, info->interfaces[0], &vtable,
                                                       nullptr, nullptr, nullptr);
    if (!id) return false;
    registrations_.push_back(id);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!owned) return false;
    guint32 result = 0;
    g_variant_get(owned, "(u)", &result);
    g_variant_unref(owned);
    return result == 1;  // the primary owner
  }

  test::TempDir dir_;
  QProcess daemon_;
  std::string address_;
  GMainContext* silent_ = g_main_context_new();
  GDBusConnection* bus_ = nullptr;
  std::vector<GDBusNodeInfo*> infos_;
  std::vector<guint> registrations_;
  bool ready_ = false;
};

// GNOME's portals are asked on a worker: while they do not answer, the main thread keeps
// turning, and the facts come back once the waits end (no key path known yet). A read whose
// receiver is gone by then hands nothing back.
TEST(DesktopProbe, APortalThatNeverAnswersLeavesTheMainThreadTurning) {
  SilentPortal portal;
  ASSERT_TRUE(portal.ready());
  const test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", portal.address());
  test::qtApp();
  const test::ScopedEnv type("XDG_SESSION_TYPE", "wayland");
  const test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  const test::ScopedEnv display("WAYLAND_DISPLAY", "lumo-test-none");

  int turns = 0;
  std::optional<DesktopFacts> facts;
  QTimer ticker;
  ticker.setInterval(20);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!facts) ++turns;
  });
  ticker.start();
  QObject receiver;
  auto gone = std::make_unique<QObject>();
  bool handedToTheGone = false;
  DesktopProbe::readInBackground(true, &receiver, [&](const DesktopFacts& f) { facts = f; });
  DesktopProbe::readInBackground(true, gone.get(),
                                 [&](const DesktopFacts&) { handedToTheGone = true; });
  gone.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return facts.has_value(); }, 120000));
  EXPECT_GT(turns, 10) << "the main thread stood still while the portal was asked";
  EXPECT_EQ(facts->desktop, DesktopFacts::Desktop::gnome);
  EXPECT_TRUE(facts->keysPending);
  // Screen text asks no portal: whether it is live is the X display's to say, never the
  // silent portal's.
  EXPECT_NE(facts->capture, std::optional<std::string>("the Screenshot portal"));
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(120000));
  QTest::qWait(200);
  EXPECT_FALSE(handedToTheGone);
}

TEST(DesktopProbe, SwayOffersTheWlrootsBackEnds) {
  test::qtApp();
  if (!swayDisplay()) GTEST_SKIP() << "needs the test session's sway (make test)";
  std::vector<std::unique_ptr<test::ScopedEnv>> sway;
  for (const auto& [name, value] : swaySession()) {
    sway.push_back(std::make_unique<test::ScopedEnv>(name.toStdString(), value.toStdString()));
  }
  const auto globals = DesktopProbe::waylandGlobals();
  EXPECT_NE(std::find(globals.begin(), globals.end(), "wl_compositor"), globals.end());

  const DesktopFacts facts = DesktopProbe::read(true);
  EXPECT_EQ(facts.desktop, DesktopFacts::Desktop::wlroots);
  EXPECT_EQ(facts.keys, std::optional<std::string>("virtual keyboard"));
  // Sway 1.7's screencopy holds layer surfaces its IPC cannot list: no window's own pixels,
  // so screen text is accessibility text there.
  EXPECT_EQ(facts.capture, std::nullopt);
  EXPECT_EQ(facts.captureState, DesktopFacts::Capture::none);
  EXPECT_FALSE(facts.customShortcutSettings);
}

// The minute's read on sway: the first opens a connection on a worker; it is kept, and every
// later read answers from the event loop with no worker (one a minute woke the process four
// more times), saying what a fresh read says.
TEST(DesktopProbe, OnSwayTheMinutesReadFollowsTheGlobalsWithoutAWorker) {
  test::qtApp();
  if (!swayDisplay()) GTEST_SKIP() << "needs the test session's sway (make test)";
  std::vector<std::unique_ptr<test::ScopedEnv>> sway;
  for (const auto& [name, value] : swaySession()) {
    sway.push_back(std::make_unique<test::ScopedEnv>(name.toStdString(), value.toStdString()));
  }
  QThreadPool& pool = *QThreadPool::globalInstance();
  ASSERT_TRUE(pool.waitForDone(30000));
  const DesktopFacts fresh = DesktopProbe::read(true, false);
  QObject receiver;
  for (int read = 0; read < 3; ++read) {
    std::optional<DesktopFacts> facts;
    DesktopProbe::readInBackground(true, &receiver, [&](const DesktopFacts& f) { facts = f; });
    if (read > 0) EXPECT_EQ(pool.activeThreadCount(), 0) << "read " << read << " took a worker";
    ASSERT_TRUE(QTest::qWaitFor([&] { return facts.has_value(); }, 30000)) << read;
    EXPECT_EQ(facts->desktop, fresh.desktop) << read;
    EXPECT_EQ(facts->keys, fresh.keys) << read;
    EXPECT_EQ(facts->keys, std::optional<std::string>("virtual keyboard")) << read;
    EXPECT_EQ(facts->capture, fresh.capture) << read;
    ASSERT_TRUE(pool.waitForDone(30000));
  }
}

// GNOME's keybinding settings: the summon shortcut goes beside the operator's own, and
// adding it again changes the one Lumo added instead of adding another.
TEST(DesktopProbe, TheGnomeShortcutJoinsTheOperatorsOwnOnce) {
  const test::ScopedEnv memory("GSETTINGS_BACKEND", "memory");
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, kMediaKeys, TRUE) : nullptr;
  if (!schema) GTEST_SKIP() << "GNOME's keybinding settings are not installed";
  g_settings_schema_unref(schema);

  const std::string own = std::string(kCustomFolder) + "custom0/";
  GSettings* theirs = g_settings_new_with_path(kCustomBinding, own.c_str());
  g_settings_set_string(theirs, "name", "Terminal");
  g_settings_set_string(theirs, "command", "gnome-terminal");
  g_settings_set_string(theirs, "binding", "<Super>t");
  g_object_unref(theirs);
  GSettings* list = g_settings_new(kMediaKeys);
  const gchar* seeded[] = {own.c_str(), nullptr};
  g_settings_set_strv(list, "custom-keybindings", seeded);

  ASSERT_TRUE(DesktopProbe::addGnomeShortcut("Lumo", "lumo --summon", "<Control><Alt>k"));
  EXPECT_EQ(DesktopProbe::gnomeShortcutFor("lumo --summon"), "<Control><Alt>k");
  ASSERT_TRUE(DesktopProbe::addGnomeShortcut("Lumo", "lumo --summon", "<Control><Alt>l"));
  EXPECT_EQ(DesktopProbe::gnomeShortcutFor("lumo --summon"), "<Control><Alt>l");
  EXPECT_EQ(DesktopProbe::gnomeShortcutFor("gnome-terminal"), "<Super>t");

  gchar** paths = g_settings_get_strv(list, "custom-keybindings");
  std::vector<std::string> listed;
  for (gchar** p = paths; p && *p; ++p) listed.emplace_back(*p);
  g_strfreev(paths);
  g_object_unref(list);
  EXPECT_EQ(listed, (std::vector<std::string>{own, std::string(kCustomFolder) + "custom1/"}));
}

// Sway runs no tray host here, as on a stock sway without a bar: Lumo stays running, says
// what is missing, puts a launcher in the applications menu, and answers `lumo --summon`
// with the day card at the top centre of the screen, on a layer of its own: no window joins
// the tree, and the summoned card (which takes the keys) keeps them from the window below.
TEST(DesktopProbe, OnSwayWithoutATrayLumoStaysReachable) {
  test::qtApp();
  if (!swayDisplay()) GTEST_SKIP() << "needs the test session's sway (make test)";
  // Accessibility on, as after the ceremony: its offer would be a window of its own.
  const test::A11yEnabled accessibility;
  test::TempDir dir;
  test::LaunchedLumo lumo(dir.path());
  writeFileAtomically(lumo.workspace() / "agent" / "onboarded.flag", "");

  test::WaylandSession::enterForChildren();
  test::Probe probe({"--title", "Summon focus", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return test::WaylandSession::sway(QString("[pid=%1] focus").arg(probe.pid())); },
      60000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto windows = SwayIpc::windowsOf(test::WaylandSession::swaySocket(), probe.pid());
        return !windows.empty() && windows.front().focused;
      },
      30000));

  const QProcessEnvironment env = lumo.environment(false, swaySession(), {"DISPLAY"});
  QProcess& running = lumo.spawn(env);
  ASSERT_TRUE(lumo.waitForOutput(running, "no system tray on this desktop"))
      << lumo.output(running).toStdString();
  ASSERT_TRUE(lumo.waitForOutput(running, "health: Desktop degraded: Wayland (wlroots)"))
      << lumo.output(running).toStdString();
  EXPECT_TRUE(lumo.output(running).contains("no tray, so Lumo shows no icon"));
  const auto launcher = readFile(dir.path() / "data" / "applications" / AutostartEntry::fileName);
  ASSERT_TRUE(launcher.has_value());
  EXPECT_NE(launcher->find(" --summon\n"), std::string::npos) << *launcher;
  const auto windowsBefore = swayWindowsOf(running.processId());
  const auto before = wholeOutput();
  ASSERT_TRUE(before.has_value());

  QProcess& summon = lumo.spawn(env, {"--summon"});
  ASSERT_TRUE(test::LaunchedLumo::exitedCleanly(summon)) << lumo.output(summon).toStdString();
  EXPECT_TRUE(lumo.output(summon).contains("the running Lumo shows your day"));
  ASSERT_TRUE(lumo.waitForOutput(running, "day card asked for (90 s, summoned)"))
      << lumo.output(running).toStdString();
  // The drawer drops from the top edge at the centre.
  const auto topCentreChanged = [&] {
    const auto now = wholeOutput();
    if (!now || now->width != before->width || now->stride != before->stride) return false;
    for (int y = 0; y < 40; ++y) {
      const std::size_t row = std::size_t(y) * now->stride;
      const std::size_t from = row + std::size_t(now->width / 2 - 100) * 4;
      if (!std::equal(now->bytes.begin() + from, now->bytes.begin() + from + 200 * 4,
                      before->bytes.begin() + from))
        return true;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(topCentreChanged, 30000)) << lumo.output(running).toStdString();
  EXPECT_EQ(swayWindowsOf(running.processId()), windowsBefore);
  VirtualKeyboard keyboard(test::WaylandSession::socket());
  ASSERT_TRUE(keyboard.isAvailable()) << keyboard.error();
  ASSERT_TRUE(keyboard.press(VirtualKeyboard::Key::backSpace));
  EXPECT_EQ(probe.fieldText(), std::optional<std::string>("notes"));

  ASSERT_EQ(running.state(), QProcess::Running) << lumo.output(running).toStdString();
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(test::LaunchedLumo::exitedCleanly(running)) << lumo.output(running).toStdString();
}

// Sway tiles what it is given: four windows side by side leave 400 px each, which cut the
// ceremony's toggles and buttons. Lumo's windows float at their own size instead, whole on
// the screen, and opaque over the windows behind.
TEST(DesktopProbe, OnSwayTheCeremonyFloatsAtItsOwnSize) {
  test::qtApp();
  if (!swayDisplay()) GTEST_SKIP() << "needs the test session's sway (make test)";
  const test::A11yEnabled accessibility;
  test::TempDir dir;
  test::LaunchedLumo lumo(dir.path());
  test::WaylandSession::enterForChildren();
  std::vector<std::unique_ptr<test::Probe>> tiles;
  for (const char* title : {"Tile one", "Tile two", "Tile three"}) {
    tiles.push_back(std::make_unique<test::Probe>(QStringList{"--title", title}, LUMO_GTK_PROBE));
    ASSERT_TRUE(tiles.back()->ok());
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::all_of(tiles.begin(), tiles.end(),
                           [](const auto& tile) { return !swayWindowsOf(tile->pid()).empty(); });
      },
      60000));

  // Not onboarded: the ceremony shows at launch.
  QProcess& running = lumo.spawn(lumo.environment(false, swaySession(), {"DISPLAY"}));
  std::vector<SwayIpc::Window> shown;
  const bool mapped = QTest::qWaitFor(
      [&] {
        shown = SwayIpc::windowsOf(test::WaylandSession::swaySocket(), int(running.processId()));
        return !shown.empty() && shown.front().content.width > 0;
      },
      90000);
  ASSERT_TRUE(mapped) << lumo.output(running).toStdString();
  const auto& ceremony = shown.front();
  EXPECT_TRUE(ceremony.floating) << "sway tiled " << ceremony.title.value_or("?");
  EXPECT_EQ(ceremony.content.width, int(CeremonyPanel::kWidth)) << ceremony.title.value_or("?");
  EXPECT_GE(ceremony.content.x, 0);
  EXPECT_LE(ceremony.content.x + ceremony.content.width, 1600);
  EXPECT_LE(ceremony.content.y + ceremony.content.height, 1000);

  // Panels are opaque: the ceremony's material hides the light windows tiled behind it,
  // which the screen shows beside it. Once its fade-in and drop have ended.
  QTest::qWait(3000);
  const auto frame = wholeOutput();
  ASSERT_TRUE(frame.has_value());
  const auto grays = test::panelGrays(grayOf(*frame), ceremony.content.x, ceremony.content.y,
                                      ceremony.content.width, ceremony.content.height);
  std::printf("ceremony on sway: material gray %d, the windows beside it %d\n", grays.material,
              grays.beside);
  EXPECT_GE(grays.beside, 200) << "the tiled windows are not beside the ceremony";
  EXPECT_LE(grays.material, test::kOpaqueMaterialAtMost)
      << "the windows behind show through the ceremony";

  ASSERT_EQ(running.state(), QProcess::Running) << lumo.output(running).toStdString();
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(test::LaunchedLumo::exitedCleanly(running)) << lumo.output(running).toStdString();
}

}  // namespace
}  // namespace lumo
