#include "app/island/LiveNotch.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScreen>

#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/NotchPanelContent.hpp"
#include "app/island/ReopenPill.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/Takeover.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Log.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

class Card final : public IslandCard {
 public:
  explicit Card(int unresolved = 0) : unresolved_(unresolved) {}
  QSize sizeHint() const override { return {360, 160}; }
  int unresolvedCount() const override { return unresolved_; }

 private:
  int unresolved_;
};

using test::NullSystemLog;

class LiveNotchTest : public ::testing::Test {
 protected:
  LiveNotchTest() {
    presenter.setPillHost(&pill);
    presenter.setConcealmentCheck([this] { return reason; });
    takeover.concealmentCheck = [this] { return reason; };
  }
  ~LiveNotchTest() override {
    presenter.setHost(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  LiveNotch::Sources sources() {
    LiveNotch::Sources s;
    s.inputs = [this] { return in; };
    s.nudges = [this] { return NotchWiring::briefNudges(nudges); };
    s.blinded = [this] { return blinded; };
    s.concealment = [this] { return reason; };
    s.onGlyph = [this](StatusGlyphAnimation mode, double alpha) { glyph = {mode, alpha}; };
    s.onConcealed = [this] { ++concealedCalls; };
    return s;
  }
  void settle(FrameTicker& ticker) {
    for (int i = 0; i < 600 && ticker.isRunning(); ++i) ticker.tick(t += 1.0 / 120);
  }

  QApplication& app = test::qtApp();
  double t = 0;
  std::vector<std::string> logged;
  ScopedLogCapture capture{[this](const std::string& line) { logged.push_back(line); }};
  ManualTimerQueue timers;
  NullSystemLog systemLog;
  SurfacePresenter presenter{timers, systemLog};
  ReopenPill pill;
  NotchIsland drawer;
  NotchIslandBar strip;
  Takeover takeover;
  NotchInputs in;
  std::vector<NudgeLine> nudges;
  bool blinded = false;
  std::optional<SuppressConcealment::Reason> reason;
  std::pair<StatusGlyphAnimation, double> glyph{StatusGlyphAnimation::still, 0};
  int concealedCalls = 0;
  LiveNotch live{{presenter, drawer, strip, &takeover}, sources()};
};

TEST_F(LiveNotchTest, GoesLiveOnceAndFollowsWork) {
  nudges = {{"a", "", "x", 1}, {"b", "", "y", 3}, {"c", "", "z", 2}};
  live.goLive();
  live.goLive();
  EXPECT_EQ(presenter.host(), &drawer);
  EXPECT_EQ(live.needsYou(), 2);
  EXPECT_EQ(live.rows().front().space, "b");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1],
            "lumo ⟫ menu-bar home: live — status-item L is the ambient presence (blind + "
            "concealment honored)");

  in.handPhrase = "drafting the reply";
  live.refresh();
  EXPECT_EQ(strip.content(), IslandContent::working("drafting the reply"));
  EXPECT_EQ(glyph.first, StatusGlyphAnimation::breathing);
  blinded = true;
  live.refresh();
  EXPECT_EQ(glyph, std::make_pair(StatusGlyphAnimation::staticBusy, 1.0));
  EXPECT_FALSE(strip.content().isVisible());

  nudges.clear();
  for (int i = 0; i < 39; ++i) live.timerFired();
  EXPECT_EQ(live.needsYou(), 2);  // the brief waits for tick 40
  live.timerFired();
  EXPECT_EQ(live.needsYou(), 0);
}

// The reduce-motion setting is asked only when the mark would breathe (at rest it would load
// the desktop's settings backend for nothing), and afresh each time it would: a change made
// while running shows at the next refresh.
TEST_F(LiveNotchTest, ReducedMotionIsAskedOnlyWhenTheMarkWouldBreathe) {
  int asked = 0;
  bool reduce = false;
  auto withSetting = sources();
  withSetting.reduceMotion = [&] {
    ++asked;
    return reduce;
  };
  LiveNotch notch{{presenter, drawer, strip, &takeover}, withSetting};
  notch.goLive();
  for (int i = 0; i < 12; ++i) notch.timerFired();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(glyph.first, StatusGlyphAnimation::still);

  in.handPhrase = "drafting the reply";
  notch.refresh();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(glyph.first, StatusGlyphAnimation::breathing);
  reduce = true;
  notch.refresh();
  EXPECT_EQ(glyph, std::make_pair(StatusGlyphAnimation::staticBusy, 1.0));
  reduce = false;
  notch.refresh();
  EXPECT_EQ(glyph.first, StatusGlyphAnimation::breathing);

  blinded = true;  // blinded: the mark is still whatever the setting says
  const int before = asked;
  notch.refresh();
  EXPECT_EQ(asked, before);
  EXPECT_EQ(glyph, std::make_pair(StatusGlyphAnimation::staticBusy, 1.0));
  blinded = false;
  in.handPhrase.reset();
  notch.refresh();
  EXPECT_EQ(asked, before);
  EXPECT_EQ(glyph.first, StatusGlyphAnimation::still);
}

// Nothing on the strip moves between events but a call's clock: only then does the timer
// fire every 3 s; otherwise it is a 30 s safety net, and it never starts itself.
// At rest the strip's ticks ride on the owner's minute pass (one wake a minute for both),
// the brief's turn every other pass; a call's clock runs the 3 s timer, and its pass then
// adds nothing.
TEST_F(LiveNotchTest, TheTimerRunsFastOnlyWhileACallsClockDoes) {
  nudges = {{"a", "", "x", 1}, {"b", "", "y", 3}};
  live.goLive();
  EXPECT_FALSE(live.timer().isActive()) << "a timer of its own at rest";
  EXPECT_EQ(live.needsYou(), 1);
  nudges.clear();
  const auto rested = live.tick();
  live.restingMinute();
  EXPECT_EQ(live.tick(), rested + 20);
  EXPECT_EQ(live.needsYou(), 1) << "the brief waits for tick 40";
  live.restingMinute();
  EXPECT_EQ(live.needsYou(), 0) << "the brief's turn came with the second minute";

  in.capturing = true;
  in.callStartedAt = "2026-03-02T09:00:00Z";
  live.refresh();
  ASSERT_TRUE(live.timer().isActive());
  EXPECT_EQ(live.timer().interval(), 3000);
  const auto calling = live.tick();
  live.restingMinute();
  EXPECT_EQ(live.tick(), calling) << "the call's own ticks count the minute";
  in.capturing = false;
  in.callStartedAt.reset();
  live.refresh();
  EXPECT_FALSE(live.timer().isActive());
}

// Each tick rebuilds the drawer's rows only when what they show changed.
TEST_F(LiveNotchTest, TheDrawerRowsFollowTheirContentAcrossQuietTicks) {
  nudges = {{"a", "", "Send the lease", 3}};
  live.goLive();
  const auto rows = [&] {
    QCoreApplication::sendPostedEvents();  // the drawer applies its content on the next turn
    std::vector<std::string> texts;
    for (const auto* item : drawer.liveContent().items()) texts.push_back(item->item().text);
    return texts;
  };
  const auto first = rows();
  ASSERT_FALSE(first.empty());
  const auto views = drawer.liveContent().items();
  live.refresh();
  EXPECT_EQ(rows(), first);
  EXPECT_EQ(drawer.liveContent().items(), views);  // the same widgets

  in.handPhrase = "drafting the reply";
  live.refresh();
  EXPECT_NE(rows(), first);
  in.handPhrase.reset();
  live.refresh();
  EXPECT_EQ(rows(), first);
  nudges = {{"b", "", "Call the bank", 3}};
  for (int i = 0; i < NotchWiring::briefEveryTicks; ++i) live.timerFired();
  EXPECT_NE(rows(), first);
}

TEST_F(LiveNotchTest, ConcealmentTakesEverythingOffAndBringsItBack) {
  live.goLive();
  in.handPhrase = "fixing the sheet";
  live.refresh();
  settle(strip.ticker());
  ASSERT_TRUE(strip.panel().isVisible());

  auto* card = new Card;
  ASSERT_TRUE(presenter.showCard(*card, SurfaceRank::catchCard, INFINITY, [] {}));
  settle(drawer.ticker());
  EXPECT_TRUE(drawer.panel().isVisible());
  settle(strip.ticker());
  EXPECT_FALSE(strip.panel().isVisible());  // never beside a hosted card
  int takeoverDismissed = 0;
  ASSERT_TRUE(takeover.present(new Card, false, std::nullopt, [&] { ++takeoverDismissed; }));
  reason = SuppressConcealment::Reason::screenShare;
  auto* decision = new Card(3);
  presenter.showCard(*decision, SurfaceRank::decision, INFINITY, [] {});
  ASSERT_NE(pill.view(), nullptr);

  live.refresh();  // sharing: everything off within this one turn
  EXPECT_FALSE(drawer.panel().isVisible());
  EXPECT_FALSE(strip.panel().isVisible());
  EXPECT_FALSE(takeover.panel().isVisible());
  EXPECT_EQ(pill.view(), nullptr);
  EXPECT_EQ(takeoverDismissed, 1);
  EXPECT_EQ(concealedCalls, 1);
  live.refresh();
  EXPECT_EQ(concealedCalls, 1);
  EXPECT_EQ(drawer.hostedCard(), card);  // kept, only off the screen

  reason.reset();
  live.refresh();
  EXPECT_TRUE(drawer.panel().isVisible());
  ASSERT_NE(pill.view(), nullptr);
  EXPECT_EQ(pill.view()->label().text(), "3 left");
}

TEST_F(LiveNotchTest, BlindingLeavesAHostedCardUp) {
  live.goLive();
  auto* card = new Card;
  ASSERT_TRUE(presenter.showAuxCard(*card, SurfaceRank::ambient, INFINITY));
  settle(drawer.ticker());
  blinded = true;
  live.refresh();
  EXPECT_TRUE(drawer.panel().isVisible());
  presenter.hide();
  settle(drawer.ticker());
  live.refresh();
  EXPECT_FALSE(drawer.panel().isVisible());
}

}  // namespace
}  // namespace lumo
