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
#include "app/testing/PushedTyping.hpp"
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

using test::Desktop;
using test::expectEveryKeyLanded;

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
  std::set<int> pids = test::activePids();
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
  gnome.type = [keys](const std::string& text) { return keys->type(text, 70); };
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

// The test above compares every character typed with its field, so the tests' keyboard must
// type each key once. It presses and releases a key with a call to the shell each; a loaded
// shell, drawing in software, once stalled between the two past the repeat delay, and the
// field repeated the key ("zeds" landed as "zedsss…"), which read as keys lost to the card.
// The test desktop runs without key repeat: a key held long types once.
TEST_F(PushedTypingOnGnome, AKeyTheTestsHoldLongTypesOnce) {
  if (!ready()) return;
  Probe probe({"--title", "Held key", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(test::bringToFront(*keyboard, probe.pid()));
  // A first key that lands says the field has the keyboard (Alt+Tab may drop one).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return keyboard->type("a", 0) &&
               QTest::qWaitFor([&] { return probe.fieldText().value_or("").ends_with("a"); }, 3000);
      },
      30000));
  const std::string before = probe.fieldText().value_or("");
  ASSERT_TRUE(keyboard->key('x', true));
  QTest::qWait(1500);  // the hold itself: three times the desktop's usual repeat delay
  ASSERT_TRUE(keyboard->key('x', false));
  ASSERT_TRUE(keyboard->type("y", 0));
  // Keys land in order: once the "y" is in, so is everything the held "x" typed.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return probe.fieldText().value_or("").ends_with("y"); }, 10000));
  EXPECT_EQ(probe.fieldText(), before + "xy");
}

}  // namespace
}  // namespace lumo
