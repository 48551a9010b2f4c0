#pragma once
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/cards/HudCard.hpp"
#include "kit/base/Time.hpp"
#include "kit/calls/CallHistoryReader.hpp"
#include "kit/extraction/ProposalReview.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/BriefItem.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/ui-models/CorrectionVerb.hpp"
#include "kit/ui-models/EveningReceipt.hpp"

namespace lumo {

class Defaults;
struct DayCardActions;
struct DayCardPlan;
class DayPlanKeeper;
class ReceiptKeeper;
struct ReceiptRequest;
struct AccomplishmentPayload;
struct EvidenceEntry;

class PromiseWatch;
class SurfacePresenter;
class SystemLog;

// The day card's side of the delegate: summons the plan or the evening receipt, paints
// the card from one read of the workspace, wires every row action whose owner exists to
// the files it changes, and handles the empty day. A summon shows the plan last made at
// once (nothing of the workspace is read on the main thread) while a worker checks its
// files and lands a plan read again only when they changed.
class DayCardPresenter final : public QObject {
  Q_OBJECT
 public:
  // Waits for plans still running: they read through services the owner is about to free.
  ~DayCardPresenter() override;
  struct Services {
    Workspace workspace;
    Defaults& defaults;
    SurfacePresenter& island;
    SystemLog& systemLog;
    const Clock* clock = &SystemClock::shared();
    // Today's journal observations, for the empty day (none: 0).
    std::function<int()> observationsToday;
    std::function<bool()> blinded;
    std::function<void()> openSettings;
    AppNameLookup appNames;
    // The journal the evidence pass reads on a worker (none: no evidence pass).
    std::function<std::optional<DayJournal>()> journal;
    // The stored calls the recent-call rows list.
    std::shared_ptr<const CallHistoryReader> callHistory = std::make_shared<NoCallHistory>();
    // Shows a stored call's summary card again (none: reopening does nothing).
    std::function<void(const CallRecord&)> reopenCall;
    // The caught promises (none: no promise section).
    PromiseWatch* promises = nullptr;
    // Opens a stored call's transcript at a segment (none: a call chip does nothing).
    std::function<void(const std::string& file, std::optional<std::int64_t> segment)>
        openCallTranscript;
  };
  using Focus = std::pair<std::string, std::string>;  // space, description

  explicit DayCardPresenter(Services services, QObject* parent = nullptr);

  void presentDay(double seconds, const std::optional<Focus>& focus,
                  std::optional<DayCardMode> forceMode, bool summoned);
  void presentReceipt(double seconds, bool markShown);
  // Opens a row's evidence: at once on the day card on screen, else on the card summoned
  // for it (focused, always the plan) once its evidence is in.
  void showObligationEvidence(const std::string& space, const std::string& description);
  void maybeWhisperLedgerAfterClearDay(double delaySeconds);
  // The away and week cards show at once when what they read is unchanged, else once a
  // worker has read the ledgers; one asked for then takes the keyboard.
  // What the assistant did since the card was last shown ("What did Lumo do?").
  void showLedgerCard();
  // What it did over the last seven days ("What did Lumo do this week?").
  void showWeeklyLedgerCard();
  // Reads of the ledgers for the away and week cards on their way.
  int ledgerCardsRunning() const { return ledgerCardsRunning_; }
  // Reads of the ledgers for the away and week cards so far (a card over unchanged ones
  // makes none).
  int ledgerCardReads() const;

  HudCard* presentedDayCard() const { return presentedDayCard_.data(); }
  // Plans and receipts being made on a worker; a summon's card shows once its own is in.
  int plansRunning() const { return plansRunning_; }
  int evidencePassesRunning() const { return passesRunning_; }
  int evidenceRebuilds() const { return rebuilds_; }
  // Plans made from a read of the workspace so far (a summon over unchanged files makes none).
  int planReads() const;
  // Reads of the ledgers for the evening receipt so far (a summon over unchanged ones makes
  // none).
  int receiptReads() const;
  // Follow-ups drafted ahead of time, by space; corrections and resolves drop an entry.
  std::map<std::string, std::string> draftCache;

  // The caught promises whose section the plan shows (none: no section).
  void setPromises(PromiseWatch* promises) { services_.promises = promises; }
  PromiseWatch* promises() const { return services_.promises; }
  // The card's one level of undo, also for the cards that share it: the last action is
  // reverted, then the day card is summoned again for 90 s (also with nothing to undo).
  void undoLastCardAction();
  // Summons the day card the way the delegate does (none: this presenter shows it).
  std::function<void(int seconds)> summonDay;
  void forgetLastCardAction() { review_.forget(); }

  // Row actions, as the card calls them.
  void resolve(const BriefItem& item, CommitmentResolution::Status status);
  void snoozeToday(const BriefItem& item);
  void keepStale(const BriefItem& item);
  void correct(const BriefItem& item, const CorrectionVerb& verb);
  void recordHeroMoment(const BriefItem& item);
  // Reopens the stored call that started then; one pruned meanwhile reopens nothing.
  void reopenRecentCall(const std::string& startedAt);
  // An action taken elsewhere for a row (a resolve from another card) that undo reverts.
  void recordCardAction(LastCardAction action) { review_.record(std::move(action)); }
  // Acting on a row and chasing a waiting one; set by the drafting feature.
  std::function<void(const BriefItem&)> onAct, onChase;
  // The open nudges may have changed: a plan was summoned or a stale item kept.
  std::function<void()> onBriefChanged;
  // The spaces of the rows just shown, so their replies can be prepared ahead.
  std::function<void(const std::vector<std::string>&)> onShowSpaces;

 private:
  // Why a plan is made: a summon shows it fresh; an evidence pass, a page and the check of
  // a kept plan a summon showed replace the card on screen, keeping its row in focus.
  enum class PlanFor { summon, evidence, page, check };

  DayCardActions actions();
  // Makes a plan on a worker from one read of the workspace; the latest request's plan is
  // shown when it is in, earlier ones are dropped.
  void requestPlan(double seconds, PlanFor why, std::optional<Focus> focus);
  void planReady(const DayCardPlan& plan, double seconds, PlanFor why, std::optional<Focus> focus,
                 double elapsedMs);
  // A row this card acted on leaves a kept plan shown before the read that sees it.
  void actedOn(const BriefItem& item);
  // Builds, hooks and shows a plan card; the one on screen is replaced.
  HudCard* showPlan(const DayCardPlan& plan, double seconds);
  void startEvidencePass(double seconds, std::vector<std::string> spaces);
  void showMore(bool stale);
  void presentEmptyDay(double seconds);
  // A summon with no plan kept to show: a card saying the day is being read, up at once
  // with the keyboard, until the plan replaces it.
  void showReading(double seconds);
  void showReceipt(const AccomplishmentPayload& payload, double seconds, bool markShown,
                   TimePoint now);
  // Hands `show` the card's payload: the kept one at once, else a worker's read when it
  // lands (dropped when a later ledger card was asked for, or another card came up).
  void withLedgerCard(const std::shared_ptr<ReceiptKeeper>& keeper, ReceiptRequest request,
                      std::function<void(const AccomplishmentPayload&, bool later)> show);
  // The away card's request for a window from `since` to now.
  ReceiptRequest awayRequest(const std::string& since, TimePoint now) const;
  // Reads the next away card's window (from the stamp just set) ahead on a worker, so it
  // shows at once if nothing changes.
  void readNextAwayCard(const std::string& since, TimePoint now);
  std::string nowIso() const { return formatIso(services_.clock->now()); }

  void openPendingEvidence(HudCard* card);

  Services services_;
  // An evidence jump asked for before its card was up.
  std::optional<Focus> pendingEvidenceJump_;
  // Keeps and rejects staged proposals and reverts the card's last action on undo.
  ProposalReview review_;
  QPointer<HudCard> presentedDayCard_;
  // Each summon starts a pass; only the latest summon's pass may rebuild the card.
  std::uint64_t generation_ = 0;
  // Each plan request; only the latest request's plan is shown.
  std::uint64_t planRequests_ = 0;
  int plansRunning_ = 0;
  int passesRunning_ = 0;
  // What the card on screen was planned with: its evidence and how far its long sections
  // are paged in; a summon starts both afresh.
  std::shared_ptr<const std::map<std::string, EvidenceEntry>> evidence_;
  std::size_t staleRows_ = 0, waitingRows_ = 0;  // 0: the first page
  double shownSeconds_ = 90;                     // how long the card on screen stays
  // The card on screen was summoned: it holds the keyboard, also when a rebuild replaces it.
  bool summoned_ = false;
  // A summon's plan is on its way; the card it made, while it lives.
  bool summonPending_ = false;
  QPointer<IslandCard> summonedCard_;
  // The reading card a summon's plan is on its way to replace; closed meanwhile, the plan
  // is not shown.
  QPointer<IslandCard> readingCard_;
  bool readingShown_ = false;
  void noteSummoned(IslandCard* card) {
    if (summoned_) summonedCard_ = card;
  }
  // What the operator summoned is on its way or on screen: a push leaves it alone.
  bool summonUp() const;
  int rebuilds_ = 0;
  // The last plan, kept between summons; shared with the workers that make it.
  std::shared_ptr<DayPlanKeeper> keeper_;
  // The last evening receipt, kept the same way.
  std::shared_ptr<ReceiptKeeper> receipts_;
  // The last away and week cards, kept the same way.
  std::shared_ptr<ReceiptKeeper> awayCards_, weekCards_;
  std::uint64_t ledgerCardRequests_ = 0;  // only the latest request's read is shown
  int ledgerCardsRunning_ = 0;
  std::uint64_t shownVersion_ = 0;  // the kept plan's version on screen
  // Rows acted on here, by key, with the plan request count then: a read requested later
  // sees the action in the files.
  std::map<std::string, std::uint64_t> actedOn_;
  std::string lastActedOn_;  // undo brings it back
};

}  // namespace lumo
