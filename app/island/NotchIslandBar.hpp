#pragma once
#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "kit/ui-models/IslandGeometry.hpp"
#include "kit/ui-models/IslandStateModel.hpp"
#include "kit/ui-models/NotchRowModel.hpp"
#include "kit/ui-models/NotchSpring.hpp"
#include "kit/ui-models/StripPaint.hpp"

namespace lumo {

class FrameTicker;
class NotchPanel;
class NotchIslandBar;

// Paints the strip: silhouette, glyph, right-wing text, and the body when expanded.
class IslandStripView : public QWidget {
  Q_OBJECT
 public:
  explicit IslandStripView(NotchIslandBar& bar, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  NotchIslandBar& bar_;
};

// The band at the top centre that shows the call clock, the working phrase or an alert,
// widens into a body on hover and hands its content to the host on a click. Pure
// presentation: what it shows comes from the strip model.
class NotchIslandBar final : public QObject {
  Q_OBJECT
 public:
  explicit NotchIslandBar(QObject* parent = nullptr);
  ~NotchIslandBar() override;

  void set(const IslandSignals& next, int caught);
  // Hides at once and forgets the last signals, so the next ones apply again.
  void forceHide();
  // Off the screen at once, without the exit motion (the screen is being shared).
  void hideNow();
  std::optional<Rect> anchorRect() const;
  bool dumpIsland(const QString& path, bool expanded);

  const IslandContent& content() const { return content_; }
  std::function<void(const IslandContent&)> onTap;
  std::function<bool()> reduceMotion;
  // Shortens a working phrase for the right wing (the obligations engine's clip).
  ClauseClip clip;
  std::optional<IslandScreenMetrics> overrideMetrics;
  bool renderOffscreen = false;

  NotchPanel& panel() const { return *panel_; }
  FrameTicker& ticker() const { return *ticker_; }
  const NotchSpring& presence() const { return presence_; }
  const NotchSpring& expand() const { return expand_; }
  const StripPaint& lastPaint() const { return paint_; }
  QString trailingText() const;
  QString bodyTitle() const;
  QString bodyHint() const;
  bool hovering() const { return hovering_; }
  void hoverChanged(bool inside);
  void pressFeedback(bool pressed);
  void tapped();
  // Seconds since the glyph started, for its bars and pulse.
  double glyphTime() const { return glyphClock_.elapsed() / 1000.0; }
  double glyphOpacity() const { return glyphOpacity_; }
  bool pressed() const { return pressed_; }
  // Re-reads the screen (screens added, removed or resized).
  void screenChanged();

 private:
  bool reduced() const { return reduceMotion && reduceMotion(); }
  std::optional<IslandScreenMetrics> currentMetrics() const;
  double textWidth(const IslandContent& content) const;
  void apply(const IslandContent& next);
  void relayout();
  void applyFrameAndPaint();
  void presentPanel();
  void dismissPanel();
  void onFrame(double dt);
  void syncClockTimer();
  void clockTick();

  NotchPanel* panel_;
  IslandStripView* view_;
  FrameTicker* ticker_;
  NotchSpring presence_;
  NotchSpring expand_;
  IslandContent content_;
  std::optional<IslandSignals> lastSignals_;
  int lastCaught_ = 0;
  std::optional<IslandLayout> compact_;
  std::optional<IslandLayout> expanded_;
  StripPaint paint_;
  bool hovering_ = false;
  bool pressed_ = false;
  QTimer collapse_;
  QTimer clock_;
  QTimer glyphTimer_;
  QElapsedTimer glyphClock_;
  double glyphOpacity_ = 1;
  std::int64_t clockBase_ = 0;
  QElapsedTimer clockSetAt_;
  bool ordered_ = false;
};

}  // namespace lumo
