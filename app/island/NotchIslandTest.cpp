/*
 * Drives the drawer with time moved by hand. Cards go in through a SurfacePresenter or straight to
 * the drawer, frames advance when a test calls ticker().tick(t), and a notice expires when the
 * ManualTimerQueue is advanced. The two clocks are separate, so running the spring to rest does
 * not bring a card nearer its expiry. Results are read from the panel's geometry, from pixels
 * grabbed off it, and from the drawer's own counters and states. Cards are made with new and
 * handed over; since deletion is posted, a test flushes it before checking that a card is gone.
 */
#include "app/island/NotchIsland.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <QLabel>
#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/ReopenPill.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/TextCard.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/ui-models/StripPaint.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

// A card with a size of its own and rows the test sets.
class SizedCard final : public IslandCard {
 public:
  SizedCard(int w, int h, int unresolved = 0) : hint_(w, h), unresolved_(unresolved) {}
  QSize sizeHint() const override { return hint_; }
  // Stores the hint and tells no layout; the drawer takes it up when the test calls
  // refitHostedCard().
  void setHint(QSize hint) { hint_ = hint; }
  int unresolvedCount() const override { return unresolved_; }
  // Records each key before answering, so a test can also see keys the card does not claim. Return
  // is the one key it claims.
  bool handleKey(const KeyPress& key) override {
    keys.push_back(key);
    return key.key == KeyPress::Key::returnKey;
  }
  std::vector<KeyPress> keys;

 private:
  QSize hint_;
  int unresolved_;
};

using test::NullSystemLog;

// deleteLater() only posts an event, and with no event loop running nothing would deliver it. The
// null receiver covers objects of the whole thread.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Wires one drawer and one pill to a presenter, as a fresh set for each test. The presenter is
// declared last and so destroyed first, while the drawer, the pill and the reason its hooks point
// at still exist.
class DrawerTest : public ::testing::Test {
 protected:
  DrawerTest() {
    drawer.notchAnchor = [] {
      return std::optional(StripPaint::anchorRect(ScreenSpace::metrics(ScreenSpace::mainScreen()),
                                                  IslandContent::hidden(), 0));
    };
    presenter.setHost(&drawer);
    presenter.setPillHost(&pill);
    // Reads the member at each call, so a test turns concealment on by setting reason before it
    // shows a card. Empty means nothing conceals.
    presenter.setConcealmentCheck([this] { return reason; });
  }
  ~DrawerTest() override {
    // Detached while both sides are still alive; the flush then runs deletions posted up to here
    // before the members go.
    presenter.setHost(nullptr);
    flushDeletes();
  }

  // Runs the drawer's spring to rest at 120 frames a second.
  void settle() {
    // At most 600 frames, five seconds of spring time: a spring that never rests ends the loop and
    // fails the caller's checks instead of hanging the run.
    for (int i = 0; i < 600 && !drawer.progress().isSettled(); ++i)
      drawer.ticker().tick(t += 1.0 / 120);
    // One frame more, run even when the progress was settled on entry, so each call ticks at least
    // once.
    drawer.ticker().tick(t += 1.0 / 120);
  }

  // Members are built in order of declaration, and a QWidget needs a QApplication: moved below
  // drawer, this would come too late.
  QApplication& app = test::qtApp();  // before any widget
  // Seconds, as handed to the ticker. It carries on across motions, so frame times never run
  // backwards.
  double t = 0;
  ManualTimerQueue timers;
  NullSystemLog systemLog;
  NotchIsland drawer;
  ReopenPill pill;
  std::optional<SuppressConcealment::Reason> reason;
  SurfacePresenter presenter{timers, systemLog};
};

TEST_F(DrawerTest, NoticeOpensFusedAtTheTopCentreAndRecedes) {
  ASSERT_TRUE(presenter.show("✓ Sent\nthe deck to <b>Ana</b>", 4));
  auto* card = dynamic_cast<TextCard*>(drawer.hostedCard());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(drawer.state(), NotchState::expanded);
  EXPECT_TRUE(drawer.monitorsInstalled());

  drawer.ticker().tick(t);  // the first frame: a seed, content hidden
  EXPECT_LT(drawer.contentOpacity(), 0.01);
  EXPECT_GT(drawer.blurRadius(), 0);
  EXPECT_FALSE(drawer.isPresented());  // still opening
  settle();
  EXPECT_EQ(drawer.contentOpacity(), 1);
  EXPECT_EQ(drawer.blurRadius(), 0);
  EXPECT_FALSE(drawer.ticker().isRunning());
  EXPECT_TRUE(drawer.isPresented());

  const QRect screen = ScreenSpace::mainScreen()->geometry();
  const QRect frame = drawer.panel().geometry();
  EXPECT_EQ(frame.top(), screen.top());  // flush with the top: fused with the strip
  // QRect::center() rounds to whole pixels, so an odd and an even width may differ by one.
  EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
  EXPECT_EQ(frame.width(), TextCard::width);
  EXPECT_TRUE(drawer.panel().isVisible());
  EXPECT_EQ(drawer.panel().windowTitle(), "Lumo");

  // A QPointer turns null when its object is destroyed, which the raw pointer could not show.
  QPointer<TextCard> gone = card;
  // The notice was shown for 4, and settle() moved only the frame clock, so this alone makes it
  // expire. The card is let go at once; the panel is checked for hiding after the closing motion
  // has run.
  timers.advance(4);
  EXPECT_EQ(drawer.hostedCard(), nullptr);
  EXPECT_FALSE(drawer.isPresented());
  settle();
  EXPECT_FALSE(drawer.panel().isVisible());
  EXPECT_FALSE(drawer.monitorsInstalled());
  flushDeletes();
  EXPECT_TRUE(gone.isNull());
}

TEST_F(DrawerTest, ReplacedCardsAreDeletedAndKeysRouted) {
  auto* first = new SizedCard(300, 200);
  QPointer<SizedCard> firstRef = first;
  ASSERT_TRUE(presenter.showCard(*first, SurfaceRank::decision, INFINITY, [] {}));
  // Larger than a usual screen both ways, to reach the drawer's limits. With 1050 available pixels
  // of height, 0.85 of it is 892.5, rounded up to 893, and the check allows 894.
  auto* second = new SizedCard(5000, 10000, 1);
  ASSERT_TRUE(presenter.showCard(*second, SurfaceRank::decision, INFINITY, [] {}));
  flushDeletes();
  EXPECT_TRUE(firstRef.isNull());
  settle();
  const QRect avail = ScreenSpace::mainScreen()->availableGeometry();
  EXPECT_LE(drawer.panel().width(), avail.width() - 16);
  EXPECT_LE(drawer.panel().height(), std::ceil(0.85 * avail.height()) + 1);

  // Keys reach a card once the person holds it (summoned or clicked); until then a key
  // that reaches the panel acts on nothing.
  QTest::keyClick(drawer.panel().windowHandle(), Qt::Key_Return);
  EXPECT_TRUE(second->keys.empty()) << "a key acted on a card nobody brought up";
  EXPECT_EQ(drawer.keysRefused(), 1);
  // The same Return goes to the same window before and after this call, so taking the keyboard is
  // what lets it through. Sent to the window and not to the card, it has to pass the panel's own
  // key handling.
  presenter.takeKeyboard();
  QTest::keyClick(drawer.panel().windowHandle(), Qt::Key_Return);
  ASSERT_EQ(second->keys.size(), 1u);
  EXPECT_EQ(second->keys[0].key, KeyPress::Key::returnKey);
}

// A card of one colour, to tell in a frame which card it shows.
class PaintedCard final : public IslandCard {
 public:
  explicit PaintedCard(QColor color) : color_(color) {}
  QSize sizeHint() const override { return {360, 240}; }
  void setColor(QColor color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

TEST_F(DrawerTest, AMovingFrameShowsTheCardPresentedWhileItMoves) {
  // Moving frames are drawn from copies of the content; a card presented mid-motion must
  // not be drawn from the copies of the one it replaced.
  const auto centre = [this] {
    // grab() paints the panel there and then, with no event loop needed, and the image gives
    // access to single pixels.
    const QImage frame = drawer.panel().grab().toImage();
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
  };
  // Presented past the presenter, so no timer or rank will remove it: the test dismisses it itself
  // at the end.
  drawer.presentCard(*new PaintedCard(Qt::red), false, nullptr, nullptr);
  // Stops early in the opening, once the content is strong enough to tint the centre but is still
  // blurred.
  for (int i = 0; i < 600 && drawer.contentOpacity() < 0.2; ++i)
    drawer.ticker().tick(t += 1.0 / 120);
  // Without blur this would be a frame at rest, and the test would prove nothing about moving
  // ones.
  ASSERT_GT(drawer.blurRadius(), 0);
  const QColor before = centre();
  // The content is still partly faded, so its exact colour is not known; only the lead of one
  // channel over the other is. Red 90 with blue 40 passes, as 90 is over 60.
  EXPECT_GT(before.red(), before.blue() + 20) << before.name().toStdString();

  drawer.presentCard(*new PaintedCard(Qt::blue), false, nullptr, nullptr);
  // A single frame after the swap: the new card has to show in the very next one.
  drawer.ticker().tick(t += 1.0 / 120);
  ASSERT_GT(drawer.blurRadius(), 0);
  ASSERT_GT(drawer.contentOpacity(), 0.2);
  const QColor after = centre();
  EXPECT_GT(after.blue(), after.red() + 20) << after.name().toStdString();
  settle();
  drawer.dismissCard();
  settle();
  flushDeletes();
}

TEST_F(DrawerTest, AWholeMotionCopiesItsContentOnce) {
  // Copying the content costs a frame tens of milliseconds: one copy per motion. The
  // spring's overshoot passes through no blur at all, and the copies must outlive it.
  drawer.presentCard(*new PaintedCard(Qt::red), false, nullptr, nullptr);
  struct Motion {
    const char* name;
    NotchState to;
  };
  for (const Motion& motion :
       {Motion{"opening", NotchState::expanded}, Motion{"closing", NotchState::collapsed},
        Motion{"opening again", NotchState::expanded}}) {
    if (motion.to == NotchState::collapsed) {
      drawer.setState(NotchState::collapsed);
    }
    // Read once the motion has been set going: by presentCard for the first pass, by the setState
    // above for the closing, and by the end of the closing pass for the last. The difference is
    // then what this motion's frames copied.
    const int before = drawer.contentCopies();
    double peak = 0;
    // The first tick runs whether or not the ticker reports running; after that the ticker decides
    // when the motion is over.
    for (int i = 0; i < 600 && (i == 0 || drawer.ticker().isRunning()); ++i) {
      drawer.ticker().tick(t += 1.0 / 120);
      peak = std::max(peak, drawer.blurRadius());
      drawer.panel().grab();
    }
    // Shows the motion really blurred, so the count below belongs to frames that had a use for
    // copies.
    EXPECT_GT(peak, 1) << motion.name;
    EXPECT_EQ(drawer.contentCopies() - before, 1) << motion.name;
    if (motion.to == NotchState::collapsed) drawer.setState(NotchState::expanded);
  }
  drawer.dismissCard();
  settle();
  flushDeletes();
}

TEST_F(DrawerTest, AMotionShowsTheContentAsItIsWhenItStarts) {
  // The copies' buffers outlive a motion; what they held must not.
  auto* card = new PaintedCard(Qt::red);
  drawer.presentCard(*card, false, nullptr, nullptr);
  const auto centre = [this] {
    const QImage frame = drawer.panel().grab().toImage();
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
  };
  for (int i = 0; i < 600 && (i == 0 || drawer.ticker().isRunning()); ++i) {
    drawer.ticker().tick(t += 1.0 / 120);
    // The colour is ignored here; the call is made to paint the frame, so the opening motion
    // really draws the red card.
    centre();
  }
  // Changed at rest, between two motions: red in a closing frame could only come from what the
  // opening left behind.
  card->setColor(Qt::blue);
  drawer.setState(NotchState::collapsed);
  int shown = 0;
  for (int i = 0; i < 600 && drawer.ticker().isRunning(); ++i) {
    drawer.ticker().tick(t += 1.0 / 120);
    const QColor c = centre();
    // Frames with no blur, or with content faded below half, say too little about the copies'
    // colour to be judged.
    if (drawer.blurRadius() <= 0 || drawer.contentOpacity() < 0.5) continue;
    ++shown;
    EXPECT_GT(c.blue(), c.red() + 20) << "frame " << i << ": " << c.name().toStdString();
  }
  // The loop above may skip frames, so this makes sure at least three were judged.
  EXPECT_GT(shown, 2);
  drawer.dismissCard();
  settle();
  flushDeletes();
}

TEST_F(DrawerTest, ACardKeepsItsOpenSizeWhileTheDrawerMoves) {
  // A card that takes the room it is given, taller than it is wide.
  auto* card = new SizedCard(420, 300);
  ASSERT_TRUE(presenter.showCard(*card, SurfaceRank::decision, INFINITY, [] {}));
  auto* scroll = drawer.panel().findChild<QScrollArea*>("notchDrawerScroll");
  ASSERT_NE(scroll, nullptr);
  // Holds the opening's frames too, though the resting size is read only after them: the card must
  // have its final size from the first frame on.
  std::vector<QSize> moving;
  const auto frames = [&] {
    for (int i = 0; i < 600 && (i == 0 || drawer.ticker().isRunning()); ++i) {
      drawer.ticker().tick(t += 1.0 / 120);
      drawer.panel().grab();
      moving.push_back(card->size());
      EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "frame " << i;
    }
  };
  frames();  // opening
  const QSize atRest = card->size();
  EXPECT_GE(atRest.width(), 420);
  drawer.setState(NotchState::collapsed);
  frames();
  drawer.setState(NotchState::expanded);
  frames();
  for (std::size_t i = 0; i < moving.size(); ++i) {
    ASSERT_EQ(moving[i], atRest) << "frame " << i << " of " << moving.size();
  }
}

TEST_F(DrawerTest, ACardGetsTheRoomItReallyNeedsAndScrollsOnlyWhenTallerThanTheScreen) {
  // Its layout hint says 377 tall; its fixed size says 410, as the week card's did.
  auto* card = new SizedCard(420, 377);
  // A fixed size sets both minimum and maximum, so it overrules the hint. A drawer sized by the
  // hint would be 33 pixels short and would have to scroll.
  card->setFixedSize(420, 410);
  ASSERT_TRUE(presenter.showCard(*card, SurfaceRank::decision, INFINITY, [] {}));
  settle();
  auto* scroll = drawer.panel().findChild<QScrollArea*>("notchDrawerScroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(card->size(), QSize(420, 410));
  EXPECT_GE(scroll->viewport()->height(), 410);
  EXPECT_GE(scroll->viewport()->width(), 420);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

  // Taller than the screen: the card keeps its height and scrolls beside its bar.
  auto* tall = new SizedCard(420, 400);
  tall->setFixedSize(420, 4000);
  ASSERT_TRUE(presenter.showCard(*tall, SurfaceRank::decision, INFINITY, [] {}));
  settle();
  EXPECT_EQ(tall->size(), QSize(420, 4000));
  EXPECT_LT(scroll->viewport()->height(), 4000);
  // The bar's range is the card's height less the viewport's: a viewport of 900 would give 3100.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  // The viewport keeps the card's full width with the bar showing, so the bar takes its room from
  // the drawer and not from the card.
  EXPECT_GE(scroll->viewport()->width(), 420);
}

TEST_F(DrawerTest, ARefitGlidesToTheNewSizeOrJumpsUnderReducedMotion) {
  auto* card = new SizedCard(360, 200);
  ASSERT_TRUE(presenter.showCard(*card, SurfaceRank::decision, INFINITY, [] {}));
  settle();
  const int before = drawer.panel().height();

  card->setHint(QSize(360, 320));
  drawer.refitHostedCard();
  EXPECT_TRUE(drawer.isRefitting());
  EXPECT_FALSE(drawer.isPresented());          // at rest only once the glide ends
  EXPECT_EQ(drawer.panel().height(), before);  // nothing jumps
  for (int i = 0; i < 12; ++i) drawer.ticker().tick(t += 1.0 / 120);  // 0.1 s in
  const int midway = drawer.panel().height();
  EXPECT_GT(midway, before);
  EXPECT_LT(midway, before + 120);
  for (int i = 0; i < 120 && drawer.ticker().isRunning(); ++i) drawer.ticker().tick(t += 1.0 / 120);
  EXPECT_FALSE(drawer.isRefitting());
  EXPECT_FALSE(drawer.ticker().isRunning());
  EXPECT_TRUE(drawer.isPresented());
  // The hint grew from 200 to 320, and the drawer's own share of the height stays the same, so the
  // panel grows by exactly 120.
  EXPECT_EQ(drawer.panel().height(), before + 120);
  EXPECT_EQ(drawer.panel().geometry().top(), ScreenSpace::mainScreen()->geometry().top());

  drawer.reduceMotion = [] { return true; };
  card->setHint(QSize(360, 200));
  drawer.refitHostedCard();
  EXPECT_FALSE(drawer.isRefitting());
  // No tick has run since the refit, so the height was set within the call itself.
  EXPECT_EQ(drawer.panel().height(), before);
}

TEST_F(DrawerTest, EscapeAndOutsideClicksDismissInsideDoesNot) {
  QWidget elsewhere;
  elsewhere.resize(100, 100);
  elsewhere.show();
  // Round 0 closes with Escape, round 1 with a click on another window. Each needs a new card, as
  // the round before dismissed its own.
  for (int round = 0; round < 2; ++round) {
    auto* card = new SizedCard(320, 120);
    // Shown with no time limit, so only the person's input can close it.
    ASSERT_TRUE(presenter.showAuxCard(*card, SurfaceRank::ambient, INFINITY));
    settle();
    QTest::mouseClick(drawer.panel().windowHandle(), Qt::LeftButton, {}, QPoint(10, 30));
    // Lets work queued by the click run first; otherwise a dismissal still waiting in the queue
    // would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_NE(drawer.hostedCard(), nullptr) << "a click inside keeps it";
    if (round == 0) {
      QTest::keyClick(drawer.panel().windowHandle(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(drawer.hostedCard(), nullptr) << round;
    settle();
  }
}

TEST_F(DrawerTest, ConcealedDecisionShowsThePillUnderTheTop) {
  reason = SuppressConcealment::Reason::privateWindow;
  auto* card = new SizedCard(320, 120, 2);
  QPointer<SizedCard> ref = card;
  int reopened = 0;
  // False means the card was not shown, yet the presenter has still taken it over and frees it.
  // The callback outlives the card: the pill's click runs it below.
  EXPECT_FALSE(presenter.showCard(*card, SurfaceRank::decision, INFINITY, [&] { ++reopened; }));
  flushDeletes();
  EXPECT_TRUE(ref.isNull());  // never hosted, so freed
  ASSERT_NE(pill.view(), nullptr);
  // The 2 is the card's unresolvedCount(), given as the constructor's third argument.
  EXPECT_EQ(pill.view()->label().text(), "2 left");
  const QRect avail = ScreenSpace::mainScreen()->availableGeometry();
  EXPECT_EQ(pill.view()->y(), avail.top() + 5);
  EXPECT_GE(pill.view()->width(), 96);
  EXPECT_NEAR(pill.view()->geometry().center().x(), avail.center().x(), 1);
  QTest::mouseClick(pill.view()->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
  QCoreApplication::processEvents();
  EXPECT_EQ(reopened, 1);
  EXPECT_EQ(pill.view(), nullptr);
}

TEST_F(DrawerTest, DumpWritesAPngOrNothing) {
  QTemporaryDir dir;
  auto* card = new SizedCard(400, 300);
  // Set before the card is shown, so the panel never comes on screen while the drawer still hosts
  // and draws the card.
  drawer.setRenderOffscreen(true);
  ASSERT_TRUE(presenter.showAuxCard(*card, SurfaceRank::ambient, INFINITY));
  EXPECT_FALSE(drawer.panel().isVisible());
  const QString path = dir.filePath("drawer.png");
  ASSERT_TRUE(drawer.dumpDrawer(path));
  QImageReader reader(path);
  EXPECT_EQ(reader.format(), "png");
  // Wider than the card's 400, as the picture takes in the drawer around it.
  EXPECT_GT(reader.size().width(), 400);
  // A missing folder is not created, and a path that names a folder is refused; both are reported
  // by the return value.
  EXPECT_FALSE(drawer.dumpDrawer(dir.filePath("missing/drawer.png")));
  EXPECT_FALSE(drawer.dumpDrawer(dir.filePath("..")));

  const QString locked = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  test::ReadOnlyFolder readOnly(locked.toStdString());
  // Folder permissions do not hold back a privileged user such as root, so the checks run only
  // where the lock takes effect.
  if (readOnly.active()) {
    EXPECT_FALSE(drawer.dumpDrawer(locked + "/drawer.png"));
    EXPECT_FALSE(QFileInfo::exists(locked + "/drawer.png"));
  }
}

}  // namespace
}  // namespace lumo
