/*
 * Drives a band at the top of the screen that springs open, widens on hover and shows a clock,
 * phrase or alert. New signals pass through set and apply, which choose the content, measure two
 * layouts and start the ticker; each tick steps two springs and blends the layouts into the
 * StripPaint that the view reads back from the bar when it paints. The drawn wings are kept apart
 * from the current content, so a crossfade can hold the old ones until they have faded. Layouts
 * must exist before a frame is applied, and the spoken name must follow every content change.
 */
#include "app/island/NotchIslandBar.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "app/island/FrameTicker.hpp"
#include "app/island/LayerMirror.hpp"
#include "app/island/Motion.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/PngFiles.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/StyledTextView.hpp"
#include "app/island/TypeScale.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

using Kind = IslandContent::Kind;

// Shared by textWidth, which sizes the wing, and stripTexts, which draws in it. If the two used
// different fonts, the phrase would be cut or leave a gap.
QFont trailingFont(Kind kind) {
  switch (kind) {
    case Kind::alert:
      return TypeScale::font(TypeStep::meta, QFont::DemiBold);
    case Kind::listening:
      return TypeScale::font(TypeStep::body, QFont::DemiBold);
    default:
      return TypeScale::font(TypeStep::meta, QFont::Medium);
  }
}

QColor trailingColor(Kind kind) {
  switch (kind) {
    case Kind::alert:
      return paletteColor(PaletteColor::amber);
    case Kind::listening:
      return paletteColor(PaletteColor::white96);
    default:
      return paletteColor(PaletteColor::white82);
  }
}

// Qt rectangle of a y-up rectangle inside a parent of height `h`.
QRectF inFrame(const Rect& r, double h) {
  // With h = 38, a rectangle at y = 10 and 8 high gets its Qt top at 38 - 10 - 8 = 20.
  return QRectF(r.x, h - r.y - r.height, r.width, r.height);
}

QPainterPath islandPath(const QRectF& b, double bottomRadius) {
  // The radius stops at half the shorter side, so the two bottom curves can't cross: at 320 by 38
  // a requested 50 becomes 19. A negative radius becomes 0, which gives square corners.
  const double r = std::max(0.0, std::min(std::min(b.height(), b.width()) / 2, bottomRadius));
  QPainterPath p;
  p.moveTo(b.topLeft());
  p.lineTo(b.left(), b.bottom() - r);
  p.quadTo(b.bottomLeft(), QPointF(b.left() + r, b.bottom()));
  p.lineTo(b.right() - r, b.bottom());
  p.quadTo(b.bottomRight(), QPointF(b.right(), b.bottom() - r));
  p.lineTo(b.topRight());
  p.closeSubpath();
  return p;
}

// A bar's height scale at time t: the equaliser or the ripple, easing between its ends.
double barScale(Kind kind, int i, double t) {
  const bool eq = kind == Kind::listening;
  // i must be 0 to 2, as it indexes the durations.
  const double duration = eq ? std::array{0.58, 0.42, 0.5}[i] : 1.1;
  const double offset = (eq ? 0.19 : 0.37) * i;
  const double from = eq ? 1.0 : 0.82;
  const double to = eq ? 0.35 : 1.0;
  const double phase = std::fmod(t + offset, 2 * duration) / duration;  // 0..2, reversing
  // Folds the second half of the cycle back, so the bar returns the way it came. For a working bar
  // 0 at t = 1.65, phase is 1.5, u is 0.5, eased is 0.5 and the scale is 0.82 + 0.18 * 0.5 = 0.91.
  const double u = phase <= 1 ? phase : 2 - phase;
  const double eased = (1 - std::cos(u * M_PI)) / 2;
  return from + (to - from) * eased;
}

}  // namespace

IslandStripView::IslandStripView(NotchIslandBar& bar, QWidget* parent)
    : QWidget(parent), bar_(bar) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

void IslandStripView::paintEvent(QPaintEvent*) {
  const StripPaint& s = bar_.lastPaint();
  const double h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(islandPath(rect(), s.bottomRadius), Qt::black);
  const Kind kind = bar_.wings().kind;
  // The press shrinks the glyph alone; the texts take only the wing scale.
  const double scale = (bar_.pressed() ? 0.97 : 1.0) * bar_.wingScale();
  const double reveal = bar_.leadingOpacity() * bar_.glyphOpacity();
  const QRectF lead = inFrame(s.leading, h);
  p.save();
  p.setOpacity(reveal);
  // Moving the centre to the origin and back makes the glyph shrink about its own middle instead
  // of the strip's corner.
  p.translate(lead.center());
  p.scale(scale, scale);
  p.translate(-lead.center());
  const double midY = lead.center().y();
  // An unset reduceMotion counts as full motion; it is tested first because calling an empty
  // std::function throws.
  const bool animate = !(bar_.reduceMotion && bar_.reduceMotion());
  const double t = bar_.glyphTime();
  if (kind == Kind::alert) {
    // One pulse lasts 1.6 s: full at t = 0, down to 0.45 at 0.8, and full again at 1.6.
    const double pulse =
        animate ? 1.0 - 0.55 * (1 - std::cos(std::fmod(t, 1.6) / 0.8 * M_PI)) / 2 : 1.0;
    // setOpacity replaces the painter's opacity and doesn't multiply it, so reveal has to be part
    // of the product.
    p.setOpacity(reveal * pulse);
    p.setPen(Qt::NoPen);
    p.setBrush(paletteColor(PaletteColor::amber));
    p.drawEllipse(QRectF(lead.left(), midY - 4, 8, 8));
  } else if (kind == Kind::listening || kind == Kind::working) {
    p.setPen(Qt::NoPen);
    p.setBrush(
        paletteColor(kind == Kind::listening ? PaletteColor::white96 : PaletteColor::white82));
    const double heights[] = {9, 15, 11};
    for (int i = 0; i < 3; ++i) {
      const double bh = heights[i] * (animate ? barScale(kind, i, t) : 1.0);
      // Each bar stands on the middle line and grows upwards.
      p.drawRoundedRect(QRectF(lead.left() + 5.5 * i, midY - bh, 3, bh), 1.5, 1.5);
    }
  }
  p.restore();
  for (const StripText& text : stripTexts()) {
    if (text.opacity <= 0) continue;
    const QRectF box(text.line.box);
    p.save();
    p.setOpacity(text.opacity);
    p.translate(box.center());
    p.scale(text.scale, text.scale);
    p.translate(-box.center());
    p.setFont(text.font);
    p.setPen(text.line.color);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text.line.shownText);
    p.restore();
  }
}

std::vector<StripText> IslandStripView::stripTexts() const {
  const StripPaint& s = bar_.lastPaint();
  const double h = height();
  // The name is read back from the widget, so wholeReachable is right only if refreshName ran
  // after the last content change.
  const QString spoken = accessibleName();
  std::vector<StripText> out;
  // Cut with "…" to its box; the whole stays in the strip's spoken name.
  const auto place = [&](const QString& whole, const QString& drawn, const Rect& where,
                         const QFont& font, const QColor& color, double opacity, double scale) {
    const QFontMetricsF metrics(font, this);
    const QRect box = inFrame(where, h).toRect();
    StripText text;
    text.line.fullText = whole;
    // Elides against the same rounded box that paintEvent draws in, so the reported text and the
    // painted text agree.
    text.line.shownText = elideAtWord(QFontMetrics(font, this), drawn, box.width());
    // Measures the whole phrase, not the drawn one, and rounds up so that a fraction of a pixel
    // still counts as needed.
    text.line.neededSize = QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(whole))),
                                 static_cast<int>(std::ceil(metrics.height())));
    text.line.box = box;
    text.line.wholeReachable = spoken.contains(whole);
    text.line.color = color;
    text.font = font;
    text.opacity = opacity;
    text.scale = scale;
    out.push_back(std::move(text));
  };
  const Kind kind = bar_.wings().kind;
  // The wing draws the phrase as the strip shortened it, and reports the phrase whole.
  place(bar_.wingsPhrase(), bar_.wingsText(), s.trailingText, trailingFont(kind),
        trailingColor(kind), bar_.trailingOpacity() * bar_.glyphOpacity(), bar_.wingScale());
  place(bar_.bodyTitle(), bar_.bodyTitle(), s.bodyTitle,
        TypeScale::font(TypeStep::body, QFont::DemiBold), paletteColor(PaletteColor::white96),
        s.bodyOpacity, 1);
  place(bar_.bodyHint(), bar_.bodyHint(), s.bodyHint,
        TypeScale::font(TypeStep::meta, QFont::Medium), paletteColor(PaletteColor::white50),
        s.bodyOpacity, 1);
  return out;
}

std::vector<PaintedLine> IslandStripView::paintedLines() const {
  std::vector<PaintedLine> out;
  for (StripText& text : stripTexts()) {
    // Invisible or empty texts are left out: at rest only the wing is reported, and once expanded
    // only the title and hint.
    if (text.opacity > 0 && !text.line.fullText.isEmpty()) out.push_back(std::move(text.line));
  }
  return out;
}

void IslandStripView::enterEvent(QEnterEvent*) { bar_.hoverChanged(true); }
void IslandStripView::leaveEvent(QEvent*) { bar_.hoverChanged(false); }
void IslandStripView::mousePressEvent(QMouseEvent*) { bar_.pressFeedback(true); }

void IslandStripView::mouseReleaseEvent(QMouseEvent* event) {
  bar_.pressFeedback(false);
  // Letting go outside the strip cancels the click. The press look is cleared first, so it is gone
  // before the tap handler runs.
  if (rect().contains(event->position().toPoint())) bar_.tapped();
}

NotchIslandBar::NotchIslandBar(QObject* parent)
    : QObject(parent),
      panel_(new NotchPanel("islandStrip")),
      view_(new IslandStripView(*this, panel_)),
      ticker_(new FrameTicker([this](double dt) { onFrame(dt); }, this)),
      presence_(NotchMotionModel::drawerResponse, NotchMotionModel::drawerDamping, 0, 0),
      expand_(NotchMotionModel::drawerResponse, NotchMotionModel::drawerDamping, 0, 0) {
  panel_->resize(320, 38);
  // Where the compositor offers layer shell the strip shows there: as a toolkit window the
  // compositor would map it as a window of its own and give it the keyboard of whoever is
  // typing as Lumo starts.
  LayerMirror::attachIfLayered(panel_, LayerMirror::Placement::asPlaced);
  // Leaving the strip starts a 250 ms wait before it narrows; coming back within that time stops
  // the timer, so a brief slip of the pointer doesn't fold the body.
  collapse_.setSingleShot(true);
  collapse_.setInterval(250);
  connect(&collapse_, &QTimer::timeout, this, [this] {
    if (hovering_) return;
    if (reduced()) {
      expand_.reset(0);
      applyFrameAndPaint();
    } else {
      expand_.retarget(0);
      ticker_->start();
    }
  });
  clock_.setInterval(1000);
  connect(&clock_, &QTimer::timeout, this, [this] { clockTick(); });
  // Repaints about 30 times a second for the glyph alone. It is separate from the ticker, which
  // stops once the springs settle while the bars and pulse must go on.
  glyphTimer_.setInterval(33);
  connect(&glyphTimer_, &QTimer::timeout, view_, [this] { view_->update(); });
  // glyphTime reads this clock without checking it, and an elapsed time is defined only after a
  // start.
  glyphClock_.start();
  for (QScreen* s : QGuiApplication::screens()) {
    connect(s, &QScreen::geometryChanged, this, [this] { screenChanged(); });
  }
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this] { screenChanged(); });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { screenChanged(); });
}

// The panel has no QObject parent, so the bar owns it. Deleting it here also deletes the view, its
// child, while the members the view refers to still exist.
NotchIslandBar::~NotchIslandBar() { delete panel_; }

std::optional<IslandScreenMetrics> NotchIslandBar::currentMetrics() const {
  if (overrideMetrics) return overrideMetrics;
  QScreen* screen = ScreenSpace::mainScreen();
  if (!screen) return std::nullopt;
  // The strip hangs from the very top of the screen, over any top panel.
  const Rect frame = ScreenSpace::fromQt(screen->geometry());
  return IslandScreenMetrics(frame, std::nullopt, frame);
}

QString NotchIslandBar::trailingTextOf(const IslandContent& content) const {
  switch (content.kind) {
    case Kind::working: {
      // Without a clip function the phrase is put on one line and truncated to the same limit.
      const std::string clipped =
          clip ? clip(content.text, StripPaint::phraseMax)
               : text::truncate(text::singleLine(content.text), StripPaint::phraseMax, "…");
      return QString::fromStdString(clipped);
    }
    case Kind::hidden:
      return {};
    default:
      return QString::fromStdString(content.text);
  }
}

QString NotchIslandBar::bodyTitle() const {
  return QString::fromStdString(
      IslandStateModel::expandedTitle(content_, lastCaught_).value_or(""));
}

QString NotchIslandBar::bodyHint() const {
  return QString::fromStdString(IslandStateModel::expandedHint(content_).value_or(""));
}

QString NotchIslandBar::phraseOf(const IslandContent& content) const {
  if (content.kind == Kind::working) return QString::fromStdString(text::singleLine(content.text));
  return trailingTextOf(content);
}

QString NotchIslandBar::spokenName() const {
  // The title holds the clock and the phrase of most cases; what it leaves out follows.
  QString name = bodyTitle();
  for (const QString& part : {phraseOf(content_), bodyHint()}) {
    // Skips a part the name already contains. A title and phrase both reading "drafting the reply"
    // with the hint "open the day ↩" give "drafting the reply — open the day ↩".
    if (part.isEmpty() || name.contains(part)) continue;
    if (!name.isEmpty()) name += QString::fromUtf8(" \u2014 ");
    name += part;
  }
  return name;
}

void NotchIslandBar::refreshName() { view_->setAccessibleName(spokenName()); }

double NotchIslandBar::textWidth(const IslandContent& content) const {
  // Measures the shortened text the wing will show, not the whole phrase.
  return QFontMetricsF(trailingFont(content.kind)).horizontalAdvance(trailingTextOf(content));
}

void NotchIslandBar::set(const IslandSignals& next, int caught) {
  // Repeated signals return here, so callers may call set as often as they like without restarting
  // the clock base or any motion.
  if (lastSignals_ && *lastSignals_ == next && caught == lastCaught_) return;
  lastSignals_ = next;
  // Must be stored before apply, which builds the spoken name from a title that depends on this
  // count.
  lastCaught_ = caught;
  clockBase_ = next.callSeconds;
  clockSetAt_.start();
  apply(IslandStateModel::content(next));
}

// Goes through apply, so the exit spring still runs when motion is allowed; hideNow is the one
// that skips it.
void NotchIslandBar::forceHide() {
  lastSignals_.reset();
  apply(IslandContent::hidden());
}

void NotchIslandBar::hideNow() {
  lastSignals_.reset();
  content_ = IslandContent::hidden();
  refreshName();
  // A fade left running would later swap in the hidden content and go on changing the opacities.
  stopCrossfade();
  syncClockTimer();
  collapse_.stop();
  glyphTimer_.stop();
  ticker_->stop();
  hovering_ = false;
  presence_.reset(0);
  expand_.reset(0);
  ordered_ = false;
  panel_->hide();
}

// Computed from the content and the screen, not from the moving frame, so it is the same while the
// strip is still opening or is widened.
std::optional<Rect> NotchIslandBar::anchorRect() const {
  const auto m = currentMetrics();
  if (!m) return std::nullopt;
  return StripPaint::anchorRect(*m, content_, content_.isVisible() ? textWidth(content_) : 0);
}

// Measures both ends of the hover motion from the same wing widths; frames then blend between
// them. Without a screen the previous layouts stay.
void NotchIslandBar::relayout() {
  const auto m = currentMetrics();
  if (!m) return;
  const double lead = StripPaint::leadingWidth(content_);
  const double trail = StripPaint::trailingWidth(textWidth(content_));
  compact_ = IslandGeometry::layout(*m, IslandMode::compact, lead, trail);
  expanded_ = IslandGeometry::layout(*m, IslandMode::expanded, lead, trail);
}

void NotchIslandBar::apply(const IslandContent& next) {
  const IslandContent old = content_;
  content_ = next;
  refreshName();
  syncClockTimer();
  // Returns before relayout, so a leaving strip keeps the layout and wings it last had while it
  // closes. Hiding what is already hidden does nothing.
  if (!next.isVisible()) {
    if (old.isVisible()) dismissPanel();
    return;
  }
  // Content that arrives during the exit counts as appearing too, as the old content is already
  // hidden; the strip then opens again from closed.
  const bool appearing = !old.isVisible() || !panel_->isVisible();
  if (appearing) {
    // Whatever a leaving strip still drew, the new content shows at once.
    stopCrossfade();
    glyphClock_.restart();
    showWings(next);
  } else if (old.kind != next.kind) {
    if (reduced()) {
      crossfade(0.15, false);
    } else if (renderOffscreen) {
      stopCrossfade();
      showWings(next);
    } else {
      crossfade(0.2, true);
    }
  } else if (!swapPending_) {
    showWings(next);  // a new phrase or clock within the case swaps at once
  }
  // Must come before presentPanel, which does nothing without a compact layout.
  relayout();
  if (renderOffscreen) {
    presence_.reset(1);
    expand_.reset(hovering_ ? 1 : 0);
    applyFrameAndPaint();
  } else if (appearing) {
    presentPanel();
  } else {
    // The spring targets haven't changed; the tick is needed to apply the new layout, after which
    // settled springs stop the ticker again.
    ticker_->start();
  }
  if (!reduced() && !renderOffscreen) {
    glyphTimer_.start();
  } else {
    glyphTimer_.stop();
  }
}

void NotchIslandBar::applyFrameAndPaint() {
  const auto m = currentMetrics();
  if (!compact_ || !expanded_ || !m) return;
  paint_ = StripPaint::at(presence_.value(), expand_.value(), *compact_, *expanded_, m->notch);
  // A running crossfade owns the opacities; writing them here would make the wings flicker on each
  // tick.
  if (!crossfading_) {
    leadingOpacity_ = paint_.contentOpacity;
    trailingOpacity_ = paint_.trailingOpacity;
  }
  const QRect frame = ScreenSpace::toQt(paint_.frame);
  panel_->setGeometry(frame);
  view_->setGeometry(0, 0, frame.width(), frame.height());
  // Without a compositor the window's corners can't be transparent, so a mask cuts the window
  // itself to the silhouette.
  if (!compositorRunning()) {
    panel_->setMask(
        QRegion(islandPath(QRectF(0, 0, frame.width(), frame.height()), paint_.bottomRadius)
                    .toFillPolygon()
                    .toPolygon()));
  }
  view_->update();
}

void NotchIslandBar::showWings(const IslandContent& content) {
  // Restarts only on a change of case, so a clock tick or a new phrase doesn't make the bars jump.
  if (content.kind != wings_.kind) glyphClock_.restart();
  wings_ = content;
  view_->update();
}

void NotchIslandBar::crossfade(double seconds, bool scale) {
  stopCrossfade();
  crossfading_ = true;
  swapPending_ = true;
  // Starts from what is on screen now, so a crossfade that interrupts another goes on from, say,
  // 0.4 without a jump to full.
  const double leading = leadingOpacity_;
  const double trailing = trailingOpacity_;
  const auto fadeIn = [this, seconds, scale] {
    swapPending_ = false;
    showWings(content_);
    wingScale_ = scale ? 0.97 : 1.0;
    // Content shows only from presence 0.45 on: 0.725 gives 0.5 and 1 gives 1. The value is taken
    // once, when the fade-in begins.
    const double to = std::clamp((presence_.value() - 0.45) / 0.55, 0.0, 1.0);
    fade_ = Motion::run(
        this, seconds, Motion::easeOut(),
        [this, to, scale](double t) {
          leadingOpacity_ = trailingOpacity_ = to * t;
          if (scale) wingScale_ = std::lerp(0.97, 1.0, t);
          view_->update();
        },
        [this] {
          crossfading_ = false;
          view_->update();
        });
  };
  // With 0.2 seconds the old wings take 0.12 s to leave and the new ones 0.2 s to arrive.
  fade_ = Motion::run(
      this, 0.6 * seconds, Motion::easeOut(),
      [this, leading, trailing](double t) {
        leadingOpacity_ = leading * (1 - t);
        trailingOpacity_ = trailing * (1 - t);
        view_->update();
      },
      fadeIn);
}

void NotchIslandBar::stopCrossfade() {
  // fade_ is a QPointer and reads as null once the animation is deleted, so this may be called at
  // any time.
  if (fade_) fade_->stop();
  crossfading_ = false;
  swapPending_ = false;
  // An interrupted fade-in could leave the wings at a scale such as 0.98. The opacities stay as
  // they are until the next applied frame sets them.
  wingScale_ = 1;
}

void NotchIslandBar::presentPanel() {
  if (!compact_) return;
  // Undoes the shorter response that dismissPanel sets for the exit.
  presence_.setResponse(NotchMotionModel::drawerResponse);
  ordered_ = true;
  if (reduced()) {
    presence_.reset(1);
    expand_.reset(0);
    applyFrameAndPaint();
    panel_->orderFront();
    return;
  }
  presence_.reset(0);
  presence_.retarget(1);
  expand_.reset(0);
  // Places the panel at its starting frame before it is ordered front, so it doesn't flash at its
  // old position.
  applyFrameAndPaint();
  panel_->orderFront();
  ticker_->start();
}

void NotchIslandBar::dismissPanel() {
  clock_.stop();
  collapse_.stop();
  glyphTimer_.stop();
  hovering_ = false;
  if (!renderOffscreen && !reduced()) {
    presence_.setResponse(0.3);  // a quicker exit
    presence_.retarget(0);
    expand_.retarget(0);
    ticker_->start();
    // The panel stays up during the exit; onFrame hides it once both springs have settled.
    return;
  }
  presence_.reset(0);
  expand_.reset(0);
  ordered_ = false;
  panel_->hide();
}

void NotchIslandBar::onFrame(double dt) {
  presence_.step(dt);
  expand_.step(dt);
  applyFrameAndPaint();
  // Both springs must rest before the ticker stops, or the slower one would freeze midway.
  if (!presence_.isSettled() || !expand_.isSettled()) return;
  // Settled within a hair: land exactly, so the frame is the layout's own.
  presence_.reset(presence_.target());
  expand_.reset(expand_.target());
  applyFrameAndPaint();
  ticker_->stop();
  // The content is checked as well as the presence, so only a strip with nothing to show is taken
  // down.
  if (presence_.value() < 0.001 && !content_.isVisible()) {
    ordered_ = false;
    panel_->hide();
  }
}

void NotchIslandBar::hoverChanged(bool inside) {
  // A strip on its way out ignores the pointer, so hovering can't turn its exit back into an
  // expansion.
  if (!content_.isVisible() || renderOffscreen) return;
  collapse_.stop();
  hovering_ = inside;
  if (!inside) {
    collapse_.start();
    return;
  }
  if (reduced()) {
    expand_.reset(1);
    applyFrameAndPaint();
  } else {
    expand_.retarget(1);
    ticker_->start();
  }
}

void NotchIslandBar::pressFeedback(bool pressed) {
  if (reduced()) return;
  pressed_ = pressed;
  view_->update();
}

void NotchIslandBar::tapped() {
  // Calls a copy, so the handler may replace or clear onTap while it runs. The content is passed
  // by reference and changes if the handler sets new signals.
  if (auto tap = onTap) tap(content_);
}

void NotchIslandBar::screenChanged() {
  if (!content_.isVisible()) return;
  relayout();
  if (!renderOffscreen && !reduced()) {
    ticker_->start();
  } else {
    applyFrameAndPaint();
  }
}

void NotchIslandBar::syncClockTimer() {
  if (content_.kind == Kind::listening) {
    // A running timer is left alone; restarting it whenever content is applied would keep pushing
    // the next tick back.
    if (!clock_.isActive()) clock_.start();
  } else {
    clock_.stop();
  }
}

void NotchIslandBar::clockTick() {
  if (content_.kind != Kind::listening || !clockSetAt_.isValid()) return;
  // Counts from the time of the last signals, not by adding ticks, so late ticks cause no drift: a
  // base of 65 after 2400 ms gives 65 + 2 = 67.
  const std::string text = IslandStateModel::clock(clockBase_ + clockSetAt_.elapsed() / 1000);
  if (text == content_.text) return;
  content_ = IslandContent::listening(text);
  refreshName();
  // During a fade-out the old wings stay, and the fade-in will take the updated clock from
  // content_.
  if (!swapPending_) showWings(content_);
  view_->update();
}

bool NotchIslandBar::dumpIsland(const QString& path, bool expanded) {
  // Checked before anything else, so a refused name leaves the hover state and springs untouched.
  if (!PngFiles::isSafeName(QFileInfo(path).fileName())) return false;
  const auto m = currentMetrics();
  if (!m || !compact_) return false;
  // Changes the live state, not a copy: the strip stays expanded or compact as asked after the
  // image is written.
  hovering_ = expanded;
  presence_.reset(1);
  expand_.reset(expanded ? 1 : 0);
  applyFrameAndPaint();
  const QSize size = view_->size();
  if (size.width() <= 2 || size.height() <= 2) return false;
  const QImage strip = PngFiles::settledGrab(*view_);
  if (strip.isNull()) return false;
  // Leaves 70 pixels of backdrop on either side and below: a 320 by 38 strip gives a 460 by 108
  // image.
  QImage image =
      PngFiles::backdrop(QSize(size.width() + 140, size.height() + 70), strip.devicePixelRatio());
  QPainter p(&image);
  if (m->notch) {
    const QRect n = ScreenSpace::toQt(*m->notch);
    // Turns the notch's screen position into an image position: less the panel's x, plus the 70
    // pixel margin.
    p.fillRect(QRect(n.left() - panel_->x() + 70, 0, n.width(), n.height()), Qt::black);
  }
  // Clips to the silhouette, so the backdrop and not the grab's own corners shows outside the
  // curves.
  p.setClipPath(islandPath(QRectF(70, 0, size.width(), size.height()), paint_.bottomRadius));
  p.drawImage(70, 0, strip);
  p.end();
  return PngFiles::write(image, path);
}

}  // namespace lumo
