#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "kit/guards/SuppressConcealment.hpp"
#include "kit/ui-models/Geometry.hpp"
#include "kit/ui-models/NotchWiring.hpp"
#include "kit/ui-models/StatusGlyphModel.hpp"

namespace lumo {

class NotchIsland;
class NotchIslandBar;
class SurfacePresenter;
class Takeover;

// Keeps the top of the screen current while the assistant runs: on hand activity, whenever
// the windows on screen change, every 3 s while a call's clock runs and every 30 s
// otherwise, it recomputes the tray mark's breathing, the strip and whether anything may
// show at all. Concealment takes every
// surface off at once and brings back what was up when it clears.
class LiveNotch final : public QObject {
  Q_OBJECT
 public:
  struct Surfaces {
    SurfacePresenter& presenter;
    NotchIsland& drawer;
    NotchIslandBar& strip;
    Takeover* takeover = nullptr;
  };
  // Where the inputs come from; each may be unset (read as nothing).
  struct Sources {
    std::function<NotchInputs()> inputs;  // needsYou is filled in here
    std::function<int()> callCaught;      // transcript segments of the live call
    std::function<BriefNudges()> nudges;
    std::function<bool()> blinded;
    std::function<std::optional<SuppressConcealment::Reason>()> concealment;
    std::function<bool()> reduceMotion;
    // The tray icon's frame (y-up) when the tray reports one.
    std::function<std::optional<Rect>()> trayIconFrame;
    // The tray mark's mode and alpha: at each change, and 6 times a second while breathing.
    std::function<void(StatusGlyphAnimation, double alpha)> onGlyph;
    // Everything else on screen goes at once (the toasts clear their queue).
    std::function<void()> onConcealed;
    ClauseClip clip;
    // The drawer's live content: its header and what its rows and footer open. The drawer
    // collapses before each action.
    std::function<std::string()> greeting;
    std::function<void(const NotchBriefRow&)> openRow;
    std::function<void()> showDay;
  };

  LiveNotch(Surfaces surfaces, Sources sources, QObject* parent = nullptr);

  void goLive();
  void refresh();
  void refreshBrief();
  // What one 3 s tick does; the timer runs while a call is captured.
  void timerFired();
  // The owner's minute pass: at rest (no call) it stands for the ticks of a minute, so
  // the strip's safety refresh and the brief's wake the process together with that pass.
  void restingMinute();

  bool isLive() const { return live_; }
  std::int64_t tick() const { return tick_; }
  int needsYou() const { return brief_.needsYou; }
  const std::vector<NotchBriefRow>& rows() const { return brief_.rows; }
  StatusGlyphAnimation glyphMode() const { return glyphMode_; }
  QTimer& timer() { return timer_; }

 private:
  NotchInputs inputs() const;
  void applyGlyph(const NotchSignals& state, bool blinded);
  void stripOff(bool now);
  void advance(int ticks);
  void pace(bool capturing);

  Surfaces s_;
  Sources src_;
  NotchWiring wiring_;
  NotchWiring::Brief brief_;
  bool live_ = false;
  std::int64_t tick_ = 0;
  StatusGlyphAnimation glyphMode_ = StatusGlyphAnimation::still;
  // What the drawer's live content last showed: an unchanged tick rebuilds none of it.
  struct Shown {
    std::string title;
    std::optional<std::string> nowLine;
    std::vector<NotchBriefRow> rows;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> shown_;
  QTimer timer_;
  QTimer breath_;
  QElapsedTimer breathClock_;
};

}  // namespace lumo
