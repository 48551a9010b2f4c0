#pragma once
#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <vector>

#include "app/island/PaintedText.hpp"
#include "kit/ui-models/IslandGeometry.hpp"
#include "kit/ui-models/IslandStateModel.hpp"
#include "kit/ui-models/NotchRowModel.hpp"
#include "kit/ui-models/NotchSpring.hpp"
#include "kit/ui-models/StripPaint.hpp"

namespace lumo {

class FrameTicker;
class NotchPanel;
class NotchIslandBar;

// One text the strip paints: where and how, and what the layout check reads of it.
struct StripText {
  PaintedLine line;
  QFont font;
  double opacity = 1;
  double scale = 1;  // about the box's centre
};

// Paints the strip: silhouette, glyph, right-wing text, and the body when expanded. Tells
// the layout check the texts it paints, placed as they are drawn.
class IslandStripView : public QWidget, public PaintedLines {
  Q_OBJECT
 public:
  explicit IslandStripView(NotchIslandBar& bar, QWidget* parent);
  std::vector<PaintedLine> paintedLines() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  // The right wing, the body's title and its hint, as the paint draws them: one placement
  // for the drawing and for the report.
  std::vector<StripText> stripTexts() const;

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
  // What the glyph and the right wing draw: the content, except that a crossfade swaps it
  // only once the old wings have faded out, and a leaving strip keeps its last content.
  const IslandContent& wings() const { return wings_; }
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
  QString trailingText() const { return trailingTextOf(content_); }
  QString wingsText() const { return trailingTextOf(wings_); }
  // The wings' opacities and scale as drawn; a crossfade owns them while it runs.
  double leadingOpacity() const { return leadingOpacity_; }
  double trailingOpacity() const { return trailingOpacity_; }
  double wingScale() const { return wingScale_; }
  bool crossfading() const { return crossfading_; }
  QString bodyTitle() const;
  QString bodyHint() const;
  // The whole phrase the right wing shortens (its own text for a clock or an alert).
  QString wingsPhrase() const { return phraseOf(wings_); }
  // What the strip is called to a screen reader: each of its texts whole.
  QString spokenName() const;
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
  QString trailingTextOf(const IslandContent& content) const;
  QString phraseOf(const IslandContent& content) const;
  void showWings(const IslandContent& content);
  // Fades both wings out over 0.6·seconds, swaps them to the content, optionally from a
  // 0.97 scale, and fades them back to the presence's opacity over `seconds`.
  void crossfade(double seconds, bool scale);
  void stopCrossfade();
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
  void refreshName();

  NotchPanel* panel_;
  IslandStripView* view_;
  FrameTicker* ticker_;
  NotchSpring presence_;
  NotchSpring expand_;
  IslandContent content_;
  IslandContent wings_;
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
  double leadingOpacity_ = 0;
  double trailingOpacity_ = 0;
  double wingScale_ = 1;
  bool crossfading_ = false;
  bool swapPending_ = false;  // the old wings are still fading out
  QPointer<QVariantAnimation> fade_;
  std::int64_t clockBase_ = 0;
  QElapsedTimer clockSetAt_;
  bool ordered_ = false;
};

}  // namespace lumo
