#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "kit/base/Time.hpp"
#include "kit/calls/CallHistoryReader.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/ui-models/WeekCard.hpp"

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

  // Re-arms the weekly slot; with `catchUp`, a slot already passed this week pushes soon.
  void armWeeklyHeartbeat(bool catchUp);
  // Pushes this week's card once, when there is something to show.
  void weeklyPush();
  // The card on demand: no blind check, no stamp.
  void showWeekCard();
  void reopenCall(const std::string& startedAt);

  const QTimer& weeklySlot() const { return slot_; }

 private:
  WeekCard::Week week() const;
  void present(const WeekCard::Week& week);

  Services services_;
  QTimer slot_;
};

}  // namespace lumo
