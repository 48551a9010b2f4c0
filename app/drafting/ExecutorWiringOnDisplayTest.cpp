// The executor's cards on the real test display (Xvfb with openbox), driven the way the
// operator drives them: pointer clicks through XTest at the buttons' screen positions,
// real git in a throw-away repository.
// Before any Qt header: Qt's keyword macros would rewrite the kit headers' names.
#include "app/drafting/ExecutorWiring.hpp"
#include "kit/hands/RunbookLibrary.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "app/cards/ExecutorDryRunCard.hpp"
#include "app/cards/ExecutorReplayCard.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/island/Takeover.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/ScopedEnv.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/hands/ProcessShellRunner.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"
#include "kit/ui-models/TakeoverPolicy.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

using test::NullSystemLog;

// A widget's centre in root coordinates, as the X server places its window.
std::optional<QPoint> screenCentre(const QWidget& widget) {
  const QWidget* window = widget.window();
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> t(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr),
      &std::free);
  if (!t) return std::nullopt;
  const QPoint inWindow = widget.mapTo(window, widget.rect().center());
  return QPoint(t->dst_x, t->dst_y) + inWindow;
}

// Whether a window manager runs on the display: the session starts openbox beside the
// tests, and a window mapped before it runs is adopted (and moved) afterwards.
bool windowManagerRuns() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &std::free);
  if (!atom) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> check(
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                             nullptr),
      &std::free);
  return check && xcb_get_property_value_length(check.get()) > 0;
}

bool xdotool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

// Moves the pointer onto the widget and clicks there, as a person would. The window
// manager may still be placing or stacking the window, so the pointer goes only where the
// X server and Qt agree the widget is, and the button is pressed only once the display
// reports the pointer over it (moving it there again while it does not). A widget below
// the panel's edge is scrolled up with the wheel first. No --sync on the moves: it waits
// for the pointer to leave where it is, 15 s when it is already there (a second scroll, a
// second try); `over` is the wait that matters.
bool clickThroughXTest(const QWidget& widget) {
  const auto over = [&] {
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    return under && (under == &widget || widget.isAncestorOf(under));
  };
  std::optional<QPoint> last;
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired()) {
    const auto at = screenCentre(widget);
    const bool steady = at && at == last && *at == widget.mapToGlobal(widget.rect().center());
    last = at;
    const QWidget* window = widget.window();
    if (steady && !window->rect().contains(widget.mapTo(window, widget.rect().center()))) {
      // Below the panel's bottom edge: the operator scrolls the card with the wheel.
      const auto middle = screenCentre(*window);
      if (middle && xdotool({"mousemove", QString::number(middle->x()),
                             QString::number(middle->y()), "click", "5"}))
        QTest::qWait(200);
      last.reset();
      continue;
    }
    if (steady && xdotool({"mousemove", QString::number(at->x()), QString::number(at->y())}) &&
        QTest::qWaitFor(over, 1000))
      return xdotool({"click", "1"});
    QTest::qWait(100);
  }
  const QWidget* under = QApplication::widgetAt(QCursor::pos());
  ADD_FAILURE() << "the pointer never reached the widget: it is at " << QCursor::pos().x() << ","
                << QCursor::pos().y() << " over "
                << (under ? under->metaObject()->className() : "nothing");
  return false;
}

class ExecutorOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
    ASSERT_TRUE(QTest::qWaitFor(windowManagerRuns, 30000)) << "no window manager on the display";
    presenter.setHost(&drawer);
    drawer.notchAnchor = [this] { return strip.anchorRect(); };
    fs::create_directories(repo);
    git({"git", "init", "-q", repo.string()});
    git({"git", "-C", repo.string(), "config", "--local", "user.email", "old@example.com"});
  }
  void TearDown() override { presenter.setHost(nullptr); }

  void git(const std::vector<std::string>& argv) {
    const auto r = ProcessShellRunner().run(argv, repo.string());
    ASSERT_TRUE(r.ok()) << text::join(argv, " ") << ": " << r.stderr;
  }
  std::string config() const { return readFile(repo / ".git" / "config").value_or("<none>"); }
  RunbookPlan plan() const {
    ObligationSignals obligation;
    obligation.description =
        "Fix the git identity (user.email) of " + repo.string() + " to new@example.com";
    const auto found = RunbookLibrary::gitIdentity(obligation);
    EXPECT_TRUE(found);
    return found.value_or(RunbookPlan{});
  }
  template <class Card>
  Card* settledIn(std::function<PresentedSurface*()> hosted) {
    Card* card = nullptr;
    QTest::qWaitFor(
        [&] {
          card = dynamic_cast<Card*>(hosted());
          // Not the keyboard: a card Lumo puts up by itself never takes it, and waiting for
          // it spent the takeover's debounce before the second session.
          return card && card->isVisible() && !drawer.ticker().isRunning() &&
                 !takeover.ticker().isRunning() && !takeover.isRefitting();
        },
        15000);
    return card;
  }

  QApplication& app = test::qtApp();
  test::TempDir dir;
  test::ScopedEnv global{"GIT_CONFIG_GLOBAL", (dir.path() / "global.gitconfig").string()};
  test::ScopedEnv noSystem{"GIT_CONFIG_NOSYSTEM", "1"};
  fs::path repo = dir.path() / "site";
  QtTimerQueue timers;
  NullSystemLog systemLog;
  NotchIslandBar strip;
  NotchIsland drawer;
  SurfacePresenter presenter{timers, systemLog};
  Takeover takeover;
  TakeoverPolicy policy{TakeoverPolicy::defaultBudget, TakeoverPolicy::defaultDebounceSeconds};
  ActionGate gate;
  HandActivityCenter activity;
  ExecutorWiring wiring{ExecutorWiring::Parts{Workspace(dir.path() / "workspace"),
                                              gate,
                                              activity,
                                              &presenter,
                                              &takeover,
                                              &policy,
                                              {},
                                              [] { return false; },
                                              {}}};
};

// Run it on the dry-run card changes the repository; the finished session's replay takes
// the centre of the screen; its Undo puts the configuration back byte for byte.
TEST_F(ExecutorOnDisplay, RunItChangesTheRepositoryAndUndoRestoresItExactly) {
  const std::string before = config();
  ASSERT_NE(before.find("old@example.com"), std::string::npos) << before;
  wiring.presentDryRun("acme", "Acme", plan());
  auto* dryRun = settledIn<ExecutorDryRunCard>([&] { return drawer.hostedCard(); });
  ASSERT_TRUE(dryRun);
  EXPECT_EQ(config(), before) << "the dry run changes nothing";

  ASSERT_TRUE(clickThroughXTest(*dryRun->runButton()));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return config().find("new@example.com") != std::string::npos; }, 15000))
      << config();
  EXPECT_EQ(config().find("old@example.com"), std::string::npos);

  auto* replay = settledIn<ExecutorReplayCard>([&] { return takeover.card(); });
  ASSERT_TRUE(replay) << "the first finished session takes over the screen";
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return takeover.phase() == TakeoverMotion::Phase::shown; }, 15000));
  EXPECT_TRUE(wiring.flow().replayInTakeover());
  EXPECT_EQ(policy.used(), 1);
  const auto undo = replay->buttons("Undo");
  ASSERT_EQ(undo.size(), 1u);
  ASSERT_TRUE(clickThroughXTest(*undo.front()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return config() == before; }, 15000)) << config();

  // Undo re-presents the replay in place, without asking the policy again.
  auto* after = settledIn<ExecutorReplayCard>([&] { return takeover.card(); });
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->buttons("Undo").empty()) << "nothing is left to undo";
  EXPECT_EQ(policy.used(), 1);
  ASSERT_TRUE(clickThroughXTest(*after->buttons("Dismiss").front()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !takeover.isShowing(); }, 15000));
  EXPECT_FALSE(wiring.flow().replayInTakeover());

  // A second session inside the debounce stays in the island.
  wiring.presentDryRun("acme", "Acme", plan());
  dryRun = settledIn<ExecutorDryRunCard>([&] { return drawer.hostedCard(); });
  ASSERT_TRUE(dryRun);
  ASSERT_TRUE(clickThroughXTest(*dryRun->runButton()));
  EXPECT_TRUE(settledIn<ExecutorReplayCard>([&] { return drawer.hostedCard(); }));
  EXPECT_FALSE(takeover.isShowing());
  EXPECT_FALSE(wiring.flow().replayInTakeover());
  EXPECT_EQ(policy.used(), 1);
}

}  // namespace
}  // namespace lumo
