#include "app/island/LiveNotch.hpp"

#include "kit/ui-models/DrawerPaint.hpp"

#include <chrono>

#include <QGuiApplication>
#include <QScreen>

#include "app/island/IslandCard.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanelContent.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/Takeover.hpp"
#include "kit/base/Log.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

namespace {
// Between events nothing on the strip moves but a call's clock: without a call the tick
// is only a safety net for inputs that report no change (a setting, a space's policy). It
// then rides on the owner's minute pass as this many of the call's ticks, so the brief
// still comes every 40 ticks (every other minute).
constexpr int kRestingTicks = 20;
}  // namespace

LiveNotch::LiveNotch(Surfaces surfaces, Sources sources, QObject* parent)
    : QObject(parent), s_(surfaces), src_(std::move(sources)) {
  timer_.setInterval(static_cast<int>(NotchWiring::tickSeconds * 1000));
  connect(&timer_, &QTimer::timeout, this, [this] { advance(1); });
  breath_.setInterval(1000 / 6);
  connect(&breath_, &QTimer::timeout, this, [this] {
    if (src_.onGlyph)
      src_.onGlyph(glyphMode_, NotchWiring::breathAlpha(breathClock_.elapsed() / 1000.0));
  });
}

NotchInputs LiveNotch::inputs() const {
  NotchInputs in = src_.inputs ? src_.inputs() : NotchInputs{};
  in.needsYou = brief_.needsYou;
  return in;
}

void LiveNotch::goLive() {
  if (live_) return;
  live_ = true;
  // The drawer hangs from the strip at the top centre, or under the tray icon when the
  // tray says where it is and it sits in the upper half of its screen.
  const auto underTray = [this]() -> std::optional<Rect> {
    const auto tray = src_.trayIconFrame ? src_.trayIconFrame() : std::nullopt;
    if (!tray || tray->isEmpty()) return std::nullopt;
    QScreen* screen = ScreenSpace::screenFor(tray);
    if (!screen) return std::nullopt;
    const Rect frame = ScreenSpace::fromQt(screen->geometry());
    if (!frame.contains(tray->center()) || tray->midY() < frame.midY()) return std::nullopt;
    return tray;
  };
  s_.drawer.statusButtonFrame = underTray;
  s_.drawer.notchAnchor = [this, underTray]() -> std::optional<Rect> {
    if (underTray()) return std::nullopt;
    const auto strip = s_.strip.anchorRect();
    // A hosted card hides the strip: the drawer hangs from the screen's edge as one panel
    // rather than keeping the strip's height as a tab above the card.
    if (strip && s_.drawer.hostedCard()) return DrawerPaint::edgeAnchor(*strip);
    return strip;
  };
  s_.drawer.onHostingChanged = [this](bool hosting) {
    if (hosting) {
      if (s_.strip.content().isVisible()) s_.strip.forceHide();
    } else {
      refresh();
    }
  };
  s_.presenter.setHost(&s_.drawer);
  // The mark rests dimmed from the start, not only once some work has come and gone.
  if (src_.onGlyph) src_.onGlyph(glyphMode_, StatusGlyphModel::restingAlpha(glyphMode_));
  log("menu-bar home", "cards host in the status-anchored drawer (drops from the L)");
  refreshBrief();
  log("menu-bar home",
      "live — status-item L is the ambient presence (blind + concealment honored)");
}

void LiveNotch::timerFired() { advance(1); }

void LiveNotch::restingMinute() {
  // While a call runs the 3 s timer keeps the strip's clock and the brief's count itself.
  if (!live_ || timer_.isActive()) return;
  advance(kRestingTicks);
}

void LiveNotch::advance(int ticks) {
  const std::int64_t before = tick_;
  tick_ += ticks;
  // The brief's turn came when a multiple of its period was passed, however big the step.
  if (tick_ / NotchWiring::briefEveryTicks != before / NotchWiring::briefEveryTicks) {
    refreshBrief();
  } else {
    refresh();
  }
}

void LiveNotch::pace(bool capturing) {
  // Starting it again would restart a running timer: only when the pace changes.
  if (capturing && !timer_.isActive()) {
    timer_.start();
  } else if (!capturing && timer_.isActive()) {
    timer_.stop();
  }
}

void LiveNotch::refreshBrief() {
  if (!live_) return;
  brief_ = NotchWiring::brief(
      src_.nudges ? src_.nudges() : BriefNudges{},
      src_.clip ? src_.clip : ClauseClip([](const std::string& s, int) { return s; }));
  refresh();
}

void LiveNotch::stripOff(bool now) {
  if (now) {
    s_.strip.hideNow();
  } else if (s_.strip.content().isVisible()) {
    s_.strip.forceHide();
  }
}

void LiveNotch::refresh() {
  if (!live_) return;
  const auto now = std::chrono::system_clock::now();
  const NotchInputs in = inputs();
  pace(in.capturing);
  const bool blinded = src_.blinded && src_.blinded();
  applyGlyph(NotchWiring::notchSignals(in, now), blinded);
  const bool concealed = src_.concealment && src_.concealment().has_value();
  const bool hosting = s_.drawer.hostedCard() != nullptr;
  const NotchRefreshPlan plan = wiring_.plan(blinded, concealed, hosting);
  if (plan.concealNow) {
    s_.drawer.withdraw();
    stripOff(true);
    if (s_.takeover) s_.takeover->withdraw();
    s_.presenter.withdrawPill();
    if (src_.onConcealed) src_.onConcealed();
    return;
  }
  if (plan.withdrawDrawer) s_.drawer.withdraw();
  if (plan.hideStrip) stripOff(concealed);
  if (plan.unconcealNow) s_.presenter.restorePill();
  if (plan.restoreDrawer) s_.drawer.orderFrontHosted();
  if (!plan.driveSurfaces) return;
  if (hosting) {
    stripOff(false);  // the strip never shows while the drawer hosts a card
    return;
  }
  const int caught = in.capturing && src_.callCaught ? src_.callCaught() : 0;
  s_.strip.set(NotchWiring::islandSignals(in, now), caught);
  Shown shown{src_.greeting ? src_.greeting() : "",
              NotchStatusModel::nowLine(NotchWiring::notchSignals(in, now), caught), brief_.rows};
  if (shown_ == shown) return;
  NotchLiveContent live;
  live.title = shown.title;
  live.nowLine = shown.nowLine;
  live.rows = shown.rows;
  shown_ = std::move(shown);
  live.onRow = [this](const NotchBriefRow& row) {
    s_.drawer.setState(NotchState::collapsed);
    if (src_.openRow) src_.openRow(row);
  };
  live.onShowDay = [this] {
    s_.drawer.setState(NotchState::collapsed);
    if (src_.showDay) src_.showDay();
  };
  s_.drawer.setLiveContent(live);
}

void LiveNotch::applyGlyph(const NotchSignals& state, bool blinded) {
  // The setting only matters when the mark would breathe: asking it at rest would open the
  // desktop's settings backend for nothing. Asked afresh each time, so a change made while
  // running shows at the next refresh.
  auto mode = NotchWiring::glyphMode(live_, blinded, state, false);
  if (mode == StatusGlyphAnimation::breathing && src_.reduceMotion && src_.reduceMotion())
    mode = NotchWiring::glyphMode(live_, blinded, state, true);
  if (mode == glyphMode_) return;
  glyphMode_ = mode;
  if (mode == StatusGlyphAnimation::breathing) {
    breathClock_.start();
    breath_.start();
  } else {
    breath_.stop();
  }
  if (src_.onGlyph) src_.onGlyph(mode, StatusGlyphModel::restingAlpha(mode));
}

}  // namespace lumo
