// The island on the GNOME test desktop, where Lumo runs on XWayland: its panel hangs at the
// top centre just below the shell's top bar, and the native window the operator works in
// keeps the keyboard.
#include "app/platform/portal/test/GnomeSession.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/island/test/HeldPushes.hpp"
#include "app/island/test/KeyCard.hpp"
#include "app/platform/x11/X11Focus.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/XcbFrame.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

using test::NullSystemLog;

using test::xcbFrame;

bool overrideRedirect(const QWidget& w) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(
          c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(w.winId())), nullptr),
      &std::free);
  return attributes && attributes->override_redirect;
}

using test::KeyCard;

// The window XWayland's window manager calls active: none (0) while a native window has the
// keyboard.
xcb_window_t x11Active() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11ActiveWindow(x11->connection()).value_or(0);
}

class IslandOnGnome : public test::GnomeTest {
 protected:
  IslandOnGnome() : GnomeTest("xcb") {}
  void SetUp() override {
    GnomeTest::SetUp();
    if (!ready()) return;
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    strip = std::make_unique<NotchIslandBar>();
    drawer = std::make_unique<NotchIsland>();
    presenter = std::make_unique<SurfacePresenter>(timers, systemLog);
    presenter->setHost(drawer.get());
    drawer->notchAnchor = [this] { return strip->anchorRect(); };
  }
  void TearDown() override {
    if (presenter) presenter->setHost(nullptr);
  }

  QtTimerQueue timers;
  NullSystemLog systemLog;
  std::unique_ptr<NotchIslandBar> strip;
  std::unique_ptr<NotchIsland> drawer;
  std::unique_ptr<SurfacePresenter> presenter;
};

TEST_F(IslandOnGnome, HangsBelowTheTopBarWhileTheNativeWindowKeepsTheKeyboard) {
  if (!ready()) return;
  test::Probe gtk({"--title", "Island focus", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(gtk.ok());
  ASSERT_TRUE(test::bringToFront(*keyboard, gtk.pid())) << "the native window never became active";

  ASSERT_TRUE(presenter->show("Lumo on GNOME", 30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer->ticker().isRunning(); }, 10000));
  ASSERT_TRUE(drawer->panel().isVisible());
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect frame = xcbFrame(drawer->panel());
  // The top bar's height is the work area's offset the desktop publishes.
  const int topBar = screen->availableGeometry().top();
  EXPECT_GT(topBar, 0) << "the desktop publishes no work area below its top bar";
  EXPECT_EQ(frame.top(), topBar);
  EXPECT_NEAR(frame.center().x(), screen->geometry().center().x(), 1);
  EXPECT_GT(frame.height(), 0);

  // Unmanaged: the window manager never gives it the focus nor lists it among the windows.
  EXPECT_TRUE(overrideRedirect(drawer->panel()));

  // Shown and moving for a while: the native window is still the one with the keyboard.
  QTest::qWait(1500);
  EXPECT_TRUE(test::isActive(gtk.pid())) << "the island took the focus";
  EXPECT_FALSE(drawer->panel().isActiveWindow());
}

// A summoned card over an X client (XWayland) in front: it takes the keyboard, Esc closes it
// and nothing reaches the client, which has the keyboard back afterwards. Focus given to the
// panel as it mapped could leave mutter sending keys to no window: the panel grabs instead.
TEST_F(IslandOnGnome, ASummonedCardTakesTheKeysFromAnXClient) {
  if (!ready()) return;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  test::Probe x11({"--title", "X notes", "--edit", "", "--focus-edit"});
  unsetenv("QT_QPA_PLATFORM");
  ASSERT_TRUE(x11.ok());
  ASSERT_TRUE(test::bringToFront(*keyboard, x11.pid())) << "the X client never became active";
  // The test's keyboard is a device mutter made for this test alone; XWayland loses the first
  // keys such a device sends (measured: whenever the client was in front without an Alt+Tab,
  // the card's D and Esc reached no X window). A person's keyboard has typed before.
  ASSERT_TRUE(keyboard->tap(0xffe1));  // Shift
  QTest::qWait(200);

  ASSERT_TRUE(presenter->show("Your day", 60));
  presenter->takeKeyboard();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->panel().isActiveWindow(); }, 10000))
      << "the summoned card never took the keyboard";
  ASSERT_TRUE(keyboard->tap(0x64));    // d
  ASSERT_TRUE(keyboard->tap(0xff1b));  // Escape
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->hostedCard() == nullptr; }, 10000));
  EXPECT_EQ(x11.fieldText(), "") << "a key meant for the card reached the X client";

  ASSERT_TRUE(QTest::qWaitFor([&] { return test::isActive(x11.pid()); }, 10000))
      << "the keyboard did not go back to the X client";
  ASSERT_TRUE(keyboard->tap(0x6f));  // o
  EXPECT_TRUE(QTest::qWaitFor([&] { return x11.fieldText() == "o"; }, 10000))
      << x11.fieldText().value_or("(no answer)");
}

// The same over a native GTK entry in front: the card's keys reach the card, none the entry,
// and the entry types again once the card is gone. Focus the panel took on itself as it
// mapped, before the shell had taken the window in, went unseen: the shell kept sending the
// keys to the entry.
TEST_F(IslandOnGnome, ASummonedCardTakesTheKeysFromANativeWindow) {
  if (!ready()) return;
  test::Probe gtk({"--title", "Native notes", "--entry", "", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(gtk.ok());
  ASSERT_TRUE(test::bringToFront(*keyboard, gtk.pid())) << "the native window never became active";

  ASSERT_TRUE(presenter->show("Your day", 60));
  presenter->takeKeyboard();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->panel().isActiveWindow(); }, 10000))
      << "the summoned card never took the keyboard";
  ASSERT_TRUE(keyboard->tap(0x64));    // d
  ASSERT_TRUE(keyboard->tap(0x73));    // s
  ASSERT_TRUE(keyboard->tap(0x7a));    // z
  ASSERT_TRUE(keyboard->tap(0xff1b));  // Escape
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->hostedCard() == nullptr; }, 10000))
      << "Escape never closed the card; the entry holds \""
      << gtk.fieldText().value_or("(no answer)") << "\"";
  EXPECT_EQ(gtk.fieldText(), "") << "a key meant for the card reached the native window";

  ASSERT_TRUE(QTest::qWaitFor([&] { return test::isActive(gtk.pid()); }, 10000))
      << "the keyboard did not go back to the native window";
  ASSERT_TRUE(keyboard->tap(0x6f));  // o
  EXPECT_TRUE(QTest::qWaitFor([&] { return gtk.fieldText() == "o"; }, 10000))
      << gtk.fieldText().value_or("(no answer)");
}

// Lumo puts a decision up by itself (the day card it pushes with a keep/drop row) while the
// operator types in a native window: the card shows and hears nothing, the shell keeps the
// window active and what the operator types reaches it. Summoned, the card takes the keys;
// put away, the window has them again.
TEST_F(IslandOnGnome, APushedDecisionLeavesTheKeyboardWithTheOperatorsWindow) {
  if (!ready()) return;
  test::Probe gtk({"--title", "Operator notes", "--entry", "", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(gtk.ok());
  ASSERT_TRUE(test::bringToFront(*keyboard, gtk.pid())) << "the native window never became active";
  ASSERT_EQ(x11Active(), 0u) << "an X window is active with the native window in front";

  auto* card = new KeyCard("gnomeKeyCard");
  const auto heard = card->heard;
  ASSERT_TRUE(presenter->showCard(*card, SurfaceRank::decision, 24, [] {}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->panel().isVisible(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer->ticker().isRunning(); }, 10000));
  // Standing a while: a keyboard taken as the panel maps, or asked for again, shows by now.
  QTest::qWait(1500);
  EXPECT_FALSE(drawer->panel().isActiveWindow()) << "the pushed card took the keyboard";
  EXPECT_EQ(x11Active(), 0u) << "the pushed card became the active window";
  EXPECT_TRUE(test::isActive(gtk.pid())) << "the native window lost the active state";
  ASSERT_TRUE(keyboard->tap(0x6e));  // n
  ASSERT_TRUE(keyboard->tap(0x6f));  // o
  std::optional<std::string> text;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (text = gtk.fieldText()) == "no"; }, 10000))
      << "the keys typed did not reach the operator's window: " << text.value_or("(no answer)");
  EXPECT_TRUE(heard->empty()) << "the pushed card heard the operator's typing";

  // The operator summons it: the card hears Return, Esc puts it away, the entry gets neither.
  presenter->takeKeyboard();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->panel().isActiveWindow(); }, 10000))
      << "the summoned card never took the keyboard";
  ASSERT_TRUE(keyboard->tap(0xff0d));  // Return
  EXPECT_TRUE(QTest::qWaitFor([&] { return !heard->empty(); }, 10000))
      << "the summoned card never heard Return";
  EXPECT_EQ(*heard, std::vector<KeyPress::Key>{KeyPress::Key::returnKey});
  ASSERT_TRUE(keyboard->tap(0xff1b));  // Escape
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->hostedCard() == nullptr; }, 10000))
      << "Escape never put the card away";
  EXPECT_EQ(gtk.fieldText(), std::optional<std::string>("no"))
      << "a key meant for the card reached the native window";

  ASSERT_TRUE(QTest::qWaitFor([&] { return test::isActive(gtk.pid()); }, 10000))
      << "the keyboard did not go back to the native window";
  ASSERT_TRUE(keyboard->tap(0x77));  // w
  EXPECT_TRUE(QTest::qWaitFor([&] { return (text = gtk.fieldText()) == "now"; }, 10000))
      << text.value_or("(no answer)");
}

// The person holds a card they summoned; Lumo puts one of its own up (the call's notes, a
// runbook's replay, a health card). Their next Return, D and letters press nothing on either
// card and land in their native window; a card ranked below the held one waits for Esc and
// then shows without taking the keyboard back.
TEST_F(IslandOnGnome, ACardPutUpOverAHeldOneTakesNoKeyAndTheLettersLandInTheWindow) {
  if (!ready()) return;
  const std::string typed = "dsx notes";
  int round = 0;
  for (const auto& push : test::heldPushes()) {
    SCOPED_TRACE(push.name);
    test::Probe gtk(
        {"--title", QString("Held card %1").arg(++round), "--entry", "", "--focus-edit"},
        LUMO_GTK_PROBE);
    ASSERT_TRUE(gtk.ok());
    ASSERT_TRUE(test::bringToFront(*keyboard, gtk.pid()));
    const auto lumoHoldsKeys = [&] { return drawer->panel().isActiveWindow() && x11Active() != 0; };
    const auto windowHoldsKeys = [&] { return test::isActive(gtk.pid()) && x11Active() == 0; };

    auto* held = new KeyCard("gnomeHeldCard");
    const auto heldHeard = held->heard;
    ASSERT_TRUE(push.summon(*presenter, *held));
    presenter->takeKeyboard();
    ASSERT_TRUE(QTest::qWaitFor(lumoHoldsKeys, 10000)) << "the summoned card never held the keys";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer->ticker().isRunning(); }, 10000));

    auto* pushed = new KeyCard("gnomePushedCard");
    const auto heard = pushed->heard;
    ASSERT_TRUE(push.push(*presenter, *pushed));
    if (push.waits) {
      EXPECT_EQ(presenter->waitingCount(), 1u) << "the card was dropped under the held one";
      EXPECT_EQ(drawer->hostedCard(), held);
      ASSERT_TRUE(keyboard->tap(0xff1b));  // Escape, to the held card
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->hostedCard() == pushed; }, 10000))
        << "the card never came";
    const int refusedBefore = drawer->keysRefused();
    ASSERT_TRUE(QTest::qWaitFor(windowHoldsKeys, 10000))
        << "the keyboard did not go back to the native window";

    ASSERT_TRUE(keyboard->tap(0xff0d));  // Return
    ASSERT_TRUE(keyboard->type(typed, 70));
    (void)QTest::qWaitFor([&] { return gtk.fieldText() == typed; }, 10000);
    const std::string landed = gtk.fieldText().value_or("");
    std::printf("lumo \u27eb %s on GNOME: %zu keys acted, %ld of %zu characters lost\n",
                push.name.c_str(), heard->size() + heldHeard->size(),
                std::max(0L, long(typed.size()) - long(landed.size())), typed.size());
    EXPECT_EQ(landed, typed) << "letters typed after the card came did not reach the window";
    EXPECT_TRUE(heard->empty()) << "the new card heard the person's keys";
    EXPECT_TRUE(heldHeard->empty()) << "the held card heard keys after the new one came";
    EXPECT_EQ(drawer->hostedCard(), pushed) << "a key dismissed or replaced the new card";
    EXPECT_FALSE(lumoHoldsKeys()) << "the new card holds the keyboard";
    EXPECT_EQ(drawer->keysRefused(), refusedBefore) << "keys reached the card and were dropped";
    EXPECT_FALSE(drawer->heldByPerson());
    presenter->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->hostedCard() == nullptr; }, 10000));
  }
}

}  // namespace
}  // namespace lumo
