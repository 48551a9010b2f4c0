// Before any Qt header: kit headers name parameters "signals".
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/obligations/PromiseWatch.hpp"

#include "app/cards/AppDelegate+DayCard.hpp"

#include <QPointer>

#include "app/AppDelegate.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/HealthCardView.hpp"
#include "app/cards/WeekCardPresenter.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/obligations/PromiseFeature.hpp"
#include "app/perception/PerceptionRunner.hpp"
#include "app/platform/session/DesktopWindows.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

DayCardPresenter* installDayCard(AppDelegate& delegate, SurfacePresenter& island,
                                 SystemLog& systemLog) {
  QPointer<AppDelegate> owner(&delegate);
  // The stored calls, for the recent-call rows and the week's call rows.
  const auto history = std::make_shared<CallHistoryStore>(delegate.workspace());
  const auto reopen = [owner](const CallRecord& record) {
    if (owner) owner->reopenCall(record);
  };
  DayCardPresenter::Services services{
      delegate.workspace(),
      delegate.defaults(),
      island,
      systemLog,
      &SystemClock::shared(),
      [owner] {
        if (!owner) return 0;
        return static_cast<int>(
            owner->journal().day(localDayKey(SystemClock::shared().now())).size());
      },
      [owner] { return owner && owner->blinded(); },
      [owner] {
        if (owner) notchOpenSettings(*owner);
      },
      nullptr,
      [owner]() -> std::optional<DayJournal> {
        if (!owner) return std::nullopt;
        return owner->journal();
      },
      history,
      reopen,
      nullptr,
      [owner](const std::string& file, std::optional<std::int64_t> segment) {
        if (owner) owner->presentCallTranscript(file, segment);
      }};
  auto* presenter = new DayCardPresenter(std::move(services), &delegate);
  presenter->summonDay = [owner](int seconds) {
    if (owner) owner->presentDay(seconds, true);
  };
  QObject::connect(&delegate, &AppDelegate::dayRequested, presenter,
                   [presenter](int seconds, bool summoned) {
                     presenter->presentDay(seconds, std::nullopt, std::nullopt, summoned);
                   });
  QObject::connect(&delegate, &AppDelegate::ledgerCardRequested, presenter,
                   &DayCardPresenter::showLedgerCard);
  QObject::connect(&delegate, &AppDelegate::weeklyLedgerCardRequested, presenter,
                   &DayCardPresenter::showWeeklyLedgerCard);

  // Checks that just broke: their fixes in one click, the island hidden after one.
  QObject::connect(&delegate, &AppDelegate::healthCardRequested, presenter,
                   [owner, &island](const std::vector<HealthItem>& items) {
                     auto* card = new HealthCardView(
                         items,
                         [owner](HealthFixAction fix) {
                           if (owner) owner->performHealthFix(fix);
                         },
                         [owner, &island] {
                           if (owner) island.hide();
                         });
                     island.showAuxCard(*card, SurfaceRank::ambient, 45);
                   });

  // Promises caught as the operator types: the focused field of each handled frame.
  QPointer<DayCardPresenter> day(presenter);
  auto* promises = new PromiseFeature(
      delegate.workspace(), island,
      {{[owner]() -> std::optional<int> {
          if (!owner || !owner->perception()) return std::nullopt;
          const auto front = owner->perception()->desktop().front();
          return front ? front->pid : std::nullopt;
        },
        [owner] { return !owner || owner->blinded(); }},
       {[day] {
          if (day) day->undoLastCardAction();
        },
        [day] {
          if (day) day->forgetLastCardAction();
        },
        // Acting on a caught promise drafts as a day row does.
        [owner](const BriefItem& item) {
          if (owner) owner->actOnBrief(item);
        },
        [day](const std::string& space) { return day && day->draftCache.count(space) > 0; },
        [owner](const std::vector<std::string>& spaces) {
          if (owner && !owner->blinded()) owner->drafting().prep.prewarmDrafts(spaces);
        }}},
      SystemClock::shared(), presenter);
  presenter->setPromises(&promises->watch());
  QObject::connect(&delegate, &AppDelegate::frameHandled, promises,
                   [promises](const std::optional<std::string>& space) {
                     promises->feed().frameHandled(space);
                   });

  // The week card lives and dies with the day card's presenter (and the island it paints on).
  auto* week = new WeekCardPresenter(
      {delegate.workspace(), delegate.defaults(), island, &SystemClock::shared(),
       [owner] { return owner && owner->blinded(); },
       [owner, workspace = delegate.workspace()] {
         return owner ? owner->promiseJournal() : DayJournal(workspace.promiseJournalDir());
       },
       history, reopen},
      presenter);
  QObject::connect(&delegate, &AppDelegate::weekCardRequested, week,
                   &WeekCardPresenter::showWeekCard);
  QObject::connect(&delegate, &AppDelegate::woke, week, [week] { week->armWeeklyHeartbeat(true); });
  week->armWeeklyHeartbeat(!delegate.isPreview());
  return presenter;
}

PromiseWatch* AppDelegate::promiseWatch() const {
  return island_ && island_->dayCard() ? island_->dayCard()->promises() : nullptr;
}

}  // namespace lumo
