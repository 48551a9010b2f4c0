/*
 * Draws a pill button and runs its action from the mouse, the keyboard or an assistive tool, all
 * three of which end in `press()`. Mouse events set `hovering_` and `pressed_`; `applyColors` then
 * takes a target from `colorsFor` and brings `shown_` to it, at once or through a short fade.
 * Painting reads `shown_` for the fill, border and title, so a changed flag alters those colours
 * once `applyColors` has run. The width is fixed from the title, which is why a new title has to
 * go through `setTitle`.
 */
#include "app/island/PillButton.hpp"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app/island/Palette.hpp"
#include "app/island/TypeScale.hpp"

namespace lumo {

namespace {

constexpr int kFadeMs = 120;
constexpr double kPressedScale = 0.97;
constexpr int kTitleLineHeight = 18;

QColor mix(const QColor& from, const QColor& to, double t) {
  auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
  return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                          lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

// The border width is blended along with the colours, so a fade between a look with a border and
// one without would thin the line gradually: from 1 to 0, halfway is 0.5.
PillButton::Colors mix(const PillButton::Colors& from, const PillButton::Colors& to, double t) {
  return {mix(from.background, to.background, t), mix(from.border, to.border, t),
          from.borderWidth + (to.borderWidth - from.borderWidth) * t, mix(from.title, to.title, t)};
}

// A pill reads as a push button named by its title, pressable by assistive tools.
class PillAccessible : public QAccessibleWidget {
 public:
  explicit PillAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
  PillButton* pill() const { return static_cast<PillButton*>(widget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return pill()->title();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) pill()->press();
  }
};

// Qt passes the meta-object's class name, which includes the namespace. Returning null for other
// classes lets Qt go on to its other factories.
QAccessibleInterface* pillAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("lumo::PillButton") || !object || !object->isWidgetType())
    return nullptr;
  return new PillAccessible(static_cast<QWidget*>(object));
}

// The house curve for small state changes: a fast start that settles softly.
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.23, 1.0), QPointF(0.32, 1.0), QPointF(1.0, 1.0));
  return curve;
}

}  // namespace

PillButton::PillButton(const QString& title, Style style, std::function<void()> onClick,
                       QWidget* parent)
    : QWidget(parent), title_(title), style_(style), onClick_(std::move(onClick)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // The static's initialiser runs once per process, so the factory is installed with the first
  // pill and not again for later ones.
  static const bool accessible = [] {
    QAccessible::installFactory(pillAccessible);
    return true;
  }();
  (void)accessible;
  // Every pill acts, so Tab reaches every pill; the card's own keys still come first for
  // anything but Space and Return (the panel's key route).
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(title_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(widthForTitle(), kHeight);
  // Fills `shown_` before the first paint; with no earlier look to fade from, it is set directly.
  applyColors(false, false);
}

QFont PillButton::titleFont() { return TypeScale::font(TypeStep::body, QFont::DemiBold); }

int PillButton::widthForTitle() const {
  // Rounded up so that a fraction of a pixel never cuts the title: an advance of 40.2 becomes 41,
  // and the pill is 77 wide.
  const double text = QFontMetricsF(titleFont()).horizontalAdvance(title_);
  return int(std::ceil(text)) + kHorizontalPadding;
}

void PillButton::setOpacity(double opacity) {
  // Out-of-range values are pulled in, so 1.3 is kept as 1. The property mirrors the clamped
  // value, not the one passed.
  opacity_ = std::clamp(opacity, 0.0, 1.0);
  setProperty("opacity", opacity_);
  update();
}

QSize PillButton::sizeHint() const { return {widthForTitle(), kHeight}; }

void PillButton::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  setAccessibleName(title_);
  setFixedSize(widthForTitle(), kHeight);
  updateGeometry();
  update();
}

// For the primary style pressed outranks hovering. The other two ignore `pressed`, so their press
// shows through the shrink in `paintEvent` alone.
PillButton::Colors PillButton::colorsFor(Style style, bool hovering, bool pressed) {
  switch (style) {
    case Style::primary: {
      const QColor& fill = pressed    ? Palette::accentDown()
                           : hovering ? Palette::accentHover()
                                      : Palette::accent();
      return {fill, Qt::transparent, 0, Qt::white};
    }
    case Style::secondary:
      return {Palette::white(hovering ? 0.10 : 0.06), Palette::white(0.10), 1,
              Palette::white(0.85)};
    case Style::ghost:
      return {Palette::white(hovering ? 0.06 : 0.0), Qt::transparent, 0,
              hovering ? Palette::white82() : Palette::white50()};
  }
  return {};
}

// Moves `shown_` to the look for the current style, hover flag and given press state. The
// `textColor` property gets the final title colour straight away, even while the fade is still on
// its way there.
void PillButton::applyColors(bool pressed, bool animated) {
  const Colors target = colorsFor(style_, hovering_, pressed);
  setProperty("textColor", target.title);  // for the layout check's contrast rule
  // A fade still running would go on writing its own colours into `shown_` over the new ones.
  // `fade_` is a QPointer, so it turns null once a finished fade has deleted itself.
  if (fade_) fade_->stop();
  if (!animated || target == shown_) {
    shown_ = target;
    update();
    return;
  }
  // Starts from what is on screen, mid-fade included, so a quick enter and leave does not jump. It
  // is copied because `shown_` changes at every step while the blend needs a fixed start.
  const Colors from = shown_;
  auto* fade = new QVariantAnimation(this);
  fade->setDuration(kFadeMs);
  fade->setEasingCurve(easeOut());
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  connect(fade, &QVariantAnimation::valueChanged, this, [this, from, target](const QVariant& v) {
    shown_ = mix(from, target, v.toDouble());
    update();
  });
  connect(fade, &QVariantAnimation::finished, this, [this, target] {
    // Lands on the exact target instead of a rounded blend, so the equality test above can
    // recognise that nothing is left to fade.
    shown_ = target;
    update();
  });
  fade_ = fade;
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PillButton::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  applyColors(pressed_, true);
  QWidget::enterEvent(event);
}

void PillButton::leaveEvent(QEvent* event) {
  hovering_ = false;
  // Leaving with the button held keeps the pressed look, since `pressed_` changes on press and
  // release, not on hover.
  applyColors(pressed_, true);
  QWidget::leaveEvent(event);
}

void PillButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  // No fade here: the press must show at once, even for a click shorter than the fade.
  applyColors(true, false);
}

void PillButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  // The state and colours are reset before the action runs, so a handler that looks at the pill
  // finds it released.
  pressed_ = false;
  applyColors(false, false);
  // A release dragged off the button cancels the click.
  if (rect().contains(event->position().toPoint())) press();
}

void PillButton::press() {
  // Said before the action, which may close the card and this button with it.
  Q_EMIT acted();
  if (onClick_) onClick_();
}

void PillButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Auto-repeat is left out so that holding the key runs the action once. A key press never sets
  // `pressed_`, so it gives no pressed look.
  if (!event->isAutoRepeat() &&
      (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
    event->accept();
    press();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PillButton::focusInEvent(QFocusEvent* event) {
  // The focus ring is drawn from `hasFocus()`, so gaining or losing focus needs a repaint.
  update();
  QWidget::focusInEvent(event);
}

void PillButton::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void PillButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  if (pressed_) {
    // Pressed, the whole pill shrinks slightly about its centre.
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre before scaling keeps the pill in place: one 100 wide is
    // drawn 97 wide, with 1.5 free on either side.
    painter.translate(centre);
    painter.scale(kPressedScale, kPressedScale);
    painter.translate(-centre);
  }
  // A stroke lies half on each side of its path. With a border of 1 the path moves in by 0.5 and
  // its radius drops to 16.5, so the outer edge meets the widget's edge.
  const double inset = shown_.borderWidth / 2;
  const QRectF pill = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  QPainterPath path;
  path.addRoundedRect(pill, kCornerRadius - inset, kCornerRadius - inset);
  painter.fillPath(path, shown_.background);
  if (shown_.borderWidth > 0 && shown_.border.alpha() > 0) {
    painter.setPen(QPen(shown_.border, shown_.borderWidth));
    painter.drawPath(path);
  }
  // An 18-high line, centred, then one down: optically centred for the caps height.
  const QRectF line(0, (height() - kTitleLineHeight) / 2.0 + 1, width(), kTitleLineHeight);
  painter.setPen(shown_.title);
  painter.setFont(titleFont());
  painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, title_);
  if (hasFocus()) {
    // The keyboard's place: a ring inside the pill's edge, in the accent.
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // The 2-wide stroke on a path 1.5 inside covers 0.5 to 2.5 from the edge, so it is not
    // clipped.
    QPainterPath focus;
    focus.addRoundedRect(ring, kCornerRadius - 1.5, kCornerRadius - 1.5);
    // The primary fill is the accent itself, where an accent ring would vanish, so it gets white.
    painter.setPen(QPen(style_ == Style::primary ? QColor(Qt::white) : Palette::focusRing(), 2));
    painter.drawPath(focus);
  }
}

}  // namespace lumo
