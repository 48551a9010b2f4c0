// The real executable on the GNOME test desktop, as a person's GNOME session starts it (on
// XWayland, beside native Wayland windows): the windows they work in become sealed runs of
// the day's journal, and `lumo --summon` brings the day card below the top bar.
#include "app/platform/portal/test/GnomeSession.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QProcess>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/desktop/test/JournalRuns.hpp"
#include "app/platform/portal/PortalRequest.hpp"
#include "app/platform/portal/ScreenshotPortal.hpp"
#include "app/platform/reach/DesktopProbe.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/PanelGrays.hpp"
#include "app/testing/Probe.hpp"
#include "kit/base/Time.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/shell/DesktopReach.hpp"

namespace lumo {
namespace {

using test::LaunchedLumo;
using test::Probe;

constexpr int kWait = 90000;  // generous: the app, two toolkits and the bus on a loaded box

// A mapped top-level X window of a process, in root coordinates.
struct XWindow {
  int x, y, width, height;
};

template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  XReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
      &std::free);
  return reply ? reply->atom : XCB_NONE;
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name,
                                      int index = 0) {
  XReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, XCB_ATOM_CARDINAL, 0, 16), nullptr),
      &std::free);
  if (!reply || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) < int(4 * (index + 1)))
    return std::nullopt;
  return static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()))[index];
}

// The XWayland display as any X client of the session sees it.
struct XWayland {
  XWayland() : c(xcb_connect(test::GnomeSession::display().c_str(), nullptr)) {}
  ~XWayland() { xcb_disconnect(c); }
  bool ok() const { return !xcb_connection_has_error(c); }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

  // The top of the work area: what the shell's top bar leaves.
  int workAreaTop() { return int(cardinal(c, root(), atom(c, "_NET_WORKAREA"), 1).value_or(0)); }

  std::vector<XWindow> viewableOf(int pid) {
    std::vector<XWindow> out;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root()), nullptr),
                                        &std::free);
    if (!tree) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      const xcb_window_t w = children[i];
      if (cardinal(c, w, pidAtom) != std::optional<std::uint32_t>(pid)) continue;
      XReply<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      XReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr),
                                         &std::free);
      if (g) out.push_back({g->x, g->y, g->width, g->height});
    }
    return out;
  }

  xcb_connection_t* c;
};

class GnomeJournalTest : public test::GnomeTest {
 protected:
  void SetUp() override {
    GnomeTest::SetUp();
    if (!ready()) return;
    if (test::GnomeSession::display().empty()) GTEST_SKIP() << "the desktop started no XWayland";
    lumo_ = std::make_unique<LaunchedLumo>(dir_.path());
    test::prepareWatching(lumo_->workspace(), dir_.path() / "config");
  }

  // Toolkits on their Wayland back-ends, as GNOME starts them.
  static std::unique_ptr<Probe> nativeWindow(const QStringList& arguments, const char* program) {
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    auto probe = std::make_unique<Probe>(arguments, program);
    unsetenv("QT_QPA_PLATFORM");
    return probe;
  }

  bool bringToFront(const Probe& window) { return test::bringToFront(*keyboard, window.pid()); }

  test::TempDir dir_;
  std::unique_ptr<LaunchedLumo> lumo_;
};

TEST_F(GnomeJournalTest, NativeWindowsBecomeSealedRuns) {
  if (!ready()) return;
  const auto key = test::journalKey();
  ASSERT_TRUE(key) << "the desktop's keyring holds no journal key";
  writeFileAtomically(dir_.path() / "data/applications/org.example.Ledger.desktop",
                      "[Desktop Entry]\nType=Application\nName=Ledger\nExec=ledger\n"
                      "StartupWMClass=app_gtk_probe\n");
  const std::string gtkTitle = "Harbor invoice 2291 — Lisboa";
  const std::string qtTitle = "Quarterly plan — Qt notes";
  const auto gtk = nativeWindow(
      {"--title", QString::fromStdString(gtkTitle), "--entry", "remittance"}, LUMO_GTK_PROBE);
  const auto qt = nativeWindow({"--title", QString::fromStdString(qtTitle), "--edit", "agenda"},
                               LUMO_WINDOW_PROBE);
  ASSERT_TRUE(gtk->ok() && qt->ok());
  // The Qt window is in front when the app starts.
  ASSERT_TRUE(bringToFront(*qt));
  QProcess& running = lumo_->spawn(lumo_->environment(false));
  ASSERT_TRUE(lumo_->waitForOutput(running, "perception: event-driven loop active", kWait))
      << lumo_->output(running).toStdString();

  // The app logs each frame it takes by its application (never its title): the window in
  // front is seen once its application is named there after the switch.
  const auto seen = [&](const Probe& window, const std::string& app) {
    const auto from = lumo_->output(running).size();
    return bringToFront(window) &&
           QTest::qWaitFor(
               [&] {
                 return lumo_->output(running).indexOf(("[" + app + "]").c_str(), from) >= 0 ||
                        running.state() == QProcess::NotRunning;
               },
               kWait) &&
           running.state() == QProcess::Running;
  };
  const auto journaled = [&](const std::string& title) {
    return QTest::qWaitFor(
        [&] { return test::journaledRun(lumo_->workspace(), *key, title).has_value(); }, kWait);
  };
  // What the journal holds, for a run that is not there as expected.
  const auto journal = [&] {
    std::string out = "journaled runs:\n";
    for (const auto& run : test::journaledRuns(lumo_->workspace(), *key))
      out += run.toJournalJson() + "\n";
    return out + lumo_->output(running).toStdString();
  };
  // Each switch closes the run of the window left: the GTK one, then the Qt one.
  ASSERT_TRUE(seen(*gtk, "org.example.Ledger")) << lumo_->output(running).toStdString();
  ASSERT_TRUE(seen(*qt, "app_window_probe")) << lumo_->output(running).toStdString();
  ASSERT_TRUE(journaled(gtkTitle)) << journal();
  ASSERT_TRUE(bringToFront(*gtk));
  ASSERT_TRUE(journaled(qtTitle)) << journal();

  const auto gtkRun = test::journaledRun(lumo_->workspace(), *key, gtkTitle);
  const auto qtRun = test::journaledRun(lumo_->workspace(), *key, qtTitle);
  ASSERT_TRUE(gtkRun && qtRun);
  EXPECT_EQ(gtkRun->app, "org.example.Ledger");
  EXPECT_EQ(gtkRun->appName, "Ledger");
  EXPECT_EQ(qtRun->app, "app_window_probe");
  // The shell's switcher, which took the keyboard at every Alt+Tab, is no window worked in.
  for (const auto& run : test::journaledRuns(lumo_->workspace(), *key))
    EXPECT_FALSE(text::contains(run.app + " " + run.appName, "gnome-shell"))
        << "a run of the shell: " << run.toJournalJson();
  // Sealed: the day's file never holds a title in the clear.
  const auto bytes = test::journalBytes(lumo_->workspace(), *key);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(text::contains(*bytes, "Harbor invoice"));
  EXPECT_FALSE(text::contains(*bytes, "Quarterly plan"));

  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(LaunchedLumo::exitedCleanly(running)) << lumo_->output(running).toStdString();
}

// X clients on XWayland (a Qt window on xcb, a GTK one on x11), as a person's older
// programs run on GNOME: each in front for a while becomes a run with its own title and
// application, as a native window does.
TEST_F(GnomeJournalTest, XClientsInFrontBecomeRunsWithTheirTitle) {
  if (!ready()) return;
  const auto key = test::journalKey();
  ASSERT_TRUE(key) << "the desktop's keyring holds no journal key";
  struct Row {
    const char* program;
    const char* variable;
    const char* backend;
    const char* field;  // the probe's text field flag
    std::string title;
    const char* app;
  };
  const Row rows[] = {
      {LUMO_WINDOW_PROBE, "QT_QPA_PLATFORM", "xcb", "--edit", "Freight ledger — Qt on X",
       "app_window_probe"},
      {LUMO_GTK_PROBE, "GDK_BACKEND", "x11", "--entry", "Tide tables — GTK on X", "app_gtk_probe"},
  };
  std::vector<std::unique_ptr<Probe>> windows;
  for (const auto& row : rows) {
    const std::string before = std::getenv(row.variable) ? std::getenv(row.variable) : "";
    setenv(row.variable, row.backend, 1);
    windows.push_back(std::make_unique<Probe>(
        QStringList{"--title", QString::fromStdString(row.title), row.field, "draft"},
        row.program));
    if (before.empty())
      unsetenv(row.variable);
    else
      setenv(row.variable, before.c_str(), 1);
    ASSERT_TRUE(windows.back()->ok()) << row.title;
  }
  // A window just mapped reads active for a moment before the shell hands the keyboard
  // back: in front is where it stays.
  const auto inFront = [&](const Probe& window) {
    return QTest::qWaitFor(
        [&] {
          if (!bringToFront(window)) return false;
          QTest::qWait(1500);
          return test::isActive(window.pid());
        },
        kWait);
  };
  ASSERT_TRUE(inFront(*windows[0]));
  QProcess& running = lumo_->spawn(lumo_->environment(false));
  ASSERT_TRUE(lumo_->waitForOutput(running, "perception: event-driven loop active", kWait))
      << lumo_->output(running).toStdString();
  const auto journal = [&] {
    std::string out = "journaled runs:\n";
    for (const auto& run : test::journaledRuns(lumo_->workspace(), *key))
      out += run.toJournalJson() + "\n";
    return out + lumo_->output(running).toStdString();
  };
  // A few seconds in front each, then away: the switch closes the run of the window left.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    ASSERT_TRUE(inFront(*windows[i]));
    QTest::qWait(5000);
    ASSERT_TRUE(inFront(*windows[(i + 1) % windows.size()]));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::journaledRun(lumo_->workspace(), *key, row.title).has_value(); }, kWait))
        << row.title << " is in no run\n"
        << journal();
    EXPECT_EQ(test::journaledRun(lumo_->workspace(), *key, row.title)->app, row.app) << journal();
  }
  ASSERT_EQ(running.state(), QProcess::Running) << lumo_->output(running).toStdString();
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(LaunchedLumo::exitedCleanly(running)) << lumo_->output(running).toStdString();
}

// Stock GNOME shows no tray icon: Lumo stays up, says so, and `lumo --summon` (what the
// custom shortcut runs) brings the day card at the top centre, just below the top bar; the
// summoned card alone takes the keyboard, and gives it back when closed.
TEST_F(GnomeJournalTest, SummonBringsTheDayCardBelowTheTopBar) {
  if (!ready()) return;
  // A fresh day with next to nothing seen gets only a one-line "warming up" notice, whatever
  // the hour; from the evening hour on, the first summons of a day on which something moved
  // opens the day's receipt card. The evening starts at midnight here, so the card comes at
  // any hour of the run, and a row marked done today is what moved.
  writeFileAtomically(dir_.path() / "config/lumo/defaults.json",
                      R"({"lumo.call.enabled": false, "lumo.eveningHour": 0})");
  Workspace ws(lumo_->workspace());
  ws.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  ResolutionLedger(ws).resolve("acme", "Send Ana the deck", CommitmentResolution::Status::done,
                               std::nullopt, formatIso(std::chrono::system_clock::now()));
  const auto gtk =
      nativeWindow({"--title", "Summon focus", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(gtk->ok());
  ASSERT_TRUE(bringToFront(*gtk));
  const QProcessEnvironment env = lumo_->environment(false);
  QProcess& running = lumo_->spawn(env);
  ASSERT_TRUE(lumo_->waitForOutput(running, "health: Desktop degraded: Wayland (GNOME)", kWait))
      << lumo_->output(running).toStdString();
  EXPECT_TRUE(lumo_->output(running).contains("no tray, so Lumo shows no icon"));

  XWayland x;
  ASSERT_TRUE(x.ok());
  const int pid = int(running.processId());
  QProcess& summon = lumo_->spawn(env, {"--summon"});
  ASSERT_TRUE(LaunchedLumo::exitedCleanly(summon)) << lumo_->output(summon).toStdString();
  EXPECT_TRUE(lumo_->output(summon).contains("the running Lumo shows your day"));
  ASSERT_TRUE(lumo_->waitForOutput(running, "day card asked for (90 s, summoned)", kWait))
      << lumo_->output(running).toStdString();

  const int top = x.workAreaTop();
  EXPECT_GT(top, 0) << "the desktop publishes no work area below its top bar";
  std::vector<XWindow> shown;
  // Every placement seen while waiting, in order: a card shown elsewhere and gone again
  // before the wait ends leaves no trace in the last look alone.
  std::string seen;
  const bool placed = QTest::qWaitFor(
      [&] {
        shown = x.viewableOf(pid);
        std::string now = shown.empty() ? "none" : "";
        for (const auto& w : shown)
          now += std::to_string(w.width) + "x" + std::to_string(w.height) + "+" +
                 std::to_string(w.x) + "+" + std::to_string(w.y) + " ";
        if (!seen.ends_with("[" + now + "] ")) seen += "[" + now + "] ";
        for (const auto& w : shown)
          if (w.y == top && std::abs(w.x + w.width / 2 - 800) <= 1 && w.height > 100) return true;
        return false;
      },
      30000);
  EXPECT_TRUE(placed) << shown.size() << " windows shown; seen in turn: " << seen
                      << "(the top bar ends at y=" << top << ")\n"
                      << lumo_->output(running).toStdString();

  // Summoned, the card holds the keyboard; Esc closes it and the window below has it again.
  // Esc goes once the card has the keyboard, as a person presses it once they see it has.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return test::isActive(pid) && !test::isActive(gtk->pid()); }, 30000))
      << "the summoned card did not take the keyboard\n"
      << lumo_->output(running).toStdString();
  ASSERT_TRUE(keyboard->tap(0xff1b));
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.viewableOf(pid).empty(); }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::isActive(gtk->pid()); }, 30000));

  ASSERT_EQ(running.state(), QProcess::Running) << lumo_->output(running).toStdString();
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(LaunchedLumo::exitedCleanly(running)) << lumo_->output(running).toStdString();
}

// Screen text, even with screenshots allowed: a native window has no buffer of its own Lumo
// may read, so it is read through accessibility only: its painted words are never read into
// its run (nor anything else the screen shows), and no shot is left behind.
TEST_F(GnomeJournalTest, PaintedWordsOfAWindowWithNoKnownPlaceAreNotRead) {
  if (!ready()) return;
  const auto key = test::journalKey();
  ASSERT_TRUE(key) << "the desktop's keyring holds no journal key";
  ASSERT_TRUE(test::allowScreenshots());
  test::prepareScreenText(lumo_->workspace(), dir_.path() / "config", "app_window_probe");
  const std::string title = "Acme Ledger — planning";
  const auto qt = nativeWindow(
      {"--title", QString::fromStdString(title), "--painted", "Quarterly planning review"},
      LUMO_WINDOW_PROBE);
  const auto gtk = nativeWindow({"--title", "Elsewhere", "--entry", "notes"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(qt->ok() && gtk->ok());
  ASSERT_TRUE(bringToFront(*qt));
  QProcess& running = lumo_->spawn(lumo_->environment(false));
  ASSERT_TRUE(lumo_->waitForOutput(running, "perception: event-driven loop active", kWait))
      << lumo_->output(running).toStdString();
  // The loop reads the front window every 30 s; a switch away closes the run that would
  // hold the text, and the window comes back for the next read: two reads' time.
  bool away = false;
  const bool journaled = QTest::qWaitFor(
      [&] {
        if (test::journaledText(lumo_->workspace(), *key, title, "Quarterly planning")) return true;
        away = !away;
        bringToFront(away ? *gtk : *qt);
        QTest::qWait(away ? 1000 : 8000);
        return running.state() == QProcess::NotRunning;
      },
      75000);
  EXPECT_FALSE(journaled) << "a native window's painted words were read off the whole screen";
  EXPECT_EQ(running.state(), QProcess::Running) << lumo_->output(running).toStdString();
  const auto shots = std::filesystem::directory_iterator(test::GnomeSession::home());
  for (const auto& entry : shots)
    EXPECT_NE(entry.path().extension(), ".png") << "a shot was left: " << entry.path();
}

// The shortcut the ceremony adds runs this very Lumo by its path, whatever the desktop's
// PATH holds: pressed on the desktop, the settings daemon runs it and the day card comes.
TEST_F(GnomeJournalTest, TheAddedShortcutPressedOnTheDesktopSummonsLumo) {
  if (!ready()) return;
  const auto runtime = std::filesystem::path(test::GnomeSession::socket()).parent_path();
  // A key of the desktop's settings as its own programs read them (their configuration and
  // runtime folders), decoded; none when unset.
  const auto setting = [&](const QStringList& arguments) -> std::optional<std::string> {
    QProcess gsettings;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME",
               QString::fromStdString((test::GnomeSession::home() / ".config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    gsettings.setProcessEnvironment(env);
    gsettings.start("gsettings", arguments);
    if (!gsettings.waitForFinished(30000) || gsettings.exitCode() != 0) return std::nullopt;
    const std::string printed = gsettings.readAllStandardOutput().trimmed().toStdString();
    GVariant* value = g_variant_parse(nullptr, printed.c_str(), nullptr, nullptr, nullptr);
    if (!value) return std::nullopt;
    std::optional<std::string> out;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
      out = g_variant_get_string(value, nullptr);
    else
      out = printed;  // a list, kept in its printed form
    g_variant_unref(value);
    return out;
  };
  constexpr const char* kList = "org.gnome.settings-daemon.plugins.media-keys";
  const auto before = setting({"get", kList, "custom-keybindings"});
  ASSERT_TRUE(before);
  const std::string accelerator = DesktopReach::gnomeAccelerator(HotkeyConfig::summonDefault());
  ASSERT_TRUE(DesktopProbe::addGnomeShortcut(
      "Lumo", DesktopReach::summonCommandFor(LUMO_EXECUTABLE), accelerator));

  // What the desktop stored names a program that is there, read as its daemon reads it.
  const QString one =
      "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"
      "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";
  std::optional<std::string> stored;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        stored = setting({"get", one, "command"});
        return stored && !stored->empty();
      },
      30000));
  EXPECT_EQ(setting({"get", one, "binding"}), accelerator);
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(stored->c_str(), nullptr, &argv, nullptr)) << *stored;
  const std::string program = argv[0];
  const bool summons = argv[1] && std::string(argv[1]) == "--summon";
  g_strfreev(argv);
  EXPECT_TRUE(program.starts_with("/") && ::access(program.c_str(), X_OK) == 0) << *stored;
  EXPECT_TRUE(summons) << *stored;

  // Lumo runs in the desktop's runtime folder, as a session's programs all do: the copy
  // the shortcut starts finds it there.
  writeFileAtomically(dir_.path() / "config/lumo/defaults.json",
                      R"({"lumo.call.enabled": false, "lumo.eveningHour": 0})");
  QProcess& running = lumo_->spawn(
      lumo_->environment(false, {{"XDG_RUNTIME_DIR", QString::fromStdString(runtime.string())}}));
  ASSERT_TRUE(lumo_->waitForOutput(running, "health: Desktop", kWait))
      << lumo_->output(running).toStdString();
  // Control+Alt+K, as a person presses it.
  const bool pressed =
      keyboard->key(0xffe3, true) && keyboard->key(0xffe9, true) && keyboard->tap(0x6b);
  keyboard->key(0xffe9, false);
  keyboard->key(0xffe3, false);
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(lumo_->waitForOutput(running, "day card asked for (90 s, summoned)", kWait))
      << lumo_->output(running).toStdString();

  setting({"set", kList, "custom-keybindings", QString::fromStdString(*before)});
  ASSERT_EQ(running.state(), QProcess::Running) << lumo_->output(running).toStdString();
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(LaunchedLumo::exitedCleanly(running)) << lumo_->output(running).toStdString();
}

// Panels are opaque on GNOME, where Lumo's windows are XWayland clients the shell
// composites: the setup panel of a first launch, over a maximized white window, shows its
// own dark material inside its outline, and nothing of the window behind it, which the
// screen shows bright beside the panel.
TEST_F(GnomeJournalTest, TheSetupPanelHidesTheWindowBehindIt) {
  if (!ready()) return;
  std::filesystem::remove(lumo_->workspace() / "agent" / "onboarded.flag");
  ASSERT_TRUE(test::allowScreenshots());
  std::string page;
  for (int line = 0; line < 60; ++line) page += "Behind the panel: canary 4471 of the white page\n";
  const auto behind =
      nativeWindow({"--title", "White page", "--view", QString::fromStdString(page), "--maximized"},
                   LUMO_GTK_PROBE);
  ASSERT_TRUE(behind->ok());
  ASSERT_TRUE(bringToFront(*behind));
  QProcess& running = lumo_->spawn(lumo_->environment(false));
  XWayland x;
  ASSERT_TRUE(x.ok());
  const int pid = int(running.processId());
  std::optional<XWindow> panel;
  const auto find = [&] {
    panel.reset();
    for (const auto& w : x.viewableOf(pid))
      if (w.width >= 300 && w.height >= 200 &&
          (!panel || w.width * w.height > panel->width * panel->height))
        panel = w;
    return panel.has_value();
  };
  ASSERT_TRUE(QTest::qWaitFor(find, kWait)) << "no setup panel showed\n"
                                            << lumo_->output(running).toStdString();
  // Its fade-in and drop into place end.
  QTest::qWait(3000);
  ASSERT_TRUE(find());

  ScreenshotPortal portal;
  const auto shot = portal.capture(std::nullopt, std::chrono::seconds(60));
  ASSERT_TRUE(shot) << portal.error();
  const auto grays = test::panelGrays(*shot, panel->x, panel->y, panel->width, panel->height);
  std::printf("setup panel %dx%d at %d,%d: material gray %d, the page beside it %d\n", panel->width,
              panel->height, panel->x, panel->y, grays.material, grays.beside);
  EXPECT_GE(grays.beside, 200) << "the white page is not beside the panel";
  EXPECT_LE(grays.material, test::kOpaqueMaterialAtMost)
      << "the window behind shows through the panel";
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(LaunchedLumo::exitedCleanly(running)) << lumo_->output(running).toStdString();
}

}  // namespace
}  // namespace lumo
