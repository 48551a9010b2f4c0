// What the desktop offers Lumo, read from the real test desktops; and the real executable
// on sway, which has no tray host: it stays up and answers `lumo --summon`.
#include "app/platform/reach/DesktopProbe.hpp"

// glib's header before Qt's: Qt's `signals` macro would break a glib field of that name.
#include <gio/gio.h>

#include <signal.h>

#include <gtest/gtest.h>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <set>

#include "app/onboarding/CeremonyPanel.hpp"
#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/wayland/ScreenCopy.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/platform/wayland/VirtualKeyboard.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/LaunchedLumo.hpp"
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
  EXPECT_EQ(facts.capture, std::optional<std::string>("screencopy"));
  EXPECT_EQ(facts.captureState, DesktopFacts::Capture::live);
  EXPECT_FALSE(facts.customShortcutSettings);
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
// the screen.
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

  ASSERT_EQ(running.state(), QProcess::Running) << lumo.output(running).toStdString();
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(test::LaunchedLumo::exitedCleanly(running)) << lumo.output(running).toStdString();
}

}  // namespace
}  // namespace lumo
