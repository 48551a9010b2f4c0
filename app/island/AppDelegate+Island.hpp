#pragma once
// The island in the running app: the drawer, the strip, the takeover, the reopen pill and
// the hand-activity toasts, kept current by the live notch and hidden together whenever
// the concealment rule says so. The delegate builds it at launch and drops it at quit; in
// preview mode it never goes live and the preview frame wires it instead.
#include <memory>
#include <vector>

#include <QMetaObject>

namespace lumo {

class ActivityToast;
class AppDelegate;
class DayCardPresenter;
class HandActivityCenter;
class LiveNotch;
class NotchIsland;
class NotchIslandBar;
class SurfacePresenter;
class Takeover;
class SystemLog;
class Takeover;

struct HandActivityTarget;

// The gear of the day card and the drawer: the drawer collapses, the status menu opens.
void notchOpenSettings(AppDelegate& delegate);
// What a click on an activity pill opens: the spreadsheet's window, the live or last
// call, or the day card.
void openActivityTarget(AppDelegate& delegate, const HandActivityTarget& target);

class AppIsland {
 public:
  explicit AppIsland(AppDelegate& delegate);
  ~AppIsland();
  AppIsland(const AppIsland&) = delete;
  AppIsland& operator=(const AppIsland&) = delete;

  SurfacePresenter& presenter() const;
  NotchIsland& drawer() const;
  NotchIslandBar& strip() const;
  Takeover& takeover() const;
  ActivityToast& toasts() const;
  LiveNotch& live() const;
  SystemLog& systemLog() const;
  // The feed of hand work: producers emit here, the toasts show it.
  HandActivityCenter& handActivity() const;
  // Null until the day card is installed over this island.
  DayCardPresenter* dayCard() const;
  void setDayCard(DayCardPresenter* presenter);
  // The delegate's onboarding requests drawn here; cut when the island goes.
  const std::vector<QMetaObject::Connection>& replayConnections() const;
  void setReplayConnections(std::vector<QMetaObject::Connection> connections);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
