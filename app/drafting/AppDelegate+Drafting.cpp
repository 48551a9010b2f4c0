// Drafting's wiring: the delegate as the drafting flows' host (island, activity feed,
// hands and typist, clipboard, system openers, day card), the flows themselves, the prep
// loop, and the entry points the menu, the day card and the perception loop call.
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/ui-models/NudgeDigest.hpp"

#include <unistd.h>

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "app/AppDelegate.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/InterstitialCard.hpp"
#include "app/cards/OpenNudges.hpp"
#include "app/drafting/DraftReviewCard.hpp"
#include "app/drafting/ExecutorWiring.hpp"
#include "app/drafting/FrontMemory.hpp"
#include "app/drafting/InsertUndoCard.hpp"
#include "app/drafting/QtTaskRunner.hpp"
#include "app/drafting/SystemOpener.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/platform/inserter/ClipboardHygiene.hpp"
#include "app/platform/session/DesktopWindows.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/drafting/SwapComposer.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/GatedHands.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/Evidence.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"
#include "kit/ui-models/TakeoverPolicy.hpp"

namespace lumo {

class DraftingAppHost final : public DraftingHost {
 public:
  explicit DraftingAppHost(AppDelegate& d) : d_(d) {}

  // Runs the person's press on a row; what shows while it runs answers that press.
  void answerPress(const std::function<void()>& press) {
    answeringPress_ = true;
    press();
    answeringPress_ = false;
  }

  TaskRunner& tasks() override { return runner_; }
  TaskRunner& typist() override {
    d_.inserter();  // made here, on the main thread, before any work of the typist uses it
    return typist_;
  }
  TimePoint now() override { return d_.services_.clock->now(); }
  std::string newUuid() override { return lumo::newUuid(); }
  std::string today() override { return localDayKey(now()); }
  bool blinded() override { return d_.blinded(); }
  bool liveSuppressEnabled() override { return d_.liveSuppressEnabled(); }
  bool gateWiringEnabled() override { return d_.gateWiringEnabled(); }
  // The delegate's back-ends, as every other feature reads them.
  ModelProviderPtr draftProvider() override {
    return ProviderRegistry::pickForFeature(d_.modelProviders());
  }
  const InsertPolicy& insertPolicy() override {
    // The floor the notices promise: the built-in set plus the operator's sealed one.
    policy_ = InsertPolicy{d_.sealedPerceptionPolicy()};
    return policy_;
  }
  SwitchDecision priorDecision() override { return d_.prior; }

  SurfacePresenter* presenter() { return d_.island() ? &d_.island()->presenter() : nullptr; }
  bool dayCardHosted() {
    if (!d_.island()) return false;
    const DayCardPresenter* day = d_.island()->dayCard();
    const PresentedSurface* hosted = d_.island()->drawer().hostedCard();
    return day && hosted && hosted == static_cast<const PresentedSurface*>(day->presentedDayCard());
  }
  void showNotice(const std::string& text, double seconds) override {
    d_.showToast(text, static_cast<int>(seconds));
  }
  void hideIsland() override {
    if (auto* p = presenter()) p->hide();
  }
  bool showReviewCard(const std::string& body, const std::string& company,
                      const std::vector<SuppressGrounding::Flag>& flags, double seconds,
                      std::function<void(const std::string&)> onType,
                      std::function<void()> onCancel) override {
    auto* p = presenter();
    if (!p) return false;
    auto* card = new DraftReviewCard(body, company, flags, std::move(onType), std::move(onCancel));
    QPointer<DraftReviewCard> guard(card);
    const bool shown = p->showGateCard(*card, SurfaceRank::catchCard, seconds,
                                       [guard] { return guard && guard->runCallToAction(); });
    if (!shown && guard) guard->deleteLater();
    // A draft ready at the person's press (prepared earlier) is the answer to it, and takes
    // the keyboard as a summoned card does. One the model writes comes later, when the person
    // may be back in their letter: it takes the keyboard only when clicked or summoned, or
    // their next Return would type an unread draft into the field.
    if (shown && answeringPress_) p->takeKeyboard();
    return shown;
  }
  bool showUndoCard(const std::string& message, double seconds,
                    std::function<void()> onUndo) override {
    auto* p = presenter();
    if (!p) return false;
    auto* card = new InsertUndoCard(message, std::move(onUndo));
    QPointer<InsertUndoCard> guard(card);
    // A reply a day-card row typed answers the person's press on that card: what was typed and
    // its undo take the card's place (it comes back with the next summon). Under any other
    // card it waits its turn as before.
    const SurfaceRank rank = dayCardHosted() ? p->currentPriority().value_or(SurfaceRank::ambient)
                                             : SurfaceRank::ambient;
    const bool shown = p->showAuxCard(*card, std::max(rank, SurfaceRank::ambient), seconds);
    if (!shown && guard) guard->deleteLater();
    return shown;
  }
  void showWhisperCard(const SwapPayload& swap, double confidence,
                       const std::optional<std::string>& footnote, const std::string& ctaTitle,
                       bool summoned, std::function<void()> onCTA) override {
    if (!presenter()) return;
    // Rows settled since the switch are not owed: the ledgers as the worker last decoded
    // them, decoded again there first when they changed since (never on this thread).
    QPointer<AppDelegate> alive(&d_);
    d_.openNudges().whenSettled(
        [this, alive, swap, confidence, footnote, ctaTitle, summoned,
         onCTA = std::move(onCTA)](const NudgeDigest::SettledKeys& keys) mutable {
          auto* p = alive ? presenter() : nullptr;
          if (!p) return;
          const SwapPayload open = SwapComposer::openBy(
              swap, [&keys](std::string_view space, std::string_view description) {
                return keys.isSettled(space, description);
              });
          auto* card =
              new InterstitialCard(open, confidence, today(), footnote, ctaTitle, std::move(onCTA));
          p->showInterstitial(*card, WhisperFlow::organicSeconds, summoned);
          // A refused card was never hosted, so nothing else would free it.
          if (d_.island()->drawer().hostedCard() != card) card->deleteLater();
        });
  }
  HandActivityCenter& activities() override {
    return d_.island() ? d_.island()->handActivity() : ownFeed_;
  }
  void refreshEye() override { d_.refreshEye(); }
  void setEyeError(bool on) override { d_.eyeError = on; }
  bool eyeError() override { return d_.eyeError; }
  void setDraftInFlight(int count) override { d_.draftInFlight = count; }

  HandOutcome performHand(const ActionScript& script, bool actionClicked) override {
    return d_.performHand(script, actionClicked);
  }
  void performHandOnTypist(const ActionScript& script, bool actionClicked,
                           std::function<void()> before, std::function<void()> after,
                           std::function<void(HandOutcome)> done) override {
    d_.gatedHands().performHandOn(typist_, script, actionClicked, std::nullopt, std::move(before),
                                  std::move(after), std::move(done));
  }
  void logGateBypassed(const ActionLane& lane, const std::optional<std::string>& space) override {
    d_.logGateBypassed(lane, space);
  }
  InsertOutcome insert(const std::string& text, const InsertTarget& target) override {
    return d_.inserter().insert(text, target);
  }
  std::optional<InsertTarget> currentInsertTarget() override {
    auto target = d_.inserter().currentTarget();
    captured_.reset();
    if (oursInFront() || (target && target->pid == static_cast<std::int32_t>(::getpid()))) {
      // Our drawer in front (a day-card row's button): the field is the one the operator
      // left for it, typed into under the same checks once its window is back; when that
      // window is gone there is no field, and the reply is copied.
      if (!outside_ || !opener().hasWindow(outside_->second)) return std::nullopt;
      captured_ = outside_;
      return outside_->first;
    }
    if (target) {
      const auto window = opener().activeWindow();
      if (window && target->pid && *target->pid != ::getpid()) captured_ = {*target, *window};
    }
    return target;
  }
  // Our drawer may hold the keyboard without the window manager calling it active, or on
  // the compositor's layer, where the bus then names no front window at all.
  bool oursInFront() {
    return QGuiApplication::focusWindow() != nullptr ||
           (d_.island() && d_.island()->drawer().holdsKeyboardOnLayer());
  }
  // The front window of another application, with the field it holds.
  std::optional<std::pair<InsertTarget, std::uint32_t>> outsideFront(
      std::optional<std::uint32_t> window) {
    auto target = d_.inserter().currentTarget();
    if (!window || !target || !target->pid || *target->pid == ::getpid()) return std::nullopt;
    return std::pair(*target, *window);
  }
  // Follows the front while no card of ours holds the keyboard, so the window a card is
  // summoned from is known even when a read at that moment says unknown (the bus between
  // two events; sway naming no window once a layer surface has the keyboard). Each switch's
  // field is read on the accessibility worker.
  void followFront() {
    if (following_) return;
    following_ = true;
    // The delegate's inserter outlives this host, whose memory ends its reads as it goes; a
    // job never holds the inserter, so it is never freed on the worker.
    lastFront_ = std::make_unique<FrontMemory>(
        [inserter = &d_.inserter()] { return inserter->currentTarget(); });
    const auto note = [this] { noteFront(); };
    QObject::connect(desktop().get(), &DesktopWindows::appSwitched, lastFront_.get(), note);
    QObject::connect(desktop().get(), &DesktopWindows::activeWindowChanged, lastFront_.get(), note);
    // The keyboard went to a window the desktop cannot describe (an X client off the bus), or
    // to no window: the one before it is no longer where the operator works. Also while a
    // card of ours holds it: the desktop says so only once, and the operator may leave the
    // card for such a window straight away.
    QObject::connect(desktop().get(), &DesktopWindows::frontUnknown, lastFront_.get(),
                     [this] { lastFront_->forget(); });
    noteFront();
  }
  void noteFront() {
    if (oursInFront()) return;
    if (const auto window = desktop()->activeWindow()) lastFront_->follow(*window);
  }
  // The window of another application the operator left for our card: the front as read
  // now. A read that finds none at the card's summon takes the last front known, unless the
  // compositor says another window has the keyboard; later in the card's life (it asks again
  // for the keyboard it may already hold, and then the front reads as ours or unknown) such
  // a read keeps what the summon found, a field or none.
  void rememberOutsideWindow() {
    const bool summoning = !cardUp_;
    cardUp_ = true;
    if (auto front = outsideFront(opener().activeWindow())) {
      // The same window read again while our card is up (it holds the keyboard, or asks for
      // it again before the desktop has handed it over): its toolkit no longer marks a field
      // focused, which says nothing of the field the operator left for the card.
      const bool lostField = !summoning && outside_ && outside_->second == front->second &&
                             outside_->first.element && !front->first.element;
      if (!lostField) outside_ = std::move(front);
      return;
    }
    if (!summoning) return;
    outside_.reset();
    const auto last = lastFront_ ? lastFront_->front() : std::nullopt;
    if (!last || !opener().hasWindow(last->second)) return;
    if (const auto pid = opener().keyboardProcess(); pid && *pid != last->first.pid) {
      log("drafting", "the front reads unknown and another window has the keyboard: no field");
      return;
    }
    log("drafting", "the front reads unknown; the card's field is the last window known");
    outside_ = last;
  }
  // The card went (dismissed, or put away by the hand-back): the window it was summoned from
  // is no longer known to be the one the operator works in. A hand-back under way keeps its
  // own; the front is read again once the desktop has had the keyboard back.
  void cardGone() {
    cardUp_ = false;
    outside_.reset();
    if (lastFront_) QTimer::singleShot(0, lastFront_.get(), [this] { noteFront(); });
  }
  std::function<void()> refocus(const InsertTarget& target) override {
    if (!captured_ || !(captured_->first == target)) return {};
    // On the compositor's layer our card keeps the keyboard from every window until it
    // lets go.
    if (d_.island()) d_.island()->drawer().releaseLayerKeyboard();
    const auto window = captured_->second;
    if (opener().activeWindow() == window) return {};
    // A card of ours took the keyboard: hand it back to the window the operator was in.
    // Where no client may raise another's window (GNOME, ours on XWayland), our card gives
    // the keyboard up by going: the desktop hands it to the window it was taken from.
    if (!opener().requestActivation(window) && QGuiApplication::focusWindow()) hideIsland();
    // Typing waits for the window to be back in front: the typist types only into the
    // window in front, and on a loaded machine the desktop (and the window's toolkit,
    // which says it is active) may take seconds to hand it back. The typist waits; this
    // thread meanwhile takes the desktop's news of the new front.
    return [opener = &opener(), window] {
      if (!opener->awaitActive(window, kRefocusWaitMs))
        log("drafting", "the captured window did not come back to the front");
    };
  }
  std::optional<std::string> focusedFieldText() override {
    return d_.inserter().focusedFieldText();
  }
  std::optional<AccessibilityInserter::Landing> takeLanding(const InsertTarget& target) override {
    return d_.inserter().takeLanding(target);
  }
  std::optional<std::string> writtenFieldText(const InsertTarget& target) override {
    return d_.inserter().writtenFieldText(target);
  }
  std::optional<AccessibilityInserter::RestoreOutcome> restoreField(
      const std::string& prior, const std::string& expecting, const InsertTarget& target) override {
    return d_.inserter().restoreField(prior, expecting, target);
  }
  void whenKeysAnswered(std::function<void()> then) override {
    d_.inserter().whenKeysAnswered(std::move(then));
  }
  void copyToClipboard(const std::string& text, int clearAfterSeconds) override {
    ClipboardHygiene::write(text, clearAfterSeconds);
  }
  bool openFile(const std::string& path) override { return opener().openFile(path); }
  bool activateApp(const std::optional<std::string>& bundleID,
                   const std::optional<std::string>& appName) override {
    return opener().activateApp(bundleID, appName);
  }

  DayCardPresenter* dayCard() { return d_.island() ? d_.island()->dayCard() : nullptr; }
  void presentDay(double seconds, const std::optional<std::pair<std::string, std::string>>& focus,
                  bool summoned) override {
    if (auto* day = dayCard()) {
      day->presentDay(seconds, focus, std::nullopt, summoned);
      return;
    }
    d_.presentDay(static_cast<int>(seconds), summoned);
  }
  bool openEvidenceOnDayCard(const std::string& space, const std::string& description) override {
    DayCardPresenter* day = dayCard();
    if (!day) return false;
    day->showObligationEvidence(space, description);
    return true;
  }
  void setPendingEvidenceJump(const std::string& space, const std::string& description) override {
    pendingEvidenceJump = std::make_pair(space, description);
  }
  void setLastCardAction(const std::string& key) override {
    if (auto* day = dayCard()) day->recordCardAction(LastCardAction::brief(key));
  }
  void presentExecutorDryRun(const BriefItem& item, const RunbookPlan& plan) override {
    if (!executor_) {
      executor_ = std::make_unique<ExecutorWiring>(ExecutorWiring::Parts{
          d_.workspace(), d_.actionGate(), activities(), presenter(),
          d_.island() ? &d_.island()->takeover() : nullptr, &takeoverPolicy_,
          [this](const LaneMap& lanes) { d_.gatedHands().gateStateStore().save(lanes); },
          [this] { return d_.blinded(); }, [this](const std::string& path) { openFile(path); },
          &runner_});
    }
    executor_->presentDryRun(item.space, item.company, plan);
  }
  std::optional<JournalCitation> citationFor(
      const std::string& space, const std::string& description, const std::string& sourceFile,
      const std::optional<std::string>& observedAt) override {
    EvidenceLookup lookup(d_.workspace(), d_.journal(), today(), {});
    return lookup.citationFor(space, description, sourceFile, observedAt);
  }
  std::map<std::string, std::string>& draftCache() override {
    if (auto* day = dayCard()) return day->draftCache;
    return ownCache_;
  }

  SystemOpener& opener() {
    if (!opener_) opener_ = std::make_unique<SystemOpener>(d_.desktopEntries(), desktop());
    return *opener_;
  }
  const std::shared_ptr<DesktopWindows>& desktop() {
    if (!desktop_) desktop_ = d_.desktopWindows();
    return desktop_;
  }

  std::optional<std::pair<std::string, std::string>> pendingEvidenceJump;

 private:
  AppDelegate& d_;
  QtTaskRunner runner_;
  // The typist's one worker: its calls never overlap, and the main thread only hands over
  // the clipboard meanwhile.
  QtTaskRunner typist_{1};
  InsertPolicy policy_;
  HandActivityCenter ownFeed_;
  std::map<std::string, std::string> ownCache_;
  std::shared_ptr<DesktopWindows> desktop_;
  std::unique_ptr<SystemOpener> opener_;
  std::unique_ptr<ExecutorWiring> executor_;
  // The one policy over the centre of the screen, for the life of the delegate: only a
  // finished session's replay asks it.
  TakeoverPolicy takeoverPolicy_{TakeoverPolicy::defaultBudget,
                                 TakeoverPolicy::defaultDebounceSeconds};
  std::optional<std::pair<InsertTarget, std::uint32_t>> captured_;
  std::optional<std::pair<InsertTarget, std::uint32_t>> outside_;
  std::unique_ptr<FrontMemory> lastFront_;  // on Wayland only
  // A card of ours asked for the keyboard and has not been dismissed since.
  bool cardUp_ = false;
  bool answeringPress_ = false;
  bool following_ = false;
  // How long the desktop may take to hand the keyboard back once our card let it go.
  static constexpr int kRefocusWaitMs = 5000;
};

DraftingFlows& AppDelegate::drafting() {
  if (!drafting_) {
    draftingHost_ = std::make_shared<DraftingAppHost>(*this);
    drafting_ = std::make_shared<DraftingFlows>(*draftingHost_, workspace_);
  }
  return *drafting_;
}

void AppDelegate::startPrepLoop() {
  if (prepTimer_.isActive()) return;
  // The day card's act and chase rows draft through here.
  if (DayCardPresenter* day = island_ ? island_->dayCard() : nullptr) {
    QPointer<AppDelegate> self(this);
    day->onAct = [self](const BriefItem& item) {
      if (!self) return;
      log("drafting", "a day-card row acts");
      // After the key or click that pressed it is done with the card: typing may put the
      // card away (GNOME gives the keyboard back no other way), and it must not go from
      // under its own handler.
      QTimer::singleShot(0, self, [self, item] {
        if (self) self->actOnBrief(item);
      });
    };
    day->onChase = [self](const BriefItem& item) {
      if (self) self->chaseWaiting(item);
    };
    day->onShowSpaces = [self](const std::vector<std::string>& spaces) {
      if (self && !self->blinded()) self->drafting().prep.prewarmDrafts(spaces);
    };
  }
  if (island_) {
    QPointer<AppDelegate> self(this);
    island_->drawer().panel().beforeKey = [self] {
      if (!self) return;
      self->drafting();
      self->draftingHost_->rememberOutsideWindow();
    };
    island_->drawer().onCardDismissed = [self] {
      if (self && self->draftingHost_) self->draftingHost_->cardGone();
    };
    // Where the front is read from the accessibility bus, which may say unknown at the
    // moment a card is summoned.
    if (DesktopSession::detect().isWayland()) {
      drafting();
      draftingHost_->followFront();
    }
  }
  prepTimer_.setSingleShot(false);
  prepTimer_.setInterval(DraftPrep::firstPassSeconds * 1000);
  prepTimer_.setParent(this);  // findable by name, so a test can hurry the pass
  prepTimer_.setObjectName("draftPrep");
  connect(&prepTimer_, &QTimer::timeout, this, [this] {
    prepTimer_.setInterval(DraftPrep::passSeconds * 1000);
    // A pass drafts only with a model, for spaces with open nudges: without a model the
    // workspace is not read, and without such a space the drafting flows are not built.
    if (blinded() || !ProviderRegistry::pickForFeature(modelProviders())) return;
    const auto sources = DaySources::read(workspace_, defaults(), services_.clock->now());
    std::vector<std::string> spaces;
    for (const auto& nudge : DayCardComposer::currentNudges(sources)) spaces.push_back(nudge.space);
    if (!spaces.empty()) drafting().prep.pass(spaces);
  });
  prepTimer_.start();
}

void AppDelegate::actOnBrief(const BriefItem& item) {
  DraftingFlows& flows = drafting();
  draftingHost_->answerPress([&] { flows.actions.actOnBrief(item); });
}
void AppDelegate::chaseWaiting(const BriefItem& item) { drafting().followUp.chaseWaiting(item); }
void AppDelegate::draftIntoField() { drafting().intoField.run(); }
void AppDelegate::presentWhisper(const SwapPayload& swap, double confidence, bool summoned) {
  drafting().whisper.presentWhisper(swap, confidence, summoned);
}
void AppDelegate::reopenLastWhisper() { drafting().whisper.reopenLastWhisper(); }
std::optional<std::string> AppDelegate::whisperMenuTitle() {
  return drafting().whisper.menuTitle();
}

}  // namespace lumo
