// A person types into another application at a steady pace while the real `lumo` starts on a
// workspace with staged proposals and pushes its day card: every character lands in their
// field and no key drives the card (nothing staged or kept changes). On the X11 test display,
// the sway test desktop and the GNOME one, into a Qt and a GTK field. The "While you were
// gone" replay card the same, pushed into the drawer and as the takeover while the person
// types.
// glib's headers (through the GNOME session's) before Qt's: Qt's `signals` macro breaks glib.
#include "app/platform/portal/test/GnomeSession.hpp"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppDelegate.hpp"
#include "app/cards/ExecutorReplayCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/Takeover.hpp"
#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/preview/PreviewCards.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::LaunchedLumo;
using test::Probe;

// Words full of the card's letters (D done, S snooze, Z undo, X dismiss): any that reached
// the card would act on it.
const std::vector<std::string> kWords = {"dossier ", "sizzle ", "dazzle ", "xsd ",
                                         "zeds ",    "dx ",     "sdz ",    "buzz "};
constexpr const char* kPushedLine = "day card asked for (";

// The desktop the person types on.
struct Desktop {
  std::string name;
  // Types `text` at the person's pace into whatever has the keyboard.
  std::function<bool(const std::string& text)> type;
  // Brings the probe's window to the front.
  std::function<bool(const Probe& probe, const QString& title)> focus;
  // Whether a card of the app's is up on the screen; none when the desktop cannot say.
  std::function<std::optional<bool>(int lumoPid)> cardShown;
  // Who has the keyboard, in words (a pid, a window); none when the desktop cannot say.
  std::function<std::optional<std::string>()> keyboardHolder;
  std::map<QString, QString> lumoEnvironment;
  std::vector<QString> lumoRemoved;
};

// Onboarded, one client space holding two staged proposals: the launch pushes the day card.
void prepareWorkspace(const fs::path& ws, const fs::path& configHome) {
  const Workspace workspace(ws);
  fs::create_directories(ws / "agent");
  writeFileAtomically(ws / "agent" / "onboarded.flag", "");
  workspace.scaffold("Ana");
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  StoredCommitment first;
  first.description = "send Dana the signed order form";
  first.direction = "i_owe";
  StoredCommitment second;
  second.description = "review the March invoice";
  second.direction = "i_owe";
  PendingStore(workspace, MemoryStoreFactory::make(workspace)).stage("acme", {first, second});
  fs::create_directories(configHome / "lumo");
  writeFileAtomically(configHome / "lumo" / "defaults.json",
                      nlohmann::json{{"lumo.call.enabled", false}}.dump());
}

// What a key on the card would change: the space's staged and kept items.
std::string spaceState(const fs::path& ws) {
  const Workspace workspace(ws);
  const auto store = MemoryStoreFactory::make(workspace);
  std::string all;
  for (const auto& c : PendingStore(workspace, store).list("acme"))
    all += nlohmann::json(c).dump() + "\n";
  all += "--\n";
  for (const auto& c : store->commitments("acme")) all += nlohmann::json(c).dump() + "\n";
  return all;
}

struct Outcome {
  std::string typed, landed;
  bool pushed = false;     // the app said it pushed the day card
  bool cardSeen = false;   // the card was seen on the screen while typing (where it can be)
  bool spaceSame = false;  // no staged or kept item changed
  std::vector<std::string> elsewhere;  // the keyboard's other holders while typing
  std::string output;
};

// One launch: the probe in front, the app started, the person typing from before the launch
// until the card has been up a while.
Outcome typeThroughLaunch(const Desktop& desktop, const fs::path& root, const QString& option,
                          const char* program) {
  Outcome out;
  LaunchedLumo launcher(root);
  prepareWorkspace(launcher.workspace(), root / "config");
  const QString title = "Notes " + QString::fromStdString(desktop.name) + option;
  Probe probe({"--title", title, option, "", "--focus-edit"}, program);
  if (!probe.ok() || !QTest::qWaitFor([&] { return desktop.focus(probe, title); }, 30000))
    return out;
  QTest::qWait(500);
  // A first word typed before the launch, counted from what landed: a key the desktop drops
  // while the switch to the field settles (GNOME's Alt+Tab) is no key Lumo took.
  if (!desktop.type("ready ") ||
      !QTest::qWaitFor([&] { return text::endsWith(probe.fieldText().value_or(""), "dy "); },
                       10000)) {
    out.output = "the field did not take a word typed before the launch";
    return out;
  }
  out.typed = probe.fieldText().value_or("");
  const std::string probeHolder = desktop.keyboardHolder().value_or("");
  const std::string before = spaceState(launcher.workspace());
  QProcess& lumo =
      launcher.spawn(launcher.environment(false, desktop.lumoEnvironment, desktop.lumoRemoved));
  const int pid = int(lumo.processId());
  // Typing goes on for a while after the card is pushed: keys typed while it is up count
  // most. Bounded, for a launch that never pushes.
  const QDeadlineTimer bound(120000);
  std::optional<QDeadlineTimer> after;
  std::size_t word = 0;
  while (!bound.hasExpired() && !(after && after->hasExpired())) {
    const std::string text = kWords[word++ % kWords.size()];
    if (!desktop.type(text)) break;
    out.typed += text;
    const auto holder = desktop.keyboardHolder();
    if (holder && *holder != probeHolder)
      out.elsewhere.push_back(*holder + " after \"" + out.typed + "\"");
    launcher.waitForOutput(lumo, kPushedLine, 1);
    if (!out.pushed && launcher.output(lumo).contains(kPushedLine)) {
      out.pushed = true;
      after = QDeadlineTimer(8000);
    }
    if (out.pushed && !out.cardSeen) out.cardSeen = desktop.cardShown(pid).value_or(true);
  }
  // The last keys reach the field before it is read.
  QTest::qWaitFor([&] { return probe.fieldText() == out.typed; }, 5000);
  out.landed = probe.fieldText().value_or("");
  out.spaceSame = spaceState(launcher.workspace()) == before;
  out.output = launcher.output(lumo).toStdString();
  return out;
}

void expectEveryKeyLanded(const Desktop& desktop, const fs::path& base) {
  struct Field {
    std::string name;
    QString option;
    const char* program;
  };
  const std::vector<Field> fields = {{"Qt line edit", "--edit", LUMO_WINDOW_PROBE},
                                     {"GTK entry", "--entry", LUMO_GTK_PROBE}};
  int index = 0;
  for (const auto& field : fields) {
    const auto label = desktop.name + ", " + field.name;
    const Outcome out =
        typeThroughLaunch(desktop, base / std::to_string(index++), field.option, field.program);
    ASSERT_TRUE(out.pushed) << label << ": the launch pushed no day card\n" << out.output;
    EXPECT_TRUE(out.cardSeen) << label << ": the pushed card never showed";
    const auto lost = long(out.typed.size()) - long(out.landed.size());
    std::printf("lumo \u27eb pushed card on %s: %ld of %zu typed characters lost\n", label.c_str(),
                std::max(0L, lost), out.typed.size());
    EXPECT_EQ(out.landed, out.typed)
        << label << ": keys typed while the card was pushed were lost; the keyboard went to "
        << (out.elsewhere.empty() ? "no other window seen" : text::join(out.elsewhere, "; "))
        << "\n"
        << out.output;
    EXPECT_TRUE(out.spaceSame) << label << ": a key acted on the pushed card";
  }
}

// The card on an X display (the app's own there): a window of the app's the size of a card
// (the tray icon is far smaller).
std::optional<bool> xCardShown(int pid) {
  QProcess search;
  search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
  if (!search.waitForFinished(10000)) return false;
  for (const auto& id : search.readAllStandardOutput().split('\n')) {
    if (id.trimmed().isEmpty()) continue;
    QProcess geometry;
    geometry.start("xdotool", {"getwindowgeometry", "--shell", QString::fromUtf8(id.trimmed())});
    if (!geometry.waitForFinished(10000)) continue;
    for (const auto& line : geometry.readAllStandardOutput().split('\n'))
      if (line.startsWith("HEIGHT=") && line.mid(7).toInt() >= 120) return true;
  }
  return false;
}

class PushedTypingTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(PushedTypingTest, TypingIntoAnotherWindowOnX11LosesNothingToThePushedCard) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  if (QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
  Desktop x11;
  x11.name = "X11";
  x11.type = [](const std::string& text) {
    return QProcess::execute("xdotool", {"type", "--delay", "70", QString::fromStdString(text)}) ==
           0;
  };
  x11.focus = [](const Probe& probe, const QString&) {
    probe.activate();
    QProcess active;
    active.start("xdotool", {"getactivewindow"});
    return active.waitForFinished(10000) &&
           active.readAllStandardOutput().trimmed().toULongLong() == probe.window();
  };
  x11.cardShown = xCardShown;
  x11.keyboardHolder = []() -> std::optional<std::string> {
    QProcess focus;
    focus.start("xdotool", {"getwindowfocus", "-f"});
    if (!focus.waitForFinished(10000)) return std::nullopt;
    return "window " + focus.readAllStandardOutput().trimmed().toStdString();
  };
  expectEveryKeyLanded(x11, dir_.path());
}

// The replay card comes by itself when a run the person started ends, in the drawer or as the
// takeover: keys typed elsewhere as it comes stay there, and none presses the card's buttons.
TEST_F(PushedTypingTest, TheReplayCardInTheDrawerOrTheTakeoverTakesNoKeyTypedElsewhere) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  if (QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
  InMemoryDefaults defaults;
  AppDelegate app(test::onboardedServices(dir_.path() / "ws", defaults));
  app.applicationDidFinishLaunching();
  Takeover& takeover = app.island()->takeover();
  Probe probe({"--title", "Replay typing", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const std::string text = "dossier sizzle dazzle xsd zeds dx sdz buzz ";
  for (const bool asTakeover : {false, true}) {
    const std::string label = asTakeover ? "the takeover" : "the drawer";
    ASSERT_TRUE(probe.reset()) << label;
    probe.activate();
    int dismissed = 0;
    auto* card =
        sampleExecutorReplayCard(std::chrono::system_clock::now(), [&dismissed] { ++dismissed; });
    QProcess typist;
    typist.start("xdotool", {"type", "--delay", "60", QString::fromStdString(text)});
    ASSERT_TRUE(typist.waitForStarted()) << label;
    QTest::qWait(600);
    if (asTakeover) {
      ASSERT_TRUE(takeover.present(card, true, std::nullopt, [] {})) << label;
    } else {
      app.island()->presenter().showCard(*card, SurfaceRank::decision,
                                         std::numeric_limits<double>::infinity(), {});
    }
    QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, 30000);
    QTest::qWaitFor([&] { return probe.fieldText() == text; }, 3000);
    const auto landed = probe.fieldText().value_or("");
    std::printf("lumo \u27eb replay card pushed into %s: %ld of %zu typed characters lost\n",
                label.c_str(), std::max(0L, long(text.size()) - long(landed.size())), text.size());
    EXPECT_EQ(landed, text) << label << ": keys typed elsewhere went to the replay card";
    EXPECT_EQ(dismissed, 0) << label << ": a typed key dismissed the card";
    NotchPanel& panel = asTakeover ? takeover.panel() : app.island()->drawer().panel();
    EXPECT_FALSE(panel.isActiveWindow()) << label << ": the pushed card holds the keyboard";
    if (asTakeover) {
      takeover.withdraw();
    } else {
      app.island()->presenter().hide();
    }
  }
}

// After the person summoned a card and sent it away with Esc, the next card Lumo pushes by
// itself is again one that refuses the focus: keys typed meanwhile stay in their field.
TEST_F(PushedTypingTest, AfterASummonAndEscAPushedCardTakesNoKeys) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  if (QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
  InMemoryDefaults defaults;
  AppDelegate app(test::onboardedServices(dir_.path() / "ws", defaults));
  app.applicationDidFinishLaunching();
  SurfacePresenter& presenter = app.island()->presenter();
  NotchIsland& drawer = app.island()->drawer();
  NotchPanel& panel = drawer.panel();
  Probe probe({"--title", "Typing after a summon", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  probe.activate();

  // Summoned: the card holds the keyboard; Esc sends it away and the field has it again.
  auto* summoned = sampleExecutorReplayCard(std::chrono::system_clock::now(), [] {});
  ASSERT_TRUE(presenter.showCard(*summoned, SurfaceRank::decision,
                                 std::numeric_limits<double>::infinity(), {}));
  presenter.takeKeyboard();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isActiveWindow(); }, 15000))
      << "the summoned card never took the keyboard";
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 15000))
      << "Esc left the summoned card up";
  const auto probeHasFocus = [&probe] {
    QProcess focus;
    focus.start("xdotool", {"getwindowfocus", "-f"});
    return focus.waitForFinished(10000) &&
           focus.readAllStandardOutput().trimmed().toULongLong() == probe.window();
  };
  ASSERT_TRUE(QTest::qWaitFor(probeHasFocus, 15000))
      << "the keyboard did not go back to the field's window";

  // Pushed while the person types.
  const std::string text = "dossier sizzle dazzle xsd zeds dx sdz buzz ";
  int dismissed = 0;
  auto* pushed =
      sampleExecutorReplayCard(std::chrono::system_clock::now(), [&dismissed] { ++dismissed; });
  QProcess typist;
  typist.start("xdotool", {"type", "--delay", "60", QString::fromStdString(text)});
  ASSERT_TRUE(typist.waitForStarted());
  QTest::qWait(600);
  ASSERT_TRUE(presenter.showCard(*pushed, SurfaceRank::decision,
                                 std::numeric_limits<double>::infinity(), {}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 15000));
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
      << "the card pushed after a summon accepts the focus";
  QTest::qWaitFor([&] { return typist.state() == QProcess::NotRunning; }, 30000);
  QTest::qWaitFor([&] { return probe.fieldText() == text; }, 3000);
  const auto landed = probe.fieldText().value_or("");
  std::printf("lumo \u27eb card pushed after a summon: %ld of %zu typed characters lost\n",
              std::max(0L, long(text.size()) - long(landed.size())), text.size());
  EXPECT_EQ(landed, text) << "keys typed elsewhere went to the card pushed after a summon";
  EXPECT_EQ(dismissed, 0) << "a typed key dismissed the card";
  EXPECT_FALSE(panel.isActiveWindow()) << "the card pushed after a summon holds the keyboard";
  presenter.hide();
}

TEST_F(PushedTypingTest, TypingIntoAnotherWindowOnSwayLosesNothingToThePushedCard) {
  if (test::WaylandSession::socket().empty() || test::WaylandSession::swaySocket().empty())
    GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, make test)";
  if (QStandardPaths::findExecutable("wtype").isEmpty())
    GTEST_SKIP() << "wtype is not installed (scripts/install-deps)";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  test::qtApp();
  test::WaylandSession::enterForChildren();
  // Sway makes a window active only while its seat has a keyboard.
  VirtualKeyboard keyboard(test::WaylandSession::socket());
  ASSERT_TRUE(keyboard.isAvailable()) << keyboard.error();
  Desktop sway;
  sway.name = "sway";
  sway.type = [](const std::string& text) {
    return QProcess::execute("wtype", {"-d", "70", QString::fromStdString(text)}) == 0;
  };
  sway.focus = [](const Probe& probe, const QString& title) {
    if (!test::WaylandSession::sway(QString("[title=\"%1\"] focus").arg(title))) return false;
    const auto focus = SwayIpc::focus(test::WaylandSession::swaySocket());
    return focus && focus->pid == probe.pid();
  };
  // A layer surface is in no tree sway reports: the app's word that it pushed is all.
  sway.cardShown = [](int) -> std::optional<bool> { return std::nullopt; };
  sway.keyboardHolder = []() -> std::optional<std::string> {
    const auto focus = SwayIpc::focus(test::WaylandSession::swaySocket());
    if (!focus) return std::nullopt;
    return focus->window ? "pid " + std::to_string(focus->pid) : "no window";
  };
  sway.lumoEnvironment = {{"QT_QPA_PLATFORM", "wayland"}};
  sway.lumoRemoved = {"DISPLAY"};
  expectEveryKeyLanded(sway, dir_.path());
}

// The processes whose windows say they are active, as the desktop's accessibility bus tells
// (native windows) and XWayland's window manager (X windows, Lumo's among them).
std::set<int> activeOnGnome() {
  std::set<int> pids = AtSpiWorker::shared().call([] {
    std::set<int> out;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      const int pid = int(atspi_accessible_get_process_id(app, nullptr));
      const int windows = atspi_accessible_get_child_count(app, nullptr);
      for (int w = 0; w < windows; ++w) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (!window) continue;
        AtspiStateSet* states = atspi_accessible_get_state_set(window);
        if (states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE)) out.insert(pid);
        if (states) g_object_unref(states);
        g_object_unref(window);
      }
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return out;
  });
  QProcess x;
  x.start("xdotool", {"getactivewindow", "getwindowpid"});
  if (x.waitForFinished(10000) && x.exitCode() == 0) {
    const int pid = x.readAllStandardOutput().trimmed().toInt();
    if (pid > 0) pids.insert(pid);
  }
  return pids;
}

// On GNOME Lumo runs on XWayland among native windows: the person's keys come through
// mutter's remote-desktop keyboard, as the GNOME day types them, and Alt+Tab brings their
// window forward.
class PushedTypingOnGnome : public test::GnomeTest {
 protected:
  test::TempDir dir_;
};

TEST_F(PushedTypingOnGnome, TypingIntoAnotherWindowLosesNothingToThePushedCard) {
  if (!ready()) return;
  if (test::GnomeSession::display().empty()) GTEST_SKIP() << "the desktop started no XWayland";
  if (QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
  test::ShellKeyboard* keys = keyboard.get();
  Desktop gnome;
  gnome.name = "GNOME";
  // Keysyms: a printable ASCII character is its own; mutter adds the Shift it needs.
  gnome.type = [keys](const std::string& text) {
    for (const unsigned char c : text) {
      if (c < 0x20 || c > 0x7e || !keys->tap(c)) return false;
      QTest::qWait(70);
    }
    return true;
  };
  gnome.focus = [keys](const Probe& probe, const QString&) {
    if (test::isActive(probe.pid())) return true;
    keys->switchApplication();
    return QTest::qWaitFor([&] { return test::isActive(probe.pid()); }, 3000);
  };
  // DISPLAY is the desktop's XWayland, where Lumo's windows are.
  gnome.cardShown = xCardShown;
  gnome.keyboardHolder = []() -> std::optional<std::string> {
    const std::set<int> pids = activeOnGnome();
    if (pids.empty()) return "no window";
    std::vector<std::string> names;
    for (const int pid : pids) names.push_back("pid " + std::to_string(pid));
    return text::join(names, " and ");
  };
  expectEveryKeyLanded(gnome, dir_.path());
}

}  // namespace
}  // namespace lumo
