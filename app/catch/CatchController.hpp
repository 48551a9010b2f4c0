#pragma once
// Kit headers first: one of them names a function "emit", which Qt's keywords would eat.
#include "kit/base/Defaults.hpp"
#include "kit/catch/SheetFix.hpp"
#include "kit/catch/flow/CatchFlow.hpp"
#include "kit/catch/flow/CatchWatch.hpp"
#include "kit/shell/HealthEngine.hpp"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

class CatchCardView;

// The spreadsheet catch in the running app: the on-demand check, the 7 s watch, the card
// and its fix, reveal and undo. Every read runs on a worker, one at a time: the watch skips
// while a check, a fix or an undo is under way. The fix keeps the card's synchronous
// contract, bounded by the bridge's time limits. Main thread only.
class CatchController final : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<bool()> blinded = [] { return false; };
    // The application in front and its window's title, read on the main thread.
    std::function<std::optional<FrontApplication>()> front = [] { return std::nullopt; };
    std::function<std::optional<std::string>(int pid)> windowTitle = [](int) {
      return std::nullopt;
    };
    // An application (or window) the operator's sealed policy keeps from being read.
    std::function<bool(const FrontApplication&, const std::optional<std::string>&)> sealed =
        [](const FrontApplication&, const std::optional<std::string>&) { return false; };
    // Recognised rows of the focused window; called on a worker.
    std::function<std::optional<std::vector<std::string>>(int, const std::string&,
                                                          const std::string&, std::size_t)>
        screenRows;
    std::function<void(const std::string& text, int seconds)> notice = [](const std::string&, int) {
    };
    std::function<void(const HealthItem&)> health = [](const HealthItem&) {};
    // Hosts the card at the catch rank for 45 s; the island owns it from then on.
    std::function<void(CatchCardView&)> showCard = [](CatchCardView&) {};
    // The gated fix: hands, trust, usage line and the activity feed.
    std::function<SheetFix::Result(const CatchFix&, std::shared_ptr<SheetBridge>)> performFix;
    // Raises the window of a process once its row is selected.
    std::function<void(int pid)> raise = [](int) {};
  };

  CatchController(std::filesystem::path workspaceRoot, Defaults& defaults,
                  std::shared_ptr<SheetBridge> bridge, Hooks hooks, QObject* parent = nullptr);
  // A pass still running reads the screen through hooks into the owner: it ends first.
  ~CatchController() override;

  // "Check the numbers on screen".
  void checkNumbers();
  // One pass of the background watch; false when nothing in front is its to watch (the
  // switch is off, blinded, no spreadsheet it reads, or a sealed one).
  bool sweepOnce();
  // "Catch errors in spreadsheets": flips the switch; the new state.
  bool toggleWatch();
  // "lumo.catch": on unless it holds false.
  bool isWatchOn() const;
  void presentCatch(const CatchOutcome::Found& found);

  const CatchWatch& watch() const { return watch_; }
  bool busy() const { return busy_ > 0; }
  SheetBridge& bridge() const { return *bridge_; }

 Q_SIGNALS:
  // A check or a watch pass ended (for tests and the log).
  void passFinished(const lumo::CatchOutcome& outcome);

 private:
  void run(const FrontApplication& front, bool writeDebug,
           std::function<void(const CatchOutcome&)> done);
  bool fix(const CatchFix& fix);
  void reveal(const CatchFix& fix);
  // The reason an undo was refused, none when it went through.
  std::optional<std::string> undo();

  CatchFlow::Seams seams_;
  Defaults& defaults_;
  std::shared_ptr<SheetBridge> bridge_;
  Hooks hooks_;
  CatchWatch watch_;
  int busy_ = 0;
  std::optional<SheetFix::Record> lastFix_;
};

}  // namespace lumo
