/*
 * Drives a real panel through its life: growing in, resting, refitting to another card, and
 * leaving by key, by timer or at once. The fixture advances the animation by hand through the
 * ticker, so a test can stop at a chosen moment and check phase and geometry there. Captured log
 * lines let the tests check what is reported when a card is refused or an image is written.
 */
#include "app/island/Takeover.hpp"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

// Reports a size chosen by the test, so the panel's expected geometry can be worked out from it.
class FixedCard final : public IslandCard {
 public:
  explicit FixedCard(QSize size) : size_(size) {}
  QSize sizeHint() const override { return size_; }

 private:
  QSize size_;
};

class TakeoverTest : public ::testing::Test {
 protected:
  // Ticks at 120 frames a second until the ticker stops, for at most 600 ticks (5 s), so a motion
  // that never ends fails the next expectation instead of hanging. `t` runs on across calls,
  // keeping time from going backwards between motions.
  void settle() {
    for (int i = 0; i < 600 && takeover.ticker().isRunning(); ++i) {
      takeover.ticker().tick(t += 1.0 / 120);
    }
  }
  // Member order matters here: the application comes before any widget, and `logged` and `capture`
  // outlive `takeover`, so a line logged while it is destroyed still has somewhere to go.
  QApplication& app = test::qtApp();
  double t = 0;
  std::vector<std::string> logged;
  ScopedLogCapture capture{[this](const std::string& line) { logged.push_back(line); }};
  Takeover takeover;
};

TEST_F(TakeoverTest, GrowsFromTheTopAndTethersBackOnEscape) {
  int dismissed = 0;
  ASSERT_TRUE(
      takeover.present(new FixedCard({300, 200}), true, std::nullopt, [&] { ++dismissed; }));
  EXPECT_EQ(takeover.phase(), TakeoverMotion::Phase::presenting);
  EXPECT_FALSE(takeover.isPresented());
  settle();
  EXPECT_EQ(takeover.phase(), TakeoverMotion::Phase::shown);
  EXPECT_TRUE(takeover.isPresented());
  const QRect rest = takeover.panel().geometry();
  // The panel is 32 larger than the card each way: 300 + 32 by 200 + 32.
  EXPECT_EQ(rest.size(), QSize(332, 232));
  const QRect avail = ScreenSpace::mainScreen()->availableGeometry();
  EXPECT_NEAR(rest.center().x(), avail.center().x(), 1);
  EXPECT_LT(rest.center().y(), avail.center().y());  // a little above the middle

  QTest::mouseClick(takeover.panel().windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
  QCoreApplication::processEvents();
  EXPECT_TRUE(takeover.isShowing()) << "a click inside keeps it";
  QTest::keyClick(takeover.panel().windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(dismissed, 1);
  // Already on its way out after Escape, so a second dismissal must not run the callback again.
  takeover.dismiss();
  EXPECT_EQ(dismissed, 1);
  settle();
  EXPECT_EQ(takeover.phase(), TakeoverMotion::Phase::hidden);
  EXPECT_FALSE(takeover.panel().isVisible());
}

TEST_F(TakeoverTest, ConcealedPresentChangesNothing) {
  int first = 0, second = 0;
  ASSERT_TRUE(takeover.present(new FixedCard({300, 200}), false, std::nullopt, [&] { ++first; }));
  QPointer<IslandCard> shown = takeover.card();
  takeover.concealmentCheck = [] { return SuppressConcealment::Reason::screenShare; };
  EXPECT_FALSE(takeover.present(new FixedCard({10, 10}), false, std::nullopt, [&] { ++second; }));
  EXPECT_EQ(takeover.card(), shown.data());
  EXPECT_EQ(logged.back(),
            "lumo ⟫ privacy: concealed the takeover (screen is being shared) — nothing rendered");

  takeover.withdraw();  // sharing started: off at once
  // No settle() first: the panel must be gone without a tick, even with its entrance unfinished.
  EXPECT_EQ(takeover.phase(), TakeoverMotion::Phase::hidden);
  EXPECT_FALSE(takeover.panel().isVisible());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  takeover.withdraw();
  EXPECT_EQ(first, 1);
}

TEST_F(TakeoverTest, ASwappedCardGlidesToItsFrameUnlessMotionIsReduced) {
  ASSERT_TRUE(takeover.present(new FixedCard({300, 200}), false, std::nullopt, [] {}));
  settle();
  const QRect before = takeover.panel().geometry();
  takeover.update(new FixedCard({300, 320}));
  EXPECT_TRUE(takeover.isRefitting());
  EXPECT_FALSE(takeover.isPresented());
  EXPECT_EQ(takeover.panel().geometry(), before);                       // nothing jumps
  // 12 ticks of 1/120 s are half of `refitSeconds`, so the height must lie strictly between the
  // old one and the old one plus 120 (320 - 200).
  for (int i = 0; i < 12; ++i) takeover.ticker().tick(t += 1.0 / 120);  // 0.1 s in
  EXPECT_GT(takeover.panel().height(), before.height());
  EXPECT_LT(takeover.panel().height(), before.height() + 120);
  settle();
  EXPECT_FALSE(takeover.isRefitting());
  EXPECT_TRUE(takeover.isPresented());
  EXPECT_EQ(takeover.panel().height(), before.height() + 120);

  takeover.reduceMotion = [] { return true; };
  takeover.update(new FixedCard({300, 200}));
  EXPECT_FALSE(takeover.isRefitting());
  EXPECT_EQ(takeover.panel().geometry(), before);
}

TEST_F(TakeoverTest, AutoRecedeUpdateAndDump) {
  takeover.update(new FixedCard({1, 1}));  // hidden: nothing
  EXPECT_EQ(takeover.card(), nullptr);
  ASSERT_TRUE(takeover.present(new FixedCard({300, 200}), false, 0.0, [] {}));
  takeover.update(new FixedCard({400, 5000}));
  // No tick has run since present(), so it is the update that ends the entrance.
  EXPECT_EQ(takeover.phase(), TakeoverMotion::Phase::shown);
  const QRect avail = ScreenSpace::mainScreen()->availableGeometry();
  // The 5000 high card is held to 80% of the available height, with 1 px allowed for rounding.
  EXPECT_LE(takeover.panel().height(), std::ceil(0.8 * avail.height()) + 1);

  QTemporaryDir dir;
  ASSERT_TRUE(takeover.dumpTakeover(dir.filePath("takeover-sample.png")));
  EXPECT_EQ(QImageReader(dir.filePath("takeover-sample.png")).format(), "png");
  EXPECT_EQ(logged.back().rfind("lumo ⟫ takeover-preview: wrote takeover-sample.png (", 0), 0u);

  // An assets folder that cannot be written still leaves the copy in the temporary folder.
  const QByteArray oldTemp = qgetenv("TMPDIR");
  QTemporaryDir temp;
  qputenv("TMPDIR", temp.path().toUtf8());
  EXPECT_TRUE(takeover.dumpTakeover(dir.filePath("missing/takeover-call.png")));
  EXPECT_TRUE(QFileInfo::exists(QDir(temp.path()).filePath("takeover-call.png")));
  // A null value means the variable was unset, which differs from set but empty; each is put back
  // as it was.
  if (oldTemp.isNull()) {
    qunsetenv("TMPDIR");
  } else {
    qputenv("TMPDIR", oldTemp);
  }

  // The 0 s auto-recede runs on the next turn of the event loop.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return takeover.phase() == TakeoverMotion::Phase::tethering; }, 5000));
}

}  // namespace
}  // namespace lumo
