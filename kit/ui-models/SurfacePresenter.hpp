#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/guards/SuppressConcealment.hpp"
#include "kit/ui-models/IslandHost.hpp"
#include "kit/ui-models/SurfaceRank.hpp"
#include "kit/ui-models/SystemLog.hpp"
#include "kit/ui-models/TimerQueue.hpp"

namespace lumo {

// The one presenter every feature calls to put a notice or a card on screen. It renders
// nothing itself: it ranks the new surface against the hosted one, asks the concealment
// rule first, routes keys, arms the dismissal timer and keeps a refused or concealed
// decision card behind a reopen pill. Main thread only.
class SurfacePresenter {
 public:
  using ConcealmentCheck = std::function<std::optional<SuppressConcealment::Reason>()>;

  SurfacePresenter(TimerQueue& timers, SystemLog& systemLog);
  ~SurfacePresenter();
  SurfacePresenter(const SurfacePresenter&) = delete;
  SurfacePresenter& operator=(const SurfacePresenter&) = delete;

  // The drawer; null until the live notch (or a preview) wires it. The host must outlive
  // its wiring or be unwired first.
  void setHost(IslandHost* host) { host_ = host; }
  IslandHost* host() const { return host_; }
  void setPillHost(ReopenPillHost* pills) { pills_ = pills; }
  void setConcealmentCheck(ConcealmentCheck check) { concealmentCheck_ = std::move(check); }

  // Each entry point answers whether its surface is shown, or kept to show: refused by rank
  // under a card the person holds, it waits until that card goes (see waitingCount).
  // A text notice at rank toast. `seconds` not finite: no timer.
  bool show(const std::string& text, double seconds);
  bool showAuxCard(PresentedSurface& card, SurfaceRank priority, double seconds);
  // A decision never times out, takes the keyboard and, when concealed, waits behind the
  // pill; `reopen` re-summons it from there.
  bool showCard(PresentedSurface& card, SurfaceRank priority, double seconds,
                std::function<void()> reopen);
  void showInterstitial(PresentedSurface& card, double seconds, bool summoned);
  // Takes the keyboard; Return answers with `onEnter`.
  bool showGateCard(PresentedSurface& card, SurfaceRank priority, double seconds,
                    std::function<bool()> onEnter);
  // Hosts the card as it is: rank and key handler untouched.
  void showView(PresentedSurface& card, double seconds, bool wantsKeyboard);
  void takeKeyboard();
  void hide();

  // While everything is concealed the pill goes too; it comes back with the stash.
  void withdrawPill();
  void restorePill();

  // What the drawer's key route calls.
  bool routeKey(const KeyPress& key);
  // The menu key (or Shift+F10) on any card that does not take it itself: the app's menu,
  // which a pointer opens from the tray mark.
  std::function<void()> onMenuKey;

  std::optional<SurfaceRank> currentPriority() const { return currentPriority_; }
  const std::optional<std::string>& lastText() const { return lastText_; }
  bool hasStash() const { return static_cast<bool>(stashedDecision_); }
  long long stashedCount() const { return stashedCount_; }
  bool pillShown() const { return pillShown_; }
  // Surfaces refused under a card the person holds, waiting for it to go (highest rank first).
  std::size_t waitingCount() const { return waiting_.size(); }

 private:
  using KeyHandler = std::function<bool(const KeyPress&)>;
  // A surface refused by rank under a held card: shown through its own entry point once the
  // drawer is empty again. `card` is empty for a notice, whose card is made when it shows.
  struct Waiting {
    SurfaceRank rank;
    std::optional<SurfaceRef> card;
    std::function<void(SurfacePresenter&)> present;
  };

  bool mayPresent(SurfaceRank rank) const;
  std::optional<SuppressConcealment::Reason> concealment() const;
  void logConcealed(SuppressConcealment::Reason reason) const;
  void stagePresent(PresentedSurface& card, bool wantsKeyboard, double seconds);
  void scheduleDismiss(double seconds);
  void logNoHost(const std::string& operation) const;
  void stash(PresentedSurface& card, std::function<void()> reopen);
  void showPill();
  void clearPill();
  void wrapResize(PresentedSurface& card);
  void release(PresentedSurface& card);
  // True when the refused surface was kept to wait behind the card the person holds.
  bool waitBehindHeldCard(SurfaceRank rank, PresentedSurface* card,
                          std::function<void(SurfacePresenter&)> present);
  // A surface of `rank` shown or waiting replaces the waiting ones it outranks or equals, as
  // it would replace them on screen.
  void supersedeWaiting(SurfaceRank rank);
  void scheduleWaiting();
  void presentWaiting();
  KeyHandler escapeHandler();
  std::weak_ptr<SurfacePresenter*> weakSelf() const { return self_; }

  TimerQueue& timers_;
  SystemLog& systemLog_;
  IslandHost* host_ = nullptr;
  ReopenPillHost* pills_ = nullptr;
  ConcealmentCheck concealmentCheck_;
  TimerQueue::Id dismissWork_ = 0;
  std::optional<std::string> lastText_;
  std::optional<SurfaceRank> currentPriority_;
  KeyHandler keyHandler_;
  std::vector<Waiting> waiting_;
  bool presentingWaiting_ = false;
  int closingWaits_ = 0;
  std::function<void()> stashedDecision_;
  long long stashedCount_ = 0;
  bool pillShown_ = false;
  bool pillWithdrawn_ = false;
  // Closures held by the host, cards and timers reach the presenter through this.
  std::shared_ptr<SurfacePresenter*> self_;
};

}  // namespace lumo
