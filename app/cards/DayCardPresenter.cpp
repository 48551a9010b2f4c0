// Before any Qt header: Qt's `signals` keyword macro would rewrite parameter names there.
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/DayPlanKeeper.hpp"
#include "kit/ui-models/ReceiptKeeper.hpp"

#include "app/cards/DayCardPresenter.hpp"

#include <malloc.h>

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>
#include <cstdio>

#include "app/cards/HudCard.hpp"
#include "app/cards/LedgerCardView.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/Log.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/ui-models/Corrections.hpp"
#include "kit/ui-models/DayCardModel.hpp"
#include "kit/ui-models/IslandHost.hpp"
#include "kit/ui-models/LedgerCards.hpp"
#include "kit/ui-models/NoticeStyle.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"
#include "kit/ui-models/SystemLog.hpp"
#include "kit/ui-models/WeekCard.hpp"

namespace lumo {

namespace {

constexpr const char* kWarmingUp =
    "Lumo is warming up\nWatching your day \u2014 first read in a couple of hours.";
constexpr int kBusyDay = 9;  // more observations than this today: the day was worked
constexpr const char* kReading = "Reading your day\u2026";

}  // namespace

DayCardPresenter::DayCardPresenter(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      review_(services_.workspace),
      keeper_(std::make_shared<DayPlanKeeper>()),
      receipts_(std::make_shared<ReceiptKeeper>()),
      awayCards_(std::make_shared<ReceiptKeeper>()),
      weekCards_(std::make_shared<ReceiptKeeper>()) {}

int DayCardPresenter::planReads() const { return keeper_->reads(); }
int DayCardPresenter::receiptReads() const { return receipts_->reads(); }
int DayCardPresenter::ledgerCardReads() const { return awayCards_->reads() + weekCards_->reads(); }

DayCardActions DayCardPresenter::actions() {
  // Every action holds the presenter weakly: a card outliving it does nothing.
  QPointer<DayCardPresenter> self(this);
  const auto with = [self](auto body) {
    return [self, body](const BriefItem& item) {
      if (self) body(*self, item);
    };
  };
  DayCardActions a;
  a.done = with([](DayCardPresenter& p, const BriefItem& i) {
    p.resolve(i, CommitmentResolution::Status::done);
  });
  a.dismiss = with([](DayCardPresenter& p, const BriefItem& i) {
    p.resolve(i, CommitmentResolution::Status::dismissed);
  });
  a.snooze = with([](DayCardPresenter& p, const BriefItem& i) { p.snoozeToday(i); });
  a.keepProposal = with([](DayCardPresenter& p, const BriefItem& i) {
    p.actedOn(i);
    p.review_.approve(i.space, i.description);
  });
  a.rejectProposal = with([](DayCardPresenter& p, const BriefItem& i) {
    p.actedOn(i);
    p.review_.reject(i.space, i.description, p.nowIso());
  });
  a.forgotten = with([](DayCardPresenter& p, const BriefItem& i) { p.recordHeroMoment(i); });
  a.correct = [self](const BriefItem& i, const CorrectionVerb& v) {
    if (self) self->correct(i, v);
  };
  a.refileTargets = [workspace = services_.workspace](const BriefItem& item) {
    std::vector<RefileTarget> targets;
    for (const auto& space : workspace.listSpaces())
      if (space.id != item.space) targets.push_back({space.id, workspace.spaceDisplay(space.id)});
    return targets;
  };
  a.markDelivered = a.done;
  a.markWaitingDismissed = a.dismiss;
  a.staleDone = a.done;
  a.staleLetGo = a.dismiss;
  a.keepStale = with([](DayCardPresenter& p, const BriefItem& i) { p.keepStale(i); });
  if (auto* promises = services_.promises) {
    a.promiseDone = [self, promises](const PromiseRow& row) {
      if (self) promises->checkOff(row, row.verbSpace);
    };
    a.promiseDrop = [self, promises](const PromiseRow& row) {
      if (self) promises->drop(row, row.verbSpace);
    };
  }
  a.reopenCall = with([](DayCardPresenter& p, const BriefItem& i) { p.reopenRecentCall(i.space); });
  a.openCallOrigin = with([](DayCardPresenter& p, const BriefItem& i) {
    if (!i.callOrigin || !p.services_.openCallTranscript) return;
    std::optional<std::int64_t> segment;
    if (i.callOrigin->segmentIndex) segment = *i.callOrigin->segmentIndex;
    p.services_.openCallTranscript(i.callOrigin->file, segment);
  });
  a.moreStale = [self] {
    if (self) self->showMore(true);
  };
  a.moreWaiting = [self] {
    if (self) self->showMore(false);
  };
  if (onAct)
    a.act = with([](DayCardPresenter& p, const BriefItem& i) {
      if (p.onAct) p.onAct(i);
    });
  if (onChase)
    a.chase = with([](DayCardPresenter& p, const BriefItem& i) {
      if (p.onChase) p.onChase(i);
    });
  return a;
}

void DayCardPresenter::presentDay(double seconds, const std::optional<Focus>& focus,
                                  std::optional<DayCardMode> forceMode, bool summoned) {
  // A push (the launch's, the morning's) would only replace the card the operator asked for
  // with one that gives up the keyboard and its chosen row.
  if (!summoned && summonUp()) {
    services_.systemLog.error("daycard", "push left alone: a summoned card is up");
    return;
  }
  summoned_ = summoned;
  summonPending_ = false;
  const TimePoint now = services_.clock->now();
  if (!forceMode && summoned &&
      EveningReceipt::openMode(now, services_.defaults) == DayCardMode::receipt) {
    presentReceipt(seconds, true);
    return;
  }
  if (forceMode == DayCardMode::receipt) {
    presentReceipt(seconds, false);
    return;
  }
  // The last pass's evidence stays until this summon's pass lands: a plan kept with it
  // still holds when nothing changed.
  staleRows_ = waitingRows_ = 0;
  summonPending_ = summoned;
  requestPlan(seconds, PlanFor::summon, focus);
}

bool DayCardPresenter::summonUp() const {
  if (!summoned_) return false;
  if (summonPending_) return true;
  IslandHost* host = services_.island.host();
  return summonedCard_ && host &&
         host->hostedCard() == static_cast<PresentedSurface*>(summonedCard_.data());
}

namespace {

// The kept plan without the rows acted on since it was read.
void leaveOut(DayCardPlan& plan, const std::map<std::string, std::uint64_t>& acted) {
  if (acted.empty()) return;
  for (auto& section : plan.sections)
    std::erase_if(section.items, [&](const BriefItem& item) { return acted.count(item.key()); });
  std::erase_if(plan.sections, [](const CardSection& s) { return s.items.empty(); });
  std::erase_if(plan.workNudges,
                [&](const Nudge& n) { return acted.count(n.space + "|" + n.description) > 0; });
}

}  // namespace

void DayCardPresenter::requestPlan(double seconds, PlanFor why, std::optional<Focus> focus) {
  QElapsedTimer started;
  started.start();
  DayPlanRequest request{services_.workspace,
                         WaitingOnConfig::fromDefaults(services_.defaults),
                         AgingConfig::fromDefaults(services_.defaults),
                         services_.clock->now(),
                         {},
                         services_.appNames,
                         services_.callHistory,
                         services_.promises ? services_.promises->daySection() : std::nullopt,
                         actions(),
                         evidence_,
                         {}};
  for (const auto& [space, draft] : draftCache) request.drafted.insert(space);
  if (staleRows_) request.pages.stale = staleRows_;
  if (waitingRows_) request.pages.waiting = waitingRows_;
  if (why == PlanFor::summon) {
    readingShown_ = false;  // an earlier summon's reading card is this one's to replace
    // The plan kept from the last read shows at once; the worker checks it against the files.
    auto kept = keeper_->kept(request.now);
    if (kept) leaveOut(kept->plan, actedOn_);
    // One whose every row was acted on since waits for the read: the day may be done.
    if (kept && !kept->plan.sections.empty()) {
      shownVersion_ = kept->version;
      planReady(kept->plan, seconds, why, focus, started.nsecsElapsed() / 1e6);
      why = PlanFor::check;
    } else if (summoned_) {
      showReading(seconds);
    }
  }
  const auto requestNumber = ++planRequests_;
  auto* watcher = new QFutureWatcher<DayPlanKeeper::Made>(this);
  ++plansRunning_;
  connect(watcher, &QFutureWatcher<DayPlanKeeper::Made>::finished, this,
          [this, watcher, requestNumber, seconds, why, focus, started] {
            watcher->deleteLater();
            --plansRunning_;
            // An evidence pass runs until its plan is in, shown or not.
            if (why == PlanFor::evidence) --passesRunning_;
            const DayPlanKeeper::Made& made = watcher->result();
            // Actions taken before this plan was asked for are in the files it read.
            if (made.read)
              std::erase_if(actedOn_, [&](const auto& a) { return a.second < requestNumber; });
            // A later request reads the workspace later: its plan alone is shown.
            if (requestNumber != planRequests_) return;
            // The kept plan on screen still holds: the card stays as it is.
            if (why == PlanFor::check && made.version == shownVersion_) return;
            shownVersion_ = made.version;
            planReady(made.plan, seconds, why, focus, started.nsecsElapsed() / 1e6);
          });
  watcher->setFuture(QtConcurrent::run([keeper = keeper_, request = std::move(request)] {
    auto made = keeper->plan(request);
    // A large day's read is freed by now: its pages go back rather than stay with the heap.
    if (made.read) ::malloc_trim(0);
    return made;
  }));
}

void DayCardPresenter::actedOn(const BriefItem& item) {
  lastActedOn_ = item.key();
  actedOn_[lastActedOn_] = planRequests_;
}

DayCardPresenter::~DayCardPresenter() {
  for (auto* watcher : findChildren<QFutureWatcherBase*>()) watcher->waitForFinished();
}

void DayCardPresenter::planReady(const DayCardPlan& plan, double seconds, PlanFor why,
                                 std::optional<Focus> focus, double elapsedMs) {
  if (why != PlanFor::summon) {
    // A card closed meanwhile stays closed: it must not come back and take the keyboard.
    IslandHost* host = services_.island.host();
    if (!presentedDayCard_ || !host ||
        host->hostedCard() != static_cast<PresentedSurface*>(presentedDayCard_.data()))
      return;
  }
  if (why == PlanFor::summon) {
    summonPending_ = false;
    if (readingShown_) {
      readingShown_ = false;
      IslandHost* host = services_.island.host();
      const bool readingUp = readingCard_ && host &&
                             host->hostedCard() == static_cast<PresentedSurface*>(readingCard_);
      // The operator closed the reading card (or turned to another): the plan stays away.
      if (!readingUp) return;
      // The empty day's notice would wait behind the reading card the operator holds.
      if (plan.empty) services_.island.hide();
    }
    if (onBriefChanged) onBriefChanged();
  }
  if (plan.empty) {
    // A card already up stays until its own rows say it is done; a kept plan shown at a
    // summon was no such card: the day is empty now.
    if (why == PlanFor::summon || why == PlanFor::check) presentEmptyDay(seconds);
    return;
  }
  // The row in focus (a drawer row's, or where the arrows moved) stays in focus, and so
  // does the control the keyboard is on: Tab goes on from there, not from the top.
  std::optional<HudCard::KeyboardPlace> keyboard;
  std::optional<std::string> undoLine;  // the last action's undo, still offered
  if (why != PlanFor::summon && presentedDayCard_) {
    const HudCardModel& shown = presentedDayCard_->model();
    if (shown.selection() >= 0 && shown.selection() < static_cast<int>(shown.rows().size())) {
      const BriefItem& item = shown.rows()[shown.selection()].item;
      focus = Focus{item.space, item.description};
    }
    keyboard = presentedDayCard_->keyboardPlace();
    if (shown.undoVisible()) undoLine = shown.undoText();
  }
  HudCard* card = showPlan(plan, seconds);
  HudCardModel& model = card->model();
  const bool focused = focus && model.focusRow(focus->first, focus->second);
  // A summoned card is worked by its keys: its first row is chosen, so D, S and Z act at once.
  if (!focused && summoned_ && model.selection() < 0) model.move(1);
  if (undoLine) model.showUndo(*undoLine);
  if (keyboard) card->takeKeyboardPlace(*keyboard);
  if (why == PlanFor::evidence) {
    ++rebuilds_;
    openPendingEvidence(card);
  }
  if (why != PlanFor::summon) return;
  char line[96];
  std::snprintf(line, sizeof line, "presentDay.paint ms=%.1f nudges=%d props=%d", elapsedMs,
                plan.workCount, plan.proposalCount);
  services_.systemLog.error("daycard", line);
  std::vector<std::string> spaces;
  for (const auto& n : plan.workNudges) spaces.push_back(n.space);
  if (onShowSpaces) onShowSpaces(spaces);
  startEvidencePass(seconds, std::move(spaces));
  // Without an evidence pass no rebuild will take the jump: this card does.
  if (passesRunning_ == 0) openPendingEvidence(card);
}

void DayCardPresenter::showMore(bool stale) {
  auto& shown = stale ? staleRows_ : waitingRows_;
  shown = (shown ? shown : DayCardPages::page) + DayCardPages::page;
  requestPlan(shownSeconds_, PlanFor::page, std::nullopt);
}

void DayCardPresenter::showObligationEvidence(const std::string& space,
                                              const std::string& description) {
  IslandHost* host = services_.island.host();
  HudCard* card = presentedDayCard_.data();
  if (card && host && host->hostedCard() == static_cast<PresentedSurface*>(card)) {
    card->focusAndOpenEvidence(space, description);
    return;
  }
  pendingEvidenceJump_ = Focus{space, description};
  // The plan, never the evening receipt: the operator asked for this row.
  presentDay(90, Focus{space, description}, DayCardMode::plan, true);
}

void DayCardPresenter::openPendingEvidence(HudCard* card) {
  if (!pendingEvidenceJump_ || !card) return;
  const auto jump = *pendingEvidenceJump_;
  pendingEvidenceJump_.reset();
  card->focusAndOpenEvidence(jump.first, jump.second);
}

HudCard* DayCardPresenter::showPlan(const DayCardPlan& plan, double seconds) {
  // Anything a done circle on the old card is still waiting to do happens first.
  if (presentedDayCard_) presentedDayCard_->model().flushPending();
  // The rows below what a drawer can show are built after the card is up.
  auto* card = new HudCard(plan.title, plan.sections, plan.footer, plan.endStateDate, false,
                           HudCard::firstScreenHeight());
  card->setObjectName("dayCard");
  QPointer<DayCardPresenter> self(this);
  card->model().onUndo = [self] {
    if (self) self->undoLastCardAction();
  };
  card->model().onGear = [open = services_.openSettings] {
    if (open) open();
  };
  card->addReceiptToggle(EveningReceipt::toReceiptLabel, [self, seconds] {
    if (self) self->presentReceipt(seconds, false);
  });
  const auto rank = card->hasDecisions() ? SurfaceRank::decision : SurfaceRank::catchCard;
  presentedDayCard_ = card;
  noteSummoned(card);
  shownSeconds_ = seconds;
  const bool shown = services_.island.showCard(*card, rank, seconds, [self, seconds] {
    if (self) self->presentDay(seconds, std::nullopt, std::nullopt, true);
  });
  // A summoned card takes the keyboard whatever it holds; a pushed one only for a decision.
  if (shown && summoned_) services_.island.takeKeyboard();
  return card;
}

void DayCardPresenter::undoLastCardAction() {
  review_.undoLastCardAction();
  actedOn_.erase(lastActedOn_);
  constexpr int kAfterUndoSeconds = 90;
  if (summonDay) {
    summonDay(kAfterUndoSeconds);
  } else {
    presentDay(kAfterUndoSeconds, std::nullopt, std::nullopt, true);
  }
}

void DayCardPresenter::startEvidencePass(double seconds, std::vector<std::string> spaces) {
  const auto generation = ++generation_;
  if (!services_.journal) return;
  auto journal = services_.journal();
  if (!journal) return;
  auto* watcher = new QFutureWatcher<EvidenceIndex>(this);
  ++passesRunning_;
  connect(watcher, &QFutureWatcher<EvidenceIndex>::finished, this,
          [this, watcher, generation, seconds] {
            watcher->deleteLater();
            // A pass older than the latest summon would paint an outdated card.
            if (generation != generation_) {
              --passesRunning_;
              return;
            }
            // The evidence the card was planned with: nothing to rebuild.
            if (evidence_ && *evidence_ == watcher->result()) {
              --passesRunning_;
              if (presentedDayCard_) openPendingEvidence(presentedDayCard_);
              return;
            }
            // Planned again rather than the first paint's rows reused: whatever was done,
            // snoozed or corrected on the first card meanwhile must not come back live.
            evidence_ = std::make_shared<const EvidenceIndex>(watcher->result());
            requestPlan(seconds, PlanFor::evidence, std::nullopt);
          });
  watcher->setFuture(
      QtConcurrent::run([workspace = services_.workspace, journal = std::move(*journal),
                         today = localDayKey(services_.clock->now()), appNames = services_.appNames,
                         calls = services_.callHistory, spaces = std::move(spaces)] {
        EvidenceLookup lookup(workspace, journal, today, appNames, calls);
        return lookup.index(spaces);
      }));
}

void DayCardPresenter::showReading(double seconds) {
  IslandHost* host = services_.island.host();
  auto* card =
      host ? dynamic_cast<IslandCard*>(host->makeTextCard(NoticeStyle::styled(kReading))) : nullptr;
  if (!card) return;
  QPointer<DayCardPresenter> self(this);
  noteSummoned(card);
  const bool shown =
      services_.island.showCard(*card, SurfaceRank::catchCard, seconds, [self, seconds] {
        if (self) self->presentDay(seconds, std::nullopt, std::nullopt, true);
      });
  if (!shown) return;
  services_.island.takeKeyboard();
  readingCard_ = card;
  readingShown_ = true;
}

void DayCardPresenter::presentEmptyDay(double seconds) {
  pendingEvidenceJump_.reset();
  const int observed = services_.observationsToday ? services_.observationsToday() : 0;
  // Said in the log: from outside, an 8 s notice and a card gone early look alike.
  log("day", observed <= kBusyDay ? "nothing planned yet: a warming-up notice"
                                  : "nothing planned: the day's end card");
  if (observed <= kBusyDay) {
    if (services_.island.show(kWarmingUp, 8) && summoned_) services_.island.takeKeyboard();
    return;
  }
  const TimePoint now = services_.clock->now();
  auto* card = new HudCard(DayCardComposer::greeting(localHour(now)), {}, std::nullopt,
                           DayCardComposer::endStateDateString(now), true);
  card->setObjectName("dayCard");
  card->model().onGear = [open = services_.openSettings] {
    if (open) open();
  };
  QPointer<DayCardPresenter> self(this);
  noteSummoned(card);
  const bool shown = services_.island.showCard(*card, SurfaceRank::catchCard, 8, [self, seconds] {
    if (self) self->presentDay(seconds, std::nullopt, std::nullopt, true);
  });
  if (shown && summoned_) services_.island.takeKeyboard();
  maybeWhisperLedgerAfterClearDay(9);
}

void DayCardPresenter::presentReceipt(double seconds, bool markShown) {
  // A plan still on its way (a push's) must not replace the receipt once it is up.
  const auto requestNumber = ++planRequests_;
  readingShown_ = false;
  const TimePoint now = services_.clock->now();
  ReceiptRequest request{services_.workspace, draftCache,
                         formatIso(startOfLocalDay(localDayKey(now))), formatIso(now),
                         std::string(EveningReceipt::headline)};
  // The receipt last read shows at once when its files are unchanged (a stat of each); else
  // the ledgers are read on a worker and the receipt shows when they are in.
  if (auto kept = receipts_->kept(request)) {
    showReceipt(*kept, seconds, markShown, now);
    return;
  }
  summonPending_ = summoned_;
  auto* watcher = new QFutureWatcher<AccomplishmentPayload>(this);
  ++plansRunning_;
  connect(watcher, &QFutureWatcher<AccomplishmentPayload>::finished, this,
          [this, watcher, requestNumber, seconds, markShown, now] {
            watcher->deleteLater();
            --plansRunning_;
            // A plan or receipt asked for since is what the operator wants now.
            if (requestNumber != planRequests_) return;
            showReceipt(watcher->result(), seconds, markShown, now);
          });
  watcher->setFuture(QtConcurrent::run(
      [keeper = receipts_, request = std::move(request)] { return keeper->read(request); }));
}

void DayCardPresenter::showReceipt(const AccomplishmentPayload& payload, double seconds,
                                   bool markShown, TimePoint now) {
  summonPending_ = false;
  // The evening rule opens the receipt only when something moved: "Nothing moved today" in
  // place of the plan would hide what is staged or overdue. The plan keeps the receipt link,
  // and the rule tries again at the next summon.
  if (markShown && payload.isEmpty()) {
    log("day", "the receipt would be empty: the plan instead");
    presentDay(seconds, std::nullopt, DayCardMode::plan, true);
    return;
  }
  if (markShown) EveningReceipt::stampShown(now, services_.defaults);
  QPointer<DayCardPresenter> self(this);
  const auto toPlan = [self, seconds] {
    if (self) self->presentDay(seconds, std::nullopt, DayCardMode::plan, true);
  };
  auto* card = new LedgerCardView(payload, std::string(EveningReceipt::emptyLine),
                                  LedgerCardView::Toggle{EveningReceipt::toPlanLabel, toPlan});
  noteSummoned(card);
  const bool shown =
      services_.island.showGateCard(*card, SurfaceRank::catchCard, seconds, [toPlan] {
        toPlan();
        return true;
      });
  // Summoned, the receipt takes the keyboard like every card the operator asked for (on a
  // layered desktop only a summoned card gets it).
  if (shown && summoned_) services_.island.takeKeyboard();
}

void DayCardPresenter::maybeWhisperLedgerAfterClearDay(double delaySeconds) {
  QPointer<DayCardPresenter> self(this);
  QTimer::singleShot(static_cast<int>(delaySeconds * 1000), this, [self] {
    if (!self) return;
    auto& s = self->services_;
    if (s.blinded && s.blinded()) return;
    const TimePoint now = s.clock->now();
    auto request = self->awayRequest(LedgerCards::windowStart(s.defaults, now), now);
    const std::string until = request.until;
    DayCardPresenter* p = self.data();
    p->withLedgerCard(p->awayCards_, std::move(request),
                      [p, until, now](const AccomplishmentPayload& payload, bool) {
                        auto& s = p->services_;
                        if (payload.totalCount() == 0 || (s.blinded && s.blinded())) return;
                        s.island.showAuxCard(
                            *new LedgerCardView(payload, std::nullopt, std::nullopt),
                            SurfaceRank::ambient, 14);
                        s.defaults.set(LedgerCards::lastShownKey, until);
                        p->readNextAwayCard(until, now);
                      });
  });
}

void DayCardPresenter::showLedgerCard() {
  const TimePoint now = services_.clock->now();
  auto request = awayRequest(LedgerCards::windowStart(services_.defaults, now), now);
  const std::string until = request.until;
  withLedgerCard(awayCards_, std::move(request),
                 [this, until, now](const AccomplishmentPayload& payload, bool later) {
                   const bool shown = services_.island.showAuxCard(
                       *new LedgerCardView(payload, std::nullopt, std::nullopt),
                       SurfaceRank::ambient, 14);
                   // Asked for from the menu: a card shown at once took the keyboard there.
                   if (shown && later) services_.island.takeKeyboard();
                   // Stamped whatever the island answered, and also for an empty card the
                   // operator saw.
                   services_.defaults.set(LedgerCards::lastShownKey, until);
                   readNextAwayCard(until, now);
                 });
}

void DayCardPresenter::showWeeklyLedgerCard() {
  const TimePoint now = services_.clock->now();
  ReceiptRequest request{services_.workspace, draftCache, formatIso(now - WeekCard::span),
                         formatIso(now), LedgerCards::weeklyHeadline};
  withLedgerCard(
      weekCards_, std::move(request), [this](const AccomplishmentPayload& payload, bool later) {
        const bool shown = services_.island.showAuxCard(
            *new LedgerCardView(payload, std::nullopt, std::nullopt), SurfaceRank::ambient, 18);
        if (shown && later) services_.island.takeKeyboard();
      });
}

ReceiptRequest DayCardPresenter::awayRequest(const std::string& since, TimePoint now) const {
  return {services_.workspace, draftCache, since, formatIso(now),
          LedgerCards::awayHeadline(localHour(now))};
}

void DayCardPresenter::withLedgerCard(
    const std::shared_ptr<ReceiptKeeper>& keeper, ReceiptRequest request,
    std::function<void(const AccomplishmentPayload&, bool later)> show) {
  const auto requestNumber = ++ledgerCardRequests_;
  if (auto kept = keeper->kept(request)) {
    show(*kept, false);
    return;
  }
  IslandHost* host = services_.island.host();
  const PresentedSurface* before = host ? host->hostedCard() : nullptr;
  auto* watcher = new QFutureWatcher<AccomplishmentPayload>(this);
  ++ledgerCardsRunning_;
  connect(watcher, &QFutureWatcher<AccomplishmentPayload>::finished, this,
          [this, watcher, requestNumber, before, show = std::move(show)] {
            watcher->deleteLater();
            --ledgerCardsRunning_;
            // A later ledger card, or another card the operator turned to meanwhile, wins.
            if (requestNumber != ledgerCardRequests_) return;
            IslandHost* host = services_.island.host();
            const PresentedSurface* up = host ? host->hostedCard() : nullptr;
            if (up && up != before) return;
            show(watcher->result(), true);
          });
  watcher->setFuture(QtConcurrent::run([keeper, request = std::move(request)] {
    auto payload = keeper->read(request);
    // The ledgers' decode is freed by now: its pages go back rather than stay with the heap.
    ::malloc_trim(0);
    return payload;
  }));
}

void DayCardPresenter::readNextAwayCard(const std::string& since, TimePoint now) {
  auto request = awayRequest(since, now);
  if (awayCards_->kept(request)) return;
  auto* watcher = new QFutureWatcher<void>(this);
  ++ledgerCardsRunning_;
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
    watcher->deleteLater();
    --ledgerCardsRunning_;
  });
  watcher->setFuture(QtConcurrent::run([keeper = awayCards_, request = std::move(request)] {
    keeper->read(request);
    ::malloc_trim(0);
  }));
}

void DayCardPresenter::resolve(const BriefItem& item, CommitmentResolution::Status status) {
  ResolutionLedger(services_.workspace)
      .resolve(item.space, item.description, status, std::nullopt, nowIso());
  actedOn(item);
  review_.record(LastCardAction::brief(item.key()));
  draftCache.erase(item.space);
}

void DayCardPresenter::snoozeToday(const BriefItem& item) {
  const auto today = localDayKey(services_.clock->now());
  SnoozeLedger(services_.workspace).snooze(item.space, item.description, today);
  actedOn(item);
  review_.record(LastCardAction::snoozeToday(item.key(), today));
  draftCache.erase(item.space);
}

void DayCardPresenter::keepStale(const BriefItem& item) {
  review_.keepStale(item.space, item.description, localDayKey(services_.clock->now()));
  draftCache.erase(item.space);
  services_.island.show("Kept \u2014 it's on today now.", 4);
  if (onBriefChanged) onBriefChanged();
}

void DayCardPresenter::correct(const BriefItem& item, const CorrectionVerb& verb) {
  MemoryCorrectionSink sink(services_.workspace, *services_.clock);
  Corrections::apply(verb, item.space, item.description, sink);
  actedOn(item);
  draftCache.erase(item.space);
}

void DayCardPresenter::recordHeroMoment(const BriefItem& item) {
  const TimePoint now = services_.clock->now();
  std::optional<std::string> evidence = item.evidenceAt;
  if (!evidence && item.citation) evidence = item.citation->at;
  const int age = HeroMoment::evidenceAgeDays(evidence, formatIso(now));
  UsageLedger(services_.workspace)
      .recordEvent("hero_moment", item.space, item.key(), age, std::nullopt, now);
}

void DayCardPresenter::reopenRecentCall(const std::string& startedAt) {
  if (!services_.callHistory || !services_.reopenCall) return;
  for (const auto& call : services_.callHistory->list()) {
    if (call.startedAt != startedAt) continue;
    services_.reopenCall(call);
    return;
  }
}

}  // namespace lumo
