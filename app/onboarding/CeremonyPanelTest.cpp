/*
 * Drives a real panel window through showing, replacing and dismissing cards, and checks its
 * frame, opacity, children and keys. Geometry and deletion settle through animations and the event
 * loop, so the tests wait for an end state instead of reading it straight after a call; values
 * read at once are the start of a motion. The reduced-motion source is shared by the whole
 * program, so a test sets it before the first card is presented and the fixture clears it
 * afterwards. The last test talks to the X11 window manager and is skipped on other platforms.
 */
#include "app/onboarding/CeremonyPanel.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <cstring>

#include "app/island/KeyForwardingPanel.hpp"
#include "app/island/Motion.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// The margins are zero and the content's height is fixed, so the card needs exactly `height` and a
// test can compare the window with that number. The card has no parent: `present` takes it over.
QWidget* cardOfHeight(int height) {
  auto* card = new QWidget;
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  content->setFixedHeight(height);
  layout->addWidget(content);
  return card;
}

class CeremonyPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
  void TearDown() override { Motion::setReducedSource({}); }

  static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(CeremonyPanelTest, ShortCardsGetTheMinimumAndTallOnesGrowCentred) {
  CeremonyPanel panel;
  Motion::setReducedSource([] { return true; });
  panel.present(cardOfHeight(80));
  KeyForwardingPanel* window = panel.window();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->geometry() == panel.fittedFrame(); }));
  // Plain numbers instead of the panel's constants, so a changed constant fails here. The card
  // needs 80, so the 200 minimum decides.
  EXPECT_EQ(window->size(), QSize(468, 200));
  // QRect::center() rounds to whole pixels, so a centred window can be one off: in an area 1055
  // high from 0 the centre is 527, while a 200 high window at 427 has its centre at 526.
  EXPECT_NEAR(window->geometry().center().x(), available().center().x(), 1);
  EXPECT_NEAR(window->geometry().center().y(), available().center().y(), 1);

  panel.present(cardOfHeight(420));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->height() == 420; }));
  EXPECT_EQ(window->width(), 468);
  EXPECT_NEAR(window->geometry().center().y(), available().center().y(), 1);
}

TEST_F(CeremonyPanelTest, ACrossFadeLeavesExactlyOneCard) {
  CeremonyPanel panel;
  panel.present(cardOfHeight(100));
  // A QPointer turns null when its widget is deleted, which is how the test sees the old card go.
  QPointer<QWidget> first = panel.current();
  panel.present(cardOfHeight(100));
  QPointer<QWidget> second = panel.current();
  EXPECT_NE(first, second);
  // Each card sits in its own scroll, which goes with it.
  const auto hosted = [&] {
    return panel.host()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull() && hosted().size() == 1; }))
      << hosted().size();
  const auto* scroll = qobject_cast<QScrollArea*>(hosted().front());
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->widget(), second);
}

TEST_F(CeremonyPanelTest, TheFirstShowDropsTenUnlessMotionIsReduced) {
  for (bool reduced : {false, true}) {
    Motion::setReducedSource([reduced] { return reduced; });
    CeremonyPanel panel;
    panel.present(cardOfHeight(100));
    // No event loop turn has run since `present`, so the window still stands where its drop
    // starts: 10 above the fitted frame, or on it with motion reduced. Each pass needs a new
    // panel, as only a first show drops.
    const QRect fitted = panel.fittedFrame();
    EXPECT_EQ(panel.window()->y(), fitted.y() - (reduced ? 0 : 10)) << reduced;
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.window()->pos() == fitted.topLeft(); }));
  }
}

// A card that comes while the first show still drops into place (the operator clicks on
// at once) ends where its own height needs, not where the drop was headed: the drop runs
// longer than the move and, left running, would finish last.
TEST_F(CeremonyPanelTest, ACardDuringTheDropEndsWhereItsHeightNeeds) {
  Motion::setReducedSource([] { return false; });
  CeremonyPanel panel;
  panel.present(cardOfHeight(100));
  panel.present(cardOfHeight(500));
  const QRect fitted = panel.fittedFrame();
  // Were both cards fitted to the minimum height, the two motions would end in the same place and
  // the test would prove nothing.
  ASSERT_NE(fitted.height(), CeremonyPanel::kMinHeight);
  // Past both motions' ends: the frame holds still where the taller card needs it.
  QTest::qWait(CeremonyPanel::kFirstShowMs + 200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.window()->geometry() == fitted; }, 2000))
      << panel.window()->geometry().y() << " against " << fitted.y();
  // A motion still running would move the frame off its match within this wait.
  QTest::qWait(100);
  EXPECT_EQ(panel.window()->geometry(), fitted);
}

TEST_F(CeremonyPanelTest, DismissingHidesOnceAndDropsTheCard) {
  CeremonyPanel panel;
  panel.dismiss();  // never shown: nothing happens
  EXPECT_FALSE(panel.isVisible());
  panel.present(cardOfHeight(100));
  QPointer<QWidget> card = panel.current();
  EXPECT_TRUE(panel.isVisible());
  panel.dismiss();
  // The panel counts as hidden at once, while its window may still be fading; the wait below
  // covers the window and the card's deletion.
  EXPECT_FALSE(panel.isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.window()->isVisible() && card.isNull(); }));
  EXPECT_EQ(panel.window()->windowOpacity(), 1.0);
  EXPECT_EQ(panel.current(), nullptr);
  panel.dismiss();
  EXPECT_FALSE(panel.window()->isVisible());
}

// Nothing behind the panel shows through its card: the material inside the rounded
// outline is opaque, and the fade-in ends at full opacity.
TEST_F(CeremonyPanelTest, TheCardIsOpaque) {
  Motion::setReducedSource([] { return false; });
  CeremonyPanel panel;
  panel.present(cardOfHeight(200));
  QTest::qWait(CeremonyPanel::kFirstShowMs + 300);
  EXPECT_EQ(panel.window()->windowOpacity(), 1.0);
  const QImage image = panel.window()->grab().toImage();
  // 22 pixels in from both edges lies past the centre of the corner's arc, which is at 20, so the
  // sampled points are inside the rounded outline.
  const int r = int(CeremonyPanel::kCornerRadius) + 2;
  for (const QPoint at : {QPoint(image.width() / 2, image.height() / 2), QPoint(r, r),
                          QPoint(image.width() - r, image.height() - r)})
    EXPECT_EQ(qAlpha(image.pixel(at)), 255) << at.x() << "," << at.y();
}

TEST_F(CeremonyPanelTest, KeysGoToTheOwnerFirst) {
  CeremonyPanel panel;
  std::vector<KeyPress::Key> seen;
  panel.onKey = [&](const KeyPress& key) {
    seen.push_back(key.key);
    return true;
  };
  panel.present(cardOfHeight(100));
  QTest::keyClick(panel.window(), Qt::Key_Escape);
  QTest::keyClick(panel.window(), Qt::Key_A);
  // Two entries for two clicks: a key's release is not handed on. A letter arrives as `other`.
  EXPECT_EQ(seen, (std::vector<KeyPress::Key>{KeyPress::Key::escape, KeyPress::Key::other}));
}

TEST_F(CeremonyPanelTest, OnTheTestDisplayItTakesTheKeyboardOnEveryDesktop) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
  CeremonyPanel panel;
  panel.present(cardOfHeight(100));
  KeyForwardingPanel* window = panel.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->onAllDesktops(); }));
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  // The window manager's close (as a pager or a close shortcut asks it) is refused.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  const char* name = "_NET_CLOSE_WINDOW";
  // The 0 makes the server create the atom if it does not exist yet. The reply is the caller's to
  // free, once the atom is copied out.
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
  ASSERT_NE(reply, nullptr);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = xcb_window_t(window->winId());
  message.type = reply->atom;
  message.data.data32[1] = 2;  // from a pager
  free(reply);
  bool closeSeen = false;
  struct CloseSpy : QObject {
    bool* seen;
    explicit CloseSpy(bool* s) : seen(s) {}
    // Returning false lets the close event go on to the window, so the spy only watches.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Close) *seen = true;
      return false;
    }
  } spy(&closeSeen);
  window->installEventFilter(&spy);
  // Window managers listen on the root window with these event masks, so the request goes there
  // and not to the panel's window.
  xcb_send_event(c, 0, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  // Without this wait the window would still be visible simply because the request had not
  // arrived. The flag is set before the window handles the event, so visibility is checked
  // afterwards.
  ASSERT_TRUE(QTest::qWaitFor([&] { return closeSeen; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  window->removeEventFilter(&spy);

  // Quitting the app closes every window, this one included.
  EXPECT_TRUE(window->close());
  // Unlike the window manager's request, a close() call from the program is accepted, even though
  // the panel was never dismissed.
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace lumo
