#pragma once
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/base/Time.hpp"
#include "kit/calls/CallHistoryReader.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/ui-models/WeekCard.hpp"
#include "kit/ui-models/WeekCardKeeper.hpp"

namespace lumo {

class Defaults;
class SurfacePresenter;

// The week card's side of the delegate: the Friday 17:00 slot and its catch-up after launch
// or wake, the once-a-week push, the card on demand and reopening a call from the window.
class WeekCardPresenter final : public QObject {
  Q_OBJECT
 public:
  struct Services {
    Workspace workspace;
    Defaults& defaults;
    SurfacePresenter& island;
    const Clock* clock = &SystemClock::shared();
    std::function<bool()> blinded;
    std::function<DayJournal()> promiseJournal;
    std::shared_ptr<const CallHistoryReader> callHistory = std::make_shared<NoCallHistory>();
    // Shows a stored call's summary card again (none: reopening does nothing).
    std::function<void(const CallRecord&)> reopenCall;
  };
  static constexpr double kSeconds = 30;
  static constexpr int kCatchUpMs = 15'000;

  explicit WeekCardPresenter(Services services, QObject* parent = nullptr);
  // Waits for gathers still running: they read through services the owner is about to free.
  ~WeekCardPresenter() override;

  // Re-arms the weekly slot; with `catchUp`, a slot already passed this week pushes soon.
  void armWeeklyHeartbeat(bool catchUp);
  // The week is gathered on a worker (the ledgers, the promise journal, the stored calls)
  // and the card shows when it is in; a week whose inputs did not change is not read again.
  // Pushes this week's card once, when there is something to show.
  void weeklyPush();
  // The card on demand: no blind check, no stamp; it takes the keyboard as it comes.
  void showWeekCard();
  // Gathers on their way.
  int gathersRunning() const { return gathersRunning_; }
  // Weeks read from the files so far (a showing with nothing changed reads none).
  int weekReads() const { return keeper_->gathers(); }
  void reopenCall(const std::string& startedAt);

  const QTimer& weeklySlot() const { return slot_; }

 private:
  // Hands `then` the week gathered on a worker, on this thread.
  void gather(std::function<void(const WeekCard::Week&)> then);
  bool present(const WeekCard::Week& week);

  Services services_;
  QTimer slot_;
  std::uint64_t asked_ = 0;  // only the latest asked-for card is shown
  int gathersRunning_ = 0;
  // Shared with the workers' gathers, which may outlive a showing.
  std::shared_ptr<WeekCardKeeper> keeper_;
};

}  // namespace lumo
