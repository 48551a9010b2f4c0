#include "kit/ui-models/SurfacePresenter.hpp"

#include <cmath>
#include <limits>

#include "kit/base/Log.hpp"
#include "kit/ui-models/NoticeStyle.hpp"

namespace lumo {

namespace {
constexpr double kAfterResolutionSeconds = 3.0;
// A kept surface waits for the drawer to finish folding away, checked this often, at most
// this many times (a drawer closes in well under a second).
constexpr double kClosingCheckSeconds = 0.05;
constexpr int kClosingChecks = 60;

// Runs `fn(presenter)` when the presenter still exists.
template <class Fn>
void withPresenter(const std::weak_ptr<SurfacePresenter*>& weak, Fn&& fn) {
  if (auto self = weak.lock()) fn(**self);
}
}  // namespace

SurfacePresenter::SurfacePresenter(TimerQueue& timers, SystemLog& systemLog)
    : timers_(timers), systemLog_(systemLog), self_(std::make_shared<SurfacePresenter*>(this)) {}

SurfacePresenter::~SurfacePresenter() {
  self_.reset();
  timers_.cancel(dismissWork_);
}

bool SurfacePresenter::mayPresent(SurfaceRank rank) const {
  return SurfaceArbiter::mayPresent(rank, currentPriority_,
                                    host_ != nullptr && host_->hostedCard() != nullptr);
}

std::optional<SuppressConcealment::Reason> SurfacePresenter::concealment() const {
  return concealmentCheck_ ? concealmentCheck_() : std::nullopt;
}

void SurfacePresenter::logConcealed(SuppressConcealment::Reason reason) const {
  log("privacy", "concealed a card (" + toString(reason) + ") — nothing rendered");
}

void SurfacePresenter::logNoHost(const std::string& operation) const {
  systemLog_.error("island", "IslandController." + operation +
                                 " called with no notchHost wired — the legacy floating panel "
                                 "is retired; nothing rendered");
  log("island", "ERROR — no notchHost wired (" + operation + "); nothing rendered");
}

SurfacePresenter::KeyHandler SurfacePresenter::escapeHandler() {
  return [weak = weakSelf()](const KeyPress& key) {
    if (key.key != KeyPress::Key::escape) return false;
    withPresenter(weak, [](SurfacePresenter& p) { p.hide(); });
    return true;
  };
}

bool SurfacePresenter::show(const std::string& text, double seconds) {
  const bool hosted = host_ && host_->hostedCard();
  if (hosted && currentPriority_ && *currentPriority_ != SurfaceRank::toast) {
    return waitBehindHeldCard(SurfaceRank::toast, nullptr,
                              [text, seconds](SurfacePresenter& p) { p.show(text, seconds); });
  }
  supersedeWaiting(SurfaceRank::toast);
  lastText_ = text;
  currentPriority_ = SurfaceRank::toast;
  keyHandler_ = escapeHandler();
  const StyledText styled = NoticeStyle::styled(text);
  if (auto reason = concealment()) {
    logConcealed(*reason);
    return true;
  }
  if (!host_) {
    logNoHost("stagePresent(_:wantsKeyboard:seconds:)");
    return true;
  }
  if (PresentedSurface* card = host_->makeTextCard(styled)) stagePresent(*card, false, seconds);
  return true;
}

bool SurfacePresenter::showAuxCard(PresentedSurface& card, SurfaceRank priority, double seconds) {
  if (!mayPresent(priority)) {
    const auto again = [ref = SurfaceRef(&card), priority, seconds](SurfacePresenter& p) {
      if (PresentedSurface* c = ref.get()) p.showAuxCard(*c, priority, seconds);
    };
    if (waitBehindHeldCard(priority, &card, again)) return true;
    release(card);
    return false;
  }
  supersedeWaiting(priority);
  currentPriority_ = priority;
  // The card's own keys first (Return on its primary button), then Escape closes it.
  keyHandler_ = [ref = SurfaceRef(&card), escape = escapeHandler()](const KeyPress& key) {
    PresentedSurface* c = ref.get();
    if (c != nullptr && c->handleKey(key)) return true;
    return escape(key);
  };
  showView(card, seconds, false);
  return true;
}

bool SurfacePresenter::showCard(PresentedSurface& card, SurfaceRank priority, double seconds,
                                std::function<void()> reopen) {
  const bool allowed = mayPresent(priority);
  const auto reason = allowed ? concealment() : std::nullopt;
  if (allowed && !reason) {
    clearPill();
    supersedeWaiting(priority);
    currentPriority_ = priority;
    keyHandler_ = [ref = SurfaceRef(&card)](const KeyPress& key) {
      PresentedSurface* c = ref.get();
      return c != nullptr && c->handleKey(key);
    };
    wrapResize(card);
    card.onDismiss = [weak = weakSelf()] {
      withPresenter(weak, [](SurfacePresenter& p) { p.hide(); });
    };
    const bool decision = priority == SurfaceRank::decision;
    showView(card, decision ? std::numeric_limits<double>::infinity() : seconds, decision);
    return true;
  }
  if (reason) logConcealed(*reason);
  if (priority == SurfaceRank::decision) {
    stash(card, std::move(reopen));
  } else if (!allowed) {
    const auto again = [ref = SurfaceRef(&card), priority, seconds,
                        reopen = std::move(reopen)](SurfacePresenter& p) {
      if (PresentedSurface* c = ref.get()) p.showCard(*c, priority, seconds, reopen);
    };
    if (waitBehindHeldCard(priority, &card, again)) return true;
  }
  release(card);
  return false;
}

void SurfacePresenter::wrapResize(PresentedSurface& card) {
  card.onResize = [weak = weakSelf(), ref = SurfaceRef(&card), previous = card.onResize] {
    if (previous) previous();
    withPresenter(weak, [&](SurfacePresenter& p) {
      // The drawer follows the card as it grows (undo rows, proposals, the done block).
      if (p.host_) p.host_->refitHostedCard();
      PresentedSurface* c = ref.get();
      if (c == nullptr || c->unresolvedCount() != 0) return;
      c->revealDoneBlock(true);
      if (p.host_) p.host_->refitHostedCard();
      p.timers_.schedule(kAfterResolutionSeconds, [weak, ref] {
        withPresenter(weak, [&](SurfacePresenter& q) {
          PresentedSurface* still = ref.get();
          // Only while this very card is still up: a newer card must not be taken down.
          if (still == nullptr || still->unresolvedCount() != 0) return;
          if (!q.host_ || q.host_->hostedCard() != still) return;
          q.hide();
        });
      });
    });
  };
}

void SurfacePresenter::stash(PresentedSurface& card, std::function<void()> reopen) {
  stashedDecision_ = std::move(reopen);
  stashedCount_ = card.unresolvedCount();
  showPill();
}

void SurfacePresenter::showInterstitial(PresentedSurface& card, double seconds, bool summoned) {
  const double duration = Interstitial::presentSeconds(seconds, summoned);
  // The space-switch card speaks of the moment: refused, it never waits for a held card.
  if (!mayPresent(SurfaceRank::ambient)) {
    release(card);
    return;
  }
  if (!showAuxCard(card, SurfaceRank::ambient, duration)) return;
  keyHandler_ = [weak = weakSelf(), ref = SurfaceRef(&card)](const KeyPress& key) {
    if (key.key == KeyPress::Key::returnKey) {
      PresentedSurface* c = ref.get();
      if (c == nullptr) return false;
      c->runCallToAction();
      return true;
    }
    if (key.key == KeyPress::Key::escape) {
      withPresenter(weak, [](SurfacePresenter& p) { p.hide(); });
      return true;
    }
    return false;
  };
  if (summoned) takeKeyboard();
}

bool SurfacePresenter::showGateCard(PresentedSurface& card, SurfaceRank priority, double seconds,
                                    std::function<bool()> onEnter) {
  if (!mayPresent(priority)) {
    const auto again = [ref = SurfaceRef(&card), priority, seconds,
                        onEnter = std::move(onEnter)](SurfacePresenter& p) {
      if (PresentedSurface* c = ref.get()) p.showGateCard(*c, priority, seconds, onEnter);
    };
    if (waitBehindHeldCard(priority, &card, again)) return true;
    release(card);
    return false;
  }
  supersedeWaiting(priority);
  currentPriority_ = priority;
  keyHandler_ = [weak = weakSelf(), onEnter = std::move(onEnter)](const KeyPress& key) {
    if (key.key == KeyPress::Key::returnKey) return onEnter ? onEnter() : false;
    if (key.key == KeyPress::Key::escape) {
      withPresenter(weak, [](SurfacePresenter& p) { p.hide(); });
      return true;
    }
    return false;
  };
  showView(card, seconds, true);
  return true;
}

void SurfacePresenter::showView(PresentedSurface& card, double seconds, bool wantsKeyboard) {
  if (auto reason = concealment()) {
    logConcealed(*reason);
    release(card);
    return;
  }
  lastText_.reset();
  stagePresent(card, wantsKeyboard, seconds);
}

void SurfacePresenter::stagePresent(PresentedSurface& card, bool wantsKeyboard, double seconds) {
  if (!host_) {
    logNoHost("stagePresent(_:wantsKeyboard:seconds:)");
    return;
  }
  auto onKey = [weak = weakSelf()](const KeyPress& key) {
    bool consumed = false;
    withPresenter(weak, [&](SurfacePresenter& p) { consumed = p.routeKey(key); });
    return consumed;
  };
  auto onDismiss = [weak = weakSelf()] {
    withPresenter(weak, [](SurfacePresenter& p) { p.hide(); });
  };
  host_->presentCard(card, wantsKeyboard, std::move(onKey), std::move(onDismiss));
  scheduleDismiss(seconds);
}

bool SurfacePresenter::routeKey(const KeyPress& key) {
  // A copy: the handler may hide the island or show a new card, replacing itself.
  const KeyHandler handler = keyHandler_;
  if (handler && handler(key)) return true;
  if (key.key != KeyPress::Key::menu || !onMenuKey) return false;
  const auto menu = onMenuKey;
  menu();
  return true;
}

void SurfacePresenter::scheduleDismiss(double seconds) {
  timers_.cancel(dismissWork_);
  dismissWork_ = 0;
  if (!std::isfinite(seconds)) return;
  dismissWork_ = timers_.schedule(std::max(seconds, 0.0), [weak = weakSelf()] {
    withPresenter(weak, [](SurfacePresenter& p) {
      p.dismissWork_ = 0;
      if (p.host_) p.host_->dismissCard();
      p.scheduleWaiting();
    });
  });
}

void SurfacePresenter::takeKeyboard() {
  if (!host_) {
    logNoHost("takeKeyboard()");
    return;
  }
  if (host_->hostedCard() && !host_->renderOffscreen()) host_->takeKeyboard();
}

void SurfacePresenter::hide() {
  timers_.cancel(dismissWork_);
  dismissWork_ = 0;
  currentPriority_.reset();
  keyHandler_ = nullptr;
  if (host_) host_->dismissCard();
  scheduleWaiting();
}

bool SurfacePresenter::waitBehindHeldCard(SurfaceRank rank, PresentedSurface* card,
                                          std::function<void(SurfacePresenter&)> present) {
  // Only under a card the person holds: they are busy with it, and what Lumo had to say
  // meanwhile (a copied reply, a broken check) is still owed to them when they close it.
  if (!host_ || !host_->hostedCard() || !host_->heldByPerson()) return false;
  supersedeWaiting(rank);
  std::optional<SurfaceRef> ref;
  if (card) ref = SurfaceRef(card);
  waiting_.push_back({rank, ref, std::move(present)});
  log("island", "a surface waits behind the card the person holds");
  return true;
}

void SurfacePresenter::supersedeWaiting(SurfaceRank rank) {
  // What waits behind a kept surface now shown was asked after it: it is not replaced.
  if (presentingWaiting_) return;
  std::vector<Waiting> kept;
  for (auto& w : waiting_) {
    if (w.rank > rank) {
      kept.push_back(std::move(w));
    } else if (w.card) {
      if (PresentedSurface* c = w.card->get()) release(*c);
    }
  }
  waiting_ = std::move(kept);
}

void SurfacePresenter::scheduleWaiting() {
  if (waiting_.empty()) return;
  // A turn later: whoever took the card down may put up its own answer first (an undo card
  // after a row's act), which then outranks or waits in front of what was kept.
  timers_.schedule(0, [weak = weakSelf()] {
    withPresenter(weak, [](SurfacePresenter& p) { p.presentWaiting(); });
  });
}

void SurfacePresenter::presentWaiting() {
  if (host_ && host_->hostedCard()) return;  // still behind a card: shown when that one goes
  if (host_ && host_->closing() && closingWaits_ < kClosingChecks) {
    ++closingWaits_;
    timers_.schedule(kClosingCheckSeconds, [weak = weakSelf()] {
      withPresenter(weak, [](SurfacePresenter& p) { p.presentWaiting(); });
    });
    return;
  }
  closingWaits_ = 0;
  while (!waiting_.empty()) {
    Waiting next = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    if (next.card && !next.card->get()) continue;  // freed by its owner meanwhile
    // The rest rank lower and wait behind this one in turn, if the person holds it.
    presentingWaiting_ = true;
    next.present(*this);
    presentingWaiting_ = false;
    return;
  }
}

void SurfacePresenter::showPill() {
  if (!pills_) return;
  pills_->hidePill();
  pillShown_ = false;
  if (pillWithdrawn_) return;
  pillShown_ = pills_->showPill(static_cast<int>(stashedCount_), [weak = weakSelf()] {
    withPresenter(weak, [](SurfacePresenter& p) {
      if (!p.stashedDecision_) return;
      auto reopen = std::move(p.stashedDecision_);
      p.clearPill();
      reopen();
    });
  });
}

void SurfacePresenter::clearPill() {
  if (pills_ && pillShown_) pills_->hidePill();
  pillShown_ = false;
  stashedDecision_ = nullptr;
  stashedCount_ = 0;
}

void SurfacePresenter::withdrawPill() {
  pillWithdrawn_ = true;
  if (pills_ && pillShown_) pills_->hidePill();
  pillShown_ = false;
}

void SurfacePresenter::restorePill() {
  if (!pillWithdrawn_) return;
  pillWithdrawn_ = false;
  if (stashedDecision_) showPill();
}

void SurfacePresenter::release(PresentedSurface& card) {
  if (host_ && host_->hostedCard() != &card) host_->discard(card);
}

}  // namespace lumo
