// The island on the sway test desktop, where the drawer is a layer of the compositor's: a
// layer that asks for the keyboard gets all of it, until the operator clicks another
// window. So only a card the operator summoned or clicked holds it; a card Lumo put up by
// itself, a decision included, leaves the keyboard with the window the operator works in.
// This program's own Qt runs on the compositor, as the app does there.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/island/IslandCard.hpp"
#include "app/island/LayerMirror.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/island/Takeover.hpp"
#include "app/island/test/HeldPushes.hpp"
#include "app/island/test/KeyCard.hpp"
#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/platform/wayland/VirtualKeyboard.hpp"
#include "app/platform/wayland/test/VirtualPointer.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

using test::WaylandSession;

constexpr int kWait = 30000;

using test::KeyCard;

// Whose window sway gives the keyboard: the process's pid, 0 for none.
int focusedPid() {
  const auto focus = SwayIpc::focus(WaylandSession::swaySocket());
  return focus && focus->window ? focus->pid : 0;
}

// Sway gives the probe's window the keyboard, as a person's click on it does; true once
// it has it.
bool givenTheKeyboard(const test::Probe& probe) {
  const QString toProbe = QString("[pid=%1] focus").arg(probe.pid());
  return QTest::qWaitFor([&] { return WaylandSession::sway(toProbe); }, 60000) &&
         QTest::qWaitFor([&] { return focusedPid() == probe.pid(); }, kWait);
}

class IslandOnSway : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WaylandSession::socket().empty())
      GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, scripts/run-tests)";
    // This program's Qt and what it starts are clients of the compositor.
    WaylandSession::enterForChildren();
    test::qtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    // Sway makes a window active only while its seat has a keyboard.
    keyboard = std::make_unique<VirtualKeyboard>(WaylandSession::socket());
    ASSERT_TRUE(keyboard->isAvailable()) << keyboard->error();
    drawer = std::make_unique<NotchIsland>();
    presenter = std::make_unique<SurfacePresenter>(timers, systemLog);
    presenter->setHost(drawer.get());
  }
  void TearDown() override {
    if (presenter) presenter->setHost(nullptr);
  }

  LayerMirror* layer() const { return drawer->panel().findChild<LayerMirror*>(); }

  QtTimerQueue timers;
  test::NullSystemLog systemLog;
  std::unique_ptr<VirtualKeyboard> keyboard;
  std::unique_ptr<NotchIsland> drawer;
  std::unique_ptr<SurfacePresenter> presenter;
};

// Lumo puts a decision up by itself (the day card it pushes with a keep/drop row): it shows
// on the layer and hears nothing, while sway keeps the operator's window focused and what
// they type reaches it. Summoned, the card takes the keys; put away, the window has them.
TEST_F(IslandOnSway, APushedDecisionLeavesTheKeyboardWithTheOperatorsWindow) {
  test::Probe probe({"--title", "Operator notes", "--view", "notes", "--focus-edit"},
                    LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(givenTheKeyboard(probe));

  auto* card = new KeyCard("swayKeyCard");
  const auto heard = card->heard;
  ASSERT_TRUE(presenter->showCard(*card, SurfaceRank::decision, 24, [] {}));
  ASSERT_NE(layer(), nullptr) << "the drawer is not on the compositor's layer";
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->isPresented() && layer()->isShown(); }, kWait));
  // Frames go on being sent while it stands; each would ask for the keyboard if it wanted it.
  QTest::qWait(1500);
  EXPECT_FALSE(drawer->holdsKeyboardOnLayer());
  EXPECT_EQ(focusedPid(), probe.pid()) << "the pushed card took the window's focus";
  ASSERT_TRUE(keyboard->press(VirtualKeyboard::Key::backSpace));
  std::optional<std::string> text;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "note"; }, kWait))
      << "the key typed did not reach the operator's window: " << text.value_or("(no answer)");
  EXPECT_TRUE(heard->empty());

  // The operator summons it: the card has the keys, the window none of them.
  presenter->takeKeyboard();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->holdsKeyboardOnLayer(); }, kWait))
      << "the summoned card never took the keyboard";
  ASSERT_TRUE(keyboard->press(VirtualKeyboard::Key::returnKey));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !heard->empty(); }, kWait));
  EXPECT_EQ(heard->size(), 1u);
  EXPECT_EQ(probe.fieldText(), std::optional<std::string>("note"));

  presenter->hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return focusedPid() == probe.pid(); }, kWait))
      << "the keyboard did not go back to the operator's window";
  ASSERT_TRUE(keyboard->press(VirtualKeyboard::Key::backSpace));
  EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "not"; }, kWait))
      << text.value_or("(no answer)");
}

// The drawer and the takeover each put a decision up by themselves: keys typed before a
// click stay with the operator's window; a click on the card gives it the keyboard (on the
// layer, where no window-level click is seen); Esc puts it away and the window has the keys.
TEST_F(IslandOnSway, AClickGivesAPushedCardTheKeyboardAndEscGivesItBack) {
  if (QStandardPaths::findExecutable("wtype").isEmpty())
    GTEST_SKIP() << "wtype is not installed (scripts/install-deps)";
  test::VirtualPointer hand(WaylandSession::socket());
  ASSERT_TRUE(hand.isAvailable()) << hand.error();
  Takeover takeover;
  struct Surface {
    std::string name;
    std::function<bool(KeyCard*)> push;
    std::function<NotchPanel&()> panel;
    std::function<bool()> presented, gone;
    // Where the card lies on the output: the drawer's layer hangs at the top centre, the
    // takeover's where Qt placed its panel.
    std::function<QPoint(QSize output)> onCard;
  };
  const std::vector<Surface> surfaces = {
      {"the drawer",
       [&](KeyCard* card) { return presenter->showCard(*card, SurfaceRank::decision, 60, [] {}); },
       [&]() -> NotchPanel& { return drawer->panel(); }, [&] { return drawer->isPresented(); },
       [&] { return drawer->hostedCard() == nullptr && !drawer->panel().isVisible(); },
       [&](QSize output) { return QPoint(output.width() / 2, drawer->panel().height() - 24); }},
      {"the takeover",
       [&](KeyCard* card) { return takeover.present(card, true, std::nullopt, [] {}); },
       [&]() -> NotchPanel& { return takeover.panel(); }, [&] { return takeover.isPresented(); },
       [&] { return !takeover.isShowing() && !takeover.panel().isVisible(); },
       [&](QSize) { return takeover.panel().geometry().center(); }},
  };
  const QSize output = QGuiApplication::primaryScreen()->geometry().size();
  int round = 0;
  for (const auto& surface : surfaces) {
    const std::string label = surface.name;
    test::Probe probe(
        {"--title", QString("Operator notes %1").arg(++round), "--view", "notes", "--focus-edit"},
        LUMO_GTK_PROBE);
    ASSERT_TRUE(probe.ok()) << label;
    ASSERT_TRUE(givenTheKeyboard(probe)) << label;

    auto* card = new KeyCard("swayClickCard");
    const auto heard = card->heard;
    ASSERT_TRUE(surface.push(card)) << label;
    LayerMirror* mirror = surface.panel().findChild<LayerMirror*>();
    ASSERT_NE(mirror, nullptr) << label << " is not on the compositor's layer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.presented() && mirror->isShown(); }, kWait))
        << label;
    QTest::qWait(1000);
    // Typed before the click: the operator's window has it.
    ASSERT_TRUE(keyboard->press(VirtualKeyboard::Key::backSpace)) << label;
    std::optional<std::string> text;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "note"; }, kWait))
        << label << ": a key typed before the click did not reach the window: "
        << text.value_or("(no answer)");
    EXPECT_FALSE(mirror->hasKeyboard()) << label;
    EXPECT_TRUE(heard->empty()) << label;

    // A click on the card, where the layer shows it.
    const QPoint at = surface.onCard(output);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          hand.click(at.x(), at.y(), output.width(), output.height());
          return QTest::qWaitFor([&] { return mirror->hasKeyboard(); }, 1000);
        },
        kWait))
        << label << ": a click on the card did not give it the keyboard";
    ASSERT_TRUE(keyboard->press(VirtualKeyboard::Key::returnKey)) << label;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !heard->empty(); }, kWait)) << label;
    EXPECT_EQ(heard->size(), 1u) << label;
    EXPECT_EQ(probe.fieldText(), std::optional<std::string>("note")) << label;

    // Esc puts the card away; the window it came from types again.
    ASSERT_EQ(QProcess::execute("wtype", {"-k", "Escape"}), 0) << label;
    EXPECT_TRUE(QTest::qWaitFor(surface.gone, kWait)) << label << ": Esc left the card up";
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedPid() == probe.pid(); }, kWait))
        << label << ": the keyboard did not go back to the operator's window";
    ASSERT_TRUE(keyboard->press(VirtualKeyboard::Key::backSpace)) << label;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "not"; }, kWait))
        << label << ": " << text.value_or("(no answer)");
    EXPECT_EQ(heard->size(), 1u) << label << ": the card heard keys after Esc";
  }
}

// A card that took the keyboard (the drawer summoned, the takeover clicked) gives it up when
// the operator clicks their own window: the word they type there lands whole and the card
// hears none of it. A click on the card gives it the keys again, and Esc puts it away.
TEST_F(IslandOnSway, AClickOnTheOperatorsWindowTakesTheKeyboardFromTheCard) {
  if (QStandardPaths::findExecutable("wtype").isEmpty())
    GTEST_SKIP() << "wtype is not installed (scripts/install-deps)";
  test::VirtualPointer hand(WaylandSession::socket());
  ASSERT_TRUE(hand.isAvailable()) << hand.error();
  Takeover takeover;
  const QSize output = QGuiApplication::primaryScreen()->geometry().size();
  const auto click = [&](QPoint at) {
    hand.click(at.x(), at.y(), output.width(), output.height());
  };
  struct Surface {
    std::string name;
    std::function<bool(KeyCard*)> push;
    std::function<NotchPanel&()> panel;
    std::function<bool()> presented, gone;
    std::function<QPoint()> onCard;
    // How the operator first gives the card the keyboard.
    std::function<void(LayerMirror*)> take;
  };
  const std::vector<Surface> surfaces = {
      {"the drawer",
       [&](KeyCard* card) { return presenter->showCard(*card, SurfaceRank::decision, 60, [] {}); },
       [&]() -> NotchPanel& { return drawer->panel(); }, [&] { return drawer->isPresented(); },
       [&] { return drawer->hostedCard() == nullptr && !drawer->panel().isVisible(); },
       [&] { return QPoint(output.width() / 2, drawer->panel().height() - 24); },
       [&](LayerMirror*) { presenter->takeKeyboard(); }},
      {"the takeover",
       [&](KeyCard* card) { return takeover.present(card, true, std::nullopt, [] {}); },
       [&]() -> NotchPanel& { return takeover.panel(); }, [&] { return takeover.isPresented(); },
       [&] { return !takeover.isShowing() && !takeover.panel().isVisible(); },
       [&] { return takeover.panel().geometry().center(); },
       [&](LayerMirror* mirror) {
         QTest::qWaitFor(
             [&] {
               click(takeover.panel().geometry().center());
               return QTest::qWaitFor([&] { return mirror->hasKeyboard(); }, 1000);
             },
             kWait);
       }},
  };
  int round = 0;
  for (const auto& surface : surfaces) {
    const std::string label = surface.name;
    test::Probe probe(
        {"--title", QString("Operator field %1").arg(++round), "--view", "notes", "--focus-edit"},
        LUMO_GTK_PROBE);
    ASSERT_TRUE(probe.ok()) << label;
    ASSERT_TRUE(givenTheKeyboard(probe)) << label;
    const auto windows = SwayIpc::windowsOf(WaylandSession::swaySocket(), probe.pid());
    ASSERT_FALSE(windows.empty()) << label;
    // Low in the text view, right of its one line: the caret stays at the end of "notes".
    const LayoutRect field = windows.front().content;
    const QPoint onWindow(field.x + field.width - 12, field.y + field.height - 12);

    auto* card = new KeyCard("swayClickAwayCard");
    const auto heard = card->heard;
    ASSERT_TRUE(surface.push(card)) << label;
    LayerMirror* mirror = surface.panel().findChild<LayerMirror*>();
    ASSERT_NE(mirror, nullptr) << label << " is not on the compositor's layer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.presented() && mirror->isShown(); }, kWait))
        << label;
    surface.take(mirror);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mirror->hasKeyboard(); }, kWait))
        << label << ": the card never took the keyboard";
    ASSERT_TRUE(keyboard->press(VirtualKeyboard::Key::returnKey)) << label;
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard->size() == 1; }, kWait)) << label;

    // The operator clicks their window and types a word full of the card's letters.
    click(onWindow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mirror->hasKeyboard(); }, kWait))
        << label << ": a click on the operator's window left the keyboard on the card";
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedPid() == probe.pid(); }, kWait)) << label;
    ASSERT_EQ(QProcess::execute("wtype", {"dozes"}), 0) << label;
    std::optional<std::string> text;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "notesdozes"; }, kWait))
        << label << ": the word did not land whole: " << text.value_or("(no answer)");
    // Frames go on being sent; none may ask for the keyboard again by itself.
    QTest::qWait(1000);
    EXPECT_FALSE(mirror->hasKeyboard()) << label;
    EXPECT_EQ(focusedPid(), probe.pid()) << label;
    EXPECT_EQ(heard->size(), 1u) << label << ": the card heard the operator's word";
    EXPECT_TRUE(surface.presented()) << label << ": the card went away";

    // A click on the card gives it the keys again; Esc puts it away.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          click(surface.onCard());
          return QTest::qWaitFor([&] { return mirror->hasKeyboard(); }, 1000);
        },
        kWait))
        << label << ": a click on the card did not give it the keyboard again";
    ASSERT_EQ(QProcess::execute("wtype", {"-k", "Escape"}), 0) << label;
    EXPECT_TRUE(QTest::qWaitFor(surface.gone, kWait)) << label << ": Esc left the card up";
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedPid() == probe.pid(); }, kWait))
        << label << ": the keyboard did not go back to the operator's window";
    ASSERT_TRUE(keyboard->press(VirtualKeyboard::Key::backSpace)) << label;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "notesdoze"; }, kWait))
        << label << ": " << text.value_or("(no answer)");
    EXPECT_EQ(heard->size(), 1u) << label;
  }
}

// The person holds a card they summoned; Lumo puts one of its own up (the call's notes, a
// runbook's replay, a health card). Their next Return, D and letters press nothing on either
// card and land in their window; a card ranked below the held one waits for Esc and then
// shows without taking the keyboard back.
TEST_F(IslandOnSway, ACardPutUpOverAHeldOneTakesNoKeyAndTheLettersLandInTheWindow) {
  if (QStandardPaths::findExecutable("wtype").isEmpty())
    GTEST_SKIP() << "wtype is not installed (scripts/install-deps)";
  const std::string typed = "dsx notes";
  int round = 0;
  for (const auto& push : test::heldPushes()) {
    SCOPED_TRACE(push.name);
    test::Probe probe(
        {"--title", QString("Held card %1").arg(++round), "--entry", "", "--focus-edit"},
        LUMO_GTK_PROBE);
    ASSERT_TRUE(probe.ok());
    ASSERT_TRUE(givenTheKeyboard(probe));

    auto* held = new KeyCard("swayHeldCard");
    const auto heldHeard = held->heard;
    ASSERT_TRUE(push.summon(*presenter, *held));
    presenter->takeKeyboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->holdsKeyboardOnLayer(); }, kWait))
        << "the summoned card never held the keys";

    auto* pushed = new KeyCard("swayPushedCard");
    const auto heard = pushed->heard;
    ASSERT_TRUE(push.push(*presenter, *pushed));
    if (push.waits) {
      EXPECT_EQ(presenter->waitingCount(), 1u) << "the card was dropped under the held one";
      EXPECT_EQ(drawer->hostedCard(), held);
      ASSERT_EQ(QProcess::execute("wtype", {"-k", "Escape"}), 0);  // to the held card
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->hostedCard() == pushed; }, kWait))
        << "the card never came";
    const int refusedBefore = drawer->keysRefused();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedPid() == probe.pid(); }, kWait))
        << "the keyboard did not go back to the window";

    ASSERT_TRUE(keyboard->press(VirtualKeyboard::Key::returnKey));
    ASSERT_EQ(QProcess::execute("wtype", {"-d", "40", QString::fromStdString(typed)}), 0);
    (void)QTest::qWaitFor([&] { return probe.fieldText() == typed; }, kWait);
    const std::string landed = probe.fieldText().value_or("");
    std::printf("lumo \u27eb %s on sway: %zu keys acted, %ld of %zu characters lost\n",
                push.name.c_str(), heard->size() + heldHeard->size(),
                std::max(0L, long(typed.size()) - long(landed.size())), typed.size());
    EXPECT_EQ(landed, typed) << "letters typed after the card came did not reach the window";
    EXPECT_TRUE(heard->empty()) << "the new card heard the person's keys";
    EXPECT_TRUE(heldHeard->empty()) << "the held card heard keys after the new one came";
    EXPECT_EQ(drawer->hostedCard(), pushed) << "a key dismissed or replaced the new card";
    EXPECT_FALSE(drawer->holdsKeyboardOnLayer()) << "the new card holds the keyboard";
    EXPECT_EQ(drawer->keysRefused(), refusedBefore) << "keys reached the card and were dropped";
    EXPECT_FALSE(drawer->heldByPerson());
    presenter->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->hostedCard() == nullptr; }, kWait));
  }
}

}  // namespace
}  // namespace lumo
