// Before any Qt header: Qt's `emit` and `signals` keyword macros would rewrite these.
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/obligations/ProactiveEngine.hpp"
#include "kit/ui-models/DayCardComposer.hpp"

#include "app/cards/OpenNudges.hpp"
#include "app/island/AppDelegate+Island.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <map>

#include "app/AppDelegate.hpp"
#include "app/cards/AppDelegate+DayCard.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/HudCard.hpp"
#include "app/island/ActivityToast.hpp"
#include "app/island/LiveNotch.hpp"
#include "app/island/Motion.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/island/ReopenPill.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/SyslogSystemLog.hpp"
#include "app/island/Takeover.hpp"
#include "app/perception/FrontWindowWatch.hpp"
#include "app/perception/PerceptionRunner.hpp"
#include "app/platform/session/DesktopWindows.hpp"
#include "kit/base/Log.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/guards/ScreenShareSignal.hpp"
#include "kit/shell/OnboardingReplay.hpp"
#include "kit/spaces/SpaceResolver.hpp"
#include "kit/ui-models/ConcealmentRule.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

namespace {
// How long an onboarding day card stays up on its own.
constexpr double kReplaySeconds = 30;
}  // namespace

struct AppIsland::Impl {
  explicit Impl(AppDelegate& delegate)
      : delegate(delegate),
        share([this] { return desktop->onScreenTitles(); }),
        rule({&delegate.defaults(), &share, &delegate.workspace(),
              [owner = QPointer<AppDelegate>(&delegate)]() -> std::optional<std::string> {
                if (!owner) return std::nullopt;
                return SpaceResolver::currentSpace(owner->prior);
              },
              [this]() -> std::optional<ConcealmentRule::FrontWindow> {
                auto front = frontWatch.front();
                if (!front) return std::nullopt;
                return ConcealmentRule::FrontWindow{front->appName, front->title,
                                                    std::move(front->accessibleNames)};
              }}),
        live({presenter, drawer, strip, &takeover}, sources()) {}

  LiveNotch::Sources sources() {
    const auto check = [this] { return rule.check(); };
    presenter.setConcealmentCheck(check);
    presenter.setPillHost(&pill);
    drawer.reduceMotion = &Motion::reduced;
    strip.reduceMotion = &Motion::reduced;
    takeover.reduceMotion = &Motion::reduced;
    takeover.concealmentCheck = check;
    toasts.concealmentCheck = check;

    QPointer<AppDelegate> owner(&delegate);
    LiveNotch::Sources s;
    s.inputs = [this, owner] {
      NotchInputs in;
      if (owner) {
        in.distillInFlight = owner->distillInFlight;
        owner->callNotchInputs(in);
      }
      const auto active = hands.active();
      if (!active.empty()) {
        if (const auto newest = hands.latest(active.back())) in.handPhrase = newest->phrase;
      }
      return in;
    };
    s.callCaught = [owner] { return owner ? owner->callCaught() : 0; };
    s.blinded = [owner] { return !owner || owner->blinded(); };
    s.concealment = check;
    s.onConcealed = [this] { toasts.clearAll(); };
    s.trayIconFrame = [owner]() -> std::optional<Rect> {
      if (!owner || !owner->statusItem()) return std::nullopt;
      const QRect frame = owner->statusItem()->geometry();
      if (frame.isEmpty()) return std::nullopt;
      return ScreenSpace::fromQt(QRectF(frame));
    };
    // The open nudges of every space as last read, less what was settled since; asking
    // (every 60 s, at go-live and when the day card changes them) reads afresh on a worker,
    // and rows that changed come back through the delegate.
    s.nudges = [owner] {
      if (!owner) return BriefNudges{};
      owner->openNudges().refresh();
      return owner->openNudges().nudgesNow();
    };
    s.clip = [](const std::string& clause, int max) { return ProactiveEngine::clip(clause, max); };
    s.reduceMotion = &Motion::reduced;
    // The tray mark breathes with the strip's work: its alpha at each change of mode and
    // six times a second while breathing.
    s.onGlyph = [owner](StatusGlyphAnimation, double alpha) {
      if (owner) owner->setGlyphAlpha(alpha);
    };
    s.greeting = [owner] { return owner ? owner->greeting() : std::string(); };
    s.showDay = [owner] {
      if (owner) owner->presentDay(90, true);
    };
    // A drawer row opens its day-card row: always the plan, even after the evening hour.
    s.openRow = [this](const NotchBriefRow& row) {
      if (dayCard)
        dayCard->presentDay(90, DayCardPresenter::Focus{row.space, row.title}, DayCardMode::plan,
                            true);
    };
    return s;
  }

  AppDelegate& delegate;
  SyslogSystemLog systemLog;
  QtTimerQueue timers;
  SurfacePresenter presenter{timers, systemLog};
  ReopenPill pill;
  NotchIsland drawer;
  NotchIslandBar strip;
  Takeover takeover;
  ActivityToast toasts;
  HandActivityCenter hands;
  std::optional<HandActivityCenter::Token> handsToken;
  // The target of each activity with a pill, so a click opens the latest one.
  std::map<std::string, HandActivityTarget> toastTargets;
  std::shared_ptr<DesktopWindows> desktop = delegate.desktopWindows();
  FrontWindowWatch frontWatch{*desktop};
  LiveScreenShareSignal share;
  ConcealmentRule rule;
  LiveNotch live;
  DayCardPresenter* dayCard = nullptr;
  std::vector<QMetaObject::Connection> replayConnections;
  // After a pass over the workspace: fires once no plan runs and no day card is up.
  QTimer heapRelease;
  int nudgeReads = 0;
};

namespace {

constexpr auto kHeapReleaseAfter = std::chrono::seconds(3);

}  // namespace

AppIsland::AppIsland(AppDelegate& delegate) : impl_(std::make_unique<Impl>(delegate)) {
  Impl& d = *impl_;
  // Windows coming, going or being retitled may start or end a screen share or bring a
  // private window to the front: the island asks again at once, not at its next tick.
  QObject::connect(d.desktop.get(), &DesktopWindows::activeWindowChanged, &d.live,
                   [&d](int, const QString&) { d.live.refresh(); });
  QObject::connect(d.desktop.get(), &DesktopWindows::appSwitched, &d.live,
                   [&d](int) { d.live.refresh(); });
  // A sharing window need not be in front: any window that comes, goes or is retitled is
  // asked about (the titles on screen are kept from these events between checks).
  QObject::connect(d.desktop.get(), &DesktopWindows::windowsChanged, &d.live,
                   [&d] { d.live.refresh(); });
  // The front window's accessible names arrive a moment after it: they may say private.
  QObject::connect(&d.frontWatch, &FrontWindowWatch::namesRead, &d.live,
                   [&d] { d.live.refresh(); });
  // Hand work reports from any thread; its pill is drawn, and the strip and the tray mark
  // follow it, on the main thread.
  QPointer<ActivityToast> toasts(&d.toasts);
  QPointer<LiveNotch> live(&d.live);
  Impl* impl = &d;
  d.handsToken = d.hands.subscribe([toasts, live, impl](const HandActivity& activity) {
    const ToastPill pill = ToastPill::from(activity);
    const auto target = activity.target;
    QMetaObject::invokeMethod(
        toasts.data(),
        [toasts, live, pill, target, impl] {
          if (toasts) {
            if (target) {
              impl->toastTargets[pill.id] = *target;
            } else {
              impl->toastTargets.erase(pill.id);
            }
            toasts->handle(pill);
          }
          if (live) live->refresh();
        },
        Qt::QueuedConnection);
  });
  QPointer<AppDelegate> owner(&d.delegate);
  // The menu key on a card opens the tray mark's menu: Blind, the Inspector, Quit and the
  // rest are reached by keys too, without a tray or a pointer.
  d.presenter.onMenuKey = [owner] {
    if (owner) notchOpenSettings(*owner);
  };
  // A click on a pill opens what its latest event names.
  d.toasts.onOpen = [owner, impl](const std::string& id) {
    const auto it = impl->toastTargets.find(id);
    if (!owner || it == impl->toastTargets.end()) return;
    const HandActivityTarget target = it->second;
    impl->toastTargets.erase(it);
    openActivityTarget(*owner, target);
  };
  // The strip's call clock or alert opens the live call.
  d.strip.onTap = [owner](const IslandContent& content) {
    if (owner && (content.kind == IslandContent::Kind::listening ||
                  content.kind == IslandContent::Kind::alert))
      owner->showLiveCall();
  };
  // A summon, a push or a fresh read of the nudges decodes the whole workspace on a worker;
  // what it freed stays resident until handed back. Once the card it was for is gone the
  // heap is released, on a worker: a trim of a large heap takes milliseconds. The nudges'
  // worker is still kept seconds after its read (a changed workspace reads at every other
  // pass), where a pool thread would be started and later woken to end each time.
  d.heapRelease.setSingleShot(true);
  d.heapRelease.setInterval(kHeapReleaseAfter);
  QObject::connect(&d.heapRelease, &QTimer::timeout, &d.heapRelease, [&d] {
    DayCardPresenter* card = d.dayCard;
    if (card && (card->plansRunning() > 0 || card->evidencePassesRunning() > 0)) {
      d.heapRelease.start();
      return;
    }
    if (HudCard* shown = card ? card->presentedDayCard() : nullptr) {
      QObject::connect(
          shown, &QObject::destroyed, &d.heapRelease, [&d] { d.heapRelease.start(); },
          Qt::SingleShotConnection);
      return;
    }
    d.delegate.openNudges().releaseHeap();
  });
  QObject::connect(&d.delegate, &AppDelegate::dayRequested, &d.heapRelease,
                   [&d] { d.heapRelease.start(); });
  QObject::connect(&d.delegate.openNudges(), &OpenNudges::landed, &d.heapRelease, [&d] {
    const int reads = d.delegate.openNudges().reads();
    if (reads == d.nudgeReads) return;  // nothing was read
    d.nudgeReads = reads;
    if (!d.heapRelease.isActive()) d.heapRelease.start();
  });
  if (!delegate.isPreview()) d.live.goLive();
}

AppIsland::~AppIsland() {
  Impl& d = *impl_;
  if (d.handsToken) d.hands.unsubscribe(*d.handsToken);
  d.live.timer().stop();
  d.toasts.clearAll();
  d.presenter.hide();
  d.presenter.onMenuKey = nullptr;
  d.presenter.setHost(nullptr);
  d.presenter.setPillHost(nullptr);
}

SurfacePresenter& AppIsland::presenter() const { return impl_->presenter; }
NotchIsland& AppIsland::drawer() const { return impl_->drawer; }
ActivityToast& AppIsland::toasts() const { return impl_->toasts; }
LiveNotch& AppIsland::live() const { return impl_->live; }
NotchIslandBar& AppIsland::strip() const { return impl_->strip; }
Takeover& AppIsland::takeover() const { return impl_->takeover; }
SystemLog& AppIsland::systemLog() const { return impl_->systemLog; }
HandActivityCenter& AppIsland::handActivity() const { return impl_->hands; }
DayCardPresenter* AppIsland::dayCard() const { return impl_->dayCard; }
void AppIsland::setDayCard(DayCardPresenter* presenter) {
  impl_->dayCard = presenter;
  // The drawer's rows follow what the day card changes.
  if (presenter) presenter->onBriefChanged = [live = &impl_->live] { live->refreshBrief(); };
}
const std::vector<QMetaObject::Connection>& AppIsland::replayConnections() const {
  return impl_->replayConnections;
}
void AppIsland::setReplayConnections(std::vector<QMetaObject::Connection> connections) {
  impl_->replayConnections = std::move(connections);
}

namespace {

// The sample day and the hour-one replay as a read-only card: one information section.
void presentReplay(SurfacePresenter& presenter, const OnboardingReplay& replay) {
  CardSection section;
  section.label = replay.section;
  section.isInfo = true;
  for (const auto& row : replay.rows) {
    BriefItem item;
    item.space = row.space;
    item.company = row.company;
    item.description = row.description;
    // The row draws its body; the description only keys and tooltips it.
    item.body = attributedBody(row.description);
    section.items.push_back(std::move(item));
  }
  auto* card = new HudCard(replay.title, {std::move(section)},
                           replay.footer.empty() ? std::nullopt : std::optional(replay.footer),
                           std::nullopt, false);
  card->setObjectName("onboardingCard");
  presenter.showCard(*card, SurfaceRank::catchCard, kReplaySeconds,
                     [&presenter, replay] { presentReplay(presenter, replay); });
}

}  // namespace

void notchOpenSettings(AppDelegate& delegate) {
  if (AppIsland* island = delegate.island()) island->drawer().setState(NotchState::collapsed);
  delegate.showStatusMenu();
}

namespace {

// Brings forward a window of the application with this desktop-entry id.
void activateApplication(AppDelegate& delegate, const std::string& id) {
  PerceptionRunner* perception = delegate.perception();
  if (!perception) return;
  for (const DesktopWindow& w : perception->desktop().clientWindows()) {
    if (!w.pid) continue;
    const auto identity =
        perception->desktopEntries().identify(w.gtkApplicationID, w.wmInstance, w.wmClass);
    if (identity.id == id && perception->desktop().activateProcess(*w.pid)) return;
  }
  log("activity", "no window of " + id + " to bring forward");
}

}  // namespace

void openActivityTarget(AppDelegate& delegate, const HandActivityTarget& target) {
  switch (target.kind) {
    case HandActivityTarget::Kind::catchSheet:
      if (!target.id.empty()) activateApplication(delegate, target.id);
      return;
    case HandActivityTarget::Kind::call: {
      if (delegate.callIndicatorLabel()) {
        delegate.showLiveCall();
        return;
      }
      const auto calls = CallHistoryStore(delegate.workspace()).list();
      if (!calls.empty()) delegate.reopenCall(calls.front());
      return;
    }
    case HandActivityTarget::Kind::space:
    case HandActivityTarget::Kind::context:
      delegate.presentDay(90, true);
      return;
  }
}

void AppDelegate::installIsland() {
  if (island_) return;
  island_ = std::make_unique<AppIsland>(*this);
  island_->setDayCard(installDayCard(*this, island_->presenter(), island_->systemLog()));
  SurfacePresenter* presenter = &island_->presenter();
  const auto replay = [presenter](const OnboardingReplay& card) {
    presentReplay(*presenter, card);
  };
  island_->setReplayConnections(
      {connect(this, &AppDelegate::sampleDayCardRequested, this, replay),
       connect(this, &AppDelegate::hourOneReplayRequested, this, replay)});
}

void AppDelegate::removeIsland() {
  if (!island_) return;
  // The day card presenter (a child of the delegate) must not outlive the surfaces it
  // paints on.
  delete island_->dayCard();
  for (const auto& c : island_->replayConnections()) disconnect(c);
  island_.reset();
}

}  // namespace lumo
