/*
 * Paints the small widgets that the setup cards are made of and gives them their accessibility.
 * The mark and the switch row keep plain numbers for what is on screen (an opacity, a knob offset,
 * a track colour); an animation changes those numbers and asks for a repaint, and paintEvent reads
 * them back. The logical state changes before the animation starts, so callers and screen readers
 * see the new state at once while the picture catches up. Both widgets register one shared
 * accessibility factory when they are built. The label builders go through one plain-text label
 * maker, and centred text gets side margins that even out its lines.
 */
#include "app/onboarding/OnboardingComponents.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "app/island/Palette.hpp"
#include "app/island/TextBalance.hpp"
#include "app/island/TypeScale.hpp"

namespace lumo {

namespace {

// The mark's coordinates are given in a square of this side. render() scales that square to
// kMarkFill of the box's shorter side, strokes included.
constexpr double kDesignBox = 60;
constexpr double kMarkFill = 0.9;
constexpr double kStroke = 9;
constexpr double kStrikeStroke = 7;
constexpr int kMarkFadeMs = 280;
constexpr int kSwitchMs = 150;

// Blends each channel on its own, alpha included, so the two track colours may differ in opacity
// as well as in hue. t = 0 gives a and t = 1 gives b; t is not clamped, so callers keep it within
// 0..1.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor trackColorFor(bool on) { return on ? Palette::accent() : Palette::white(0.18); }

// The label has no parent: the caller has to place it in a layout or own it.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color) {
  auto* l = new QLabel;
  l->setTextFormat(Qt::PlainText);  // texts may come from the operator
  l->setText(text);
  l->setFont(font);
  // Works on a copy of the label's own palette, so only the text colour changes.
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  return l;
}

// The mark reads as a picture named by its look.
class MarkAccessible : public QAccessibleWidget {
 public:
  explicit MarkAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Graphic) {}
  // The name is worked out from the current look at every query, so an interface that a screen
  // reader already holds does not go stale after set(). The cast relies on ceremonyAccessibles()
  // making this type for the mark's class name only.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      return CeremonyMarkView::accessibleLabel(static_cast<CeremonyMarkView*>(widget())->look());
    }
    return QAccessibleWidget::text(t);
  }
};

// A switch row reads as one check box with its label and state, pressable.
class ToggleRowAccessible : public QAccessibleWidget {
 public:
  explicit ToggleRowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::CheckBox) {}
  SealedToggleRow* row() const { return static_cast<SealedToggleRow*>(widget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return row()->label();
    if (t == QAccessible::Value) return row()->isOn() ? "on" : "off";
    return QAccessibleWidget::text(t);
  }
  // Starts from the widget's general state, so flags such as focus are kept, and adds what a check
  // box needs.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = row()->isOn();
    return s;
  }
  // A check box may be asked to press or to toggle; both names lead to the same flip in
  // doAction().
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()};
  }
  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction() ||
        name == QAccessibleActionInterface::toggleAction()) {
      // The same path as a click or a key, so the change event, the animation and the callback all
      // happen here too.
      row()->flip();
    }
  }
  int childCount() const override { return 0; }  // the labels are the row's own name
};

// Qt passes the class name as the meta-object records it, namespace included. Renaming or moving
// either class means changing its string here, or its custom interface is no longer made.
// Returning nullptr leaves the object to other factories.
QAccessibleInterface* ceremonyAccessibles(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(object);
  if (className == QLatin1String("lumo::CeremonyMarkView")) return new MarkAccessible(w);
  if (className == QLatin1String("lumo::SealedToggleRow")) return new ToggleRowAccessible(w);
  return nullptr;
}

void installAccessibles() {
  // A function-local static runs its initialiser once, so the factory is registered a single time
  // however many widgets are built.
  static const bool installed = [] {
    QAccessible::installFactory(ceremonyAccessibles);
    return true;
  }();
  (void)installed;
}

}  // namespace

// ---- mark

CeremonyMarkView::CeremonyMarkView(Look look, int size, QWidget* parent)
    : QWidget(parent), look_(look) {
  // Qt keeps the interface it has made for an object, so the factory must be in place before
  // anything asks for this widget's.
  installAccessibles();
  setObjectName("ceremonyMark");
  setFixedSize(size, size);
  setAccessibleName(accessibleLabel(look));
}

QString CeremonyMarkView::accessibleLabel(Look look) {
  switch (look) {
    case Look::dormant:
      return "The Lumo mark";
    case Look::open:
      return "Lumo watching — the L mark is lit";
    case Look::struck:
      return "Lumo blinded — the mark is struck through";
  }
  // Reached only with a value outside the enum. Without a default case the compiler can warn when
  // a new look has no label.
  return {};
}

// The old look is not faded out: the new one is stored at once and, when animated, comes up from a
// low opacity. look() and the accessible name are therefore right before the fade has run.
void CeremonyMarkView::set(Look look, bool animated) {
  if (look == look_) return;
  look_ = look;
  setAccessibleName(accessibleLabel(look));
  // Sent after the name is set, so a listener that reads it on this event gets the new one.
  QAccessibleEvent changed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
  if (animated) {
    // Two fades running together would both write opacity_. The stopped one deletes itself, and
    // the QPointer then clears.
    if (fade_) fade_->stop();
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(kMarkFadeMs);
    fade->setStartValue(0.4);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      opacity_ = v.toDouble();
      update();
    });
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  update();
}

bool CeremonyMarkView::animating() const {
  // A finished fade has deleted itself, so a null pointer means that nothing is running.
  return fade_ && fade_->state() == QAbstractAnimation::Running;
}

// Static and free of widget state, so it can draw on any active painter, an image's included. The
// painter's transform, pen and brush are put back before it returns.
bool CeremonyMarkView::render(QPainter* painter, const QRectF& box, Look look) {
  if (!painter || !painter->isActive()) return false;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // For a 120 by 120 box, s = 120 / 60 * 0.9 = 1.8: the design square becomes 108 wide and starts
  // 6 in from each edge.
  const double s = std::min(box.width(), box.height()) / kDesignBox * kMarkFill;
  // Design units run upwards from the bottom left: flip y about the centred square.
  painter->translate(box.center().x() - kDesignBox * s / 2, box.center().y() + kDesignBox * s / 2);
  // The negative y factor makes design y grow upwards. Pens are scaled as well, so at s = 1.8 the
  // stroke of 9 is 16.2 wide.
  painter->scale(s, -s);
  const QColor& ink = look == Look::dormant ? Palette::white50() : Palette::white96();
  painter->setPen(QPen(ink, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter->setBrush(Qt::NoBrush);
  // Stem and foot are one path, which gives their corner the pen's round join.
  QPainterPath letter;
  letter.moveTo(16, 52);
  letter.lineTo(16, 8);
  letter.lineTo(46, 8);
  painter->drawPath(letter);
  if (look == Look::struck) {
    painter->setPen(QPen(ink, kStrikeStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawLine(QPointF(4, 4), QPointF(56, 56));
  }
  painter->restore();
  return true;
}

void CeremonyMarkView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Set before render(), whose save and restore keep this opacity in force for everything it
  // draws.
  painter.setOpacity(opacity_);
  render(&painter, QRectF(rect()), look_);
}

// ---- switch row

SealedToggleRow::SealedToggleRow(const QString& labelText, const QString& detailText, bool on,
                                 std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent),
      onToggle_(std::move(onToggle)),
      on_(on),
      knob_(on ? kKnobOn : kKnobOff),
      track_(trackColorFor(on)) {
  // Knob and track already rest where the initial state puts them, so building a row animates
  // nothing and does not call onToggle_.
  installAccessibles();
  setObjectName("sealedToggleRow");
  setFocusPolicy(Qt::StrongFocus);  // Tab reaches it, Space or Return flips it
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(labelText);
  label_ =
      makeLabel(labelText, TypeScale::font(TypeStep::body, QFont::DemiBold), Palette::white96());
  QLabel* detail =
      makeLabel(detailText, TypeScale::font(TypeStep::meta, QFont::Normal), Palette::white62());
  detail->setWordWrap(true);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->setContentsMargins(0, 0, 0, 0);
  text->addWidget(label_);
  text->addWidget(detail);
  auto* row = new QHBoxLayout(this);
  // The right inset is gap, track and gap, 12 + 34 + 12 = 58, and has to agree with trackRect(),
  // or the text would run under the switch.
  row->setContentsMargins(12, 9, 12 + 34 + 12, 9);  // the painted switch sits in the right inset
  row->setSpacing(12);
  row->addLayout(text, 1);
  // Presses on the labels are presses on the row.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  detail->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The track's height of 18 plus the 9 of inset above and below it.
  setMinimumHeight(18 + 18);
}

QString SealedToggleRow::label() const { return label_->text(); }

QRectF SealedToggleRow::trackRect() const {
  // A row of 400 by 52 puts the track at x = 400 - 12 - 34 = 354 and y = (52 - 18) / 2 = 17.
  return QRectF(width() - 12 - 34, (height() - 18) / 2.0, 34, 18);
}

// Mouse, keys and accessibility actions all end here. on_ changes first because the event, the
// targets and the callback are all taken from it.
void SealedToggleRow::flip() {
  on_ = !on_;
  QAccessible::State changed;
  // In a state-change event a set flag means that this flag changed, not that it is now true; the
  // listener reads the new value from state().
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  // Stopping an animation midway does not emit finished, so the old handler cannot snap the knob
  // to its former target. The new move then starts where the knob is: a second flip at offset 10
  // goes on from 10 without a jump.
  if (move_) move_->stop();
  const double fromKnob = knob_;
  const QColor fromTrack = track_;
  const double toKnob = on_ ? kKnobOn : kKnobOff;
  const QColor toTrack = trackColorFor(on_);
  auto* move = new QVariantAnimation(this);
  move->setDuration(kSwitchMs);
  move->setStartValue(0.0);
  move->setEndValue(1.0);
  move->setEasingCurve(QEasingCurve::InOutQuad);
  connect(move, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
    const double t = v.toDouble();
    // From off to on this is 2 + 16 * t, so halfway the knob is at 10.
    knob_ = fromKnob + (toKnob - fromKnob) * t;
    track_ = mix(fromTrack, toTrack, t);
    update();
  });
  // Sets the exact end values, since mixing colours in floating point may leave the track slightly
  // off its target colour.
  connect(move, &QVariantAnimation::finished, this, [=, this] {
    knob_ = toKnob;
    track_ = toTrack;
    update();
  });
  move_ = move;
  move->start(QAbstractAnimation::DeleteWhenStopped);
  // Called last, when the row's state is complete, and through a copy, so the callable stays alive
  // even if the call destroys the row. An empty function is skipped.
  if (auto toggled = onToggle_) toggled(on_);
}

void SealedToggleRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath background;
  background.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(background, Palette::white(hovering_ ? 0.07 : 0.04));
  const QRectF track = trackRect();
  QPainterPath trackPath;
  // A radius of half the track's height gives it fully round ends.
  trackPath.addRoundedRect(track, 9, 9);
  painter.fillPath(trackPath, track_);
  QPainterPath knob;
  // A knob of 14 in a track of 34 by 18 leaves 2 above and below, 2 on the left at offset 2, and
  // 34 - 18 - 14 = 2 on the right at offset 18.
  knob.addEllipse(QRectF(track.left() + knob_, track.top() + 2, 14, 14));
  painter.fillPath(knob, Qt::white);
  if (hasFocus()) {
    painter.setPen(QPen(Palette::accent(), 2));
    painter.drawPath(background);
  }
}

void SealedToggleRow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Auto-repeat is left out, so holding the key down flips the row once rather than back and
  // forth.
  if (!event->isAutoRepeat() &&
      (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
    event->accept();
    flip();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SealedToggleRow::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void SealedToggleRow::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void SealedToggleRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    event->accept();
    // The flip comes with the press, not the release, so one click flips once.
    flip();
    return;
  }
  QWidget::mousePressEvent(event);
}

void SealedToggleRow::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QWidget::enterEvent(event);
}

void SealedToggleRow::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QWidget::leaveEvent(event);
}

// ---- field

CeremonyField::CeremonyField(const QString& placeholder, const QString& prefill, QWidget* parent)
    : QWidget(parent) {
  setObjectName("ceremonyField");
  setFixedHeight(40);
  field_ = new QLineEdit(prefill);
  field_->setPlaceholderText(placeholder);
  field_->setFrame(false);
  field_->setFont(TypeScale::font(TypeStep::body, QFont::Normal));
  // paintEvent() draws the focus ring around the whole box, so the platform's own ring on the
  // inner edit is turned off.
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette p = field_->palette();
  p.setColor(QPalette::Base, Qt::transparent);
  p.setColor(QPalette::Text, Palette::white96());
  p.setColor(QPalette::PlaceholderText, Palette::white62());
  field_->setPalette(p);
  field_->setAutoFillBackground(false);
  field_->setStyleSheet("background: transparent;");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 0);
  layout->addWidget(field_, 0, Qt::AlignVCenter);
  // Focus given to the box goes on to the line edit, where the typing happens.
  setFocusProxy(field_);
  setFieldName(placeholder);
  // Focus events reach the line edit and not this box, so the box has to watch them to know when
  // to redraw its edge.
  field_->installEventFilter(this);
}

void CeremonyField::setFieldName(const QString& name) {
  setAccessibleName(name);
  field_->setAccessibleName(name);
}

bool CeremonyField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    update();
  // The event is only observed; the line edit still gets it.
  return QWidget::eventFilter(watched, event);
}

void CeremonyField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // Half a unit of inset keeps the edge line of width 1 wholly inside the widget. The ring below
  // is 2 wide, so it is inset by 1 and its radius drops to 8.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
  painter.fillPath(box, Palette::white(0.06));
  if (field_->hasFocus()) {
    // The keyboard's place: the edge drawn as a 2-point ring in the focus colour.
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    painter.setPen(QPen(Palette::focusRing(), 2));
    painter.drawPath(ring);
    // The ring takes the place of the thin edge, so that edge is not drawn over it.
    return;
  }
  painter.setPen(QPen(Palette::white(0.12), 1));
  painter.drawPath(box);
}

// ---- spinner

CeremonySpinner::CeremonySpinner(QWidget* parent) : QWidget(parent) {
  setObjectName("ceremonySpinner");
  setFixedSize(20, 20);
  setAccessibleName("Waiting");
  turn_ = new QVariantAnimation(this);
  turn_->setStartValue(0.0);
  turn_->setEndValue(360.0);
  turn_->setDuration(900);
  // Loops without end from construction. 0 and 360 degrees look the same, so the wrap does not
  // show.
  turn_->setLoopCount(-1);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  turn_->start();
}

bool CeremonySpinner::isAnimating() const { return turn_->state() == QAbstractAnimation::Running; }

void CeremonySpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF ring = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
  painter.setPen(QPen(Palette::white(0.18), 2.5));
  painter.drawEllipse(ring);
  painter.setPen(QPen(Palette::white82(), 2.5, Qt::SolidLine, Qt::RoundCap));
  // drawArc counts in sixteenths of a degree, anticlockwise when positive, so the minus sign turns
  // the arc clockwise. At 90 degrees the start is -1440; the span of 100 degrees is 1600.
  const int start = -int(turn_->currentValue().toDouble() * 16);
  painter.drawArc(ring, start, 100 * 16);
}

// ---- labels and dots

namespace {

// A dot of the progress row; its size and colour are the reading.
class ProgressDot : public QWidget {
 public:
  ProgressDot(int size, QColor color) : color_(std::move(color)) {
    setObjectName("progressDot");
    setFixedSize(size, size);
  }
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  QColor color_;
};

}  // namespace

int CeremonyUI::balancedWidth(const QString& text, const QFont& font, int width) {
  // The lumo:: prefix is needed: an unqualified call would find this function first and recurse
  // without end.
  return lumo::balancedWidth(text, font, width);
}

namespace {

// Centred lines of even length within `width`: wrapped at the whole width, a centred text
// leaves its last word alone on a line.
void balanceLines(QLabel* label, int width) {
  const int balanced = CeremonyUI::balancedWidth(label->text(), label->font(), width);
  // Never negative, so a measured width above the limit gives no margins.
  const int spare = std::max(0, width - balanced);
  // Any odd unit goes to the right: width 400 and balanced 301 leave 99, split into 49 and 50, so
  // the text gets exactly the balanced width.
  label->setContentsMargins(spare / 2, 0, (spare + 1) / 2, 0);
}

}  // namespace

QLabel* CeremonyUI::title(const QString& text, int width) {
  const QFont font = TypeScale::font(TypeStep::display, QFont::DemiBold);
  QLabel* l = makeLabel(text, font, Palette::white96());
  l->setObjectName("ceremonyTitle");
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Comes after the font is set, because the lines are measured with the label's own font.
  balanceLines(l, width);
  return l;
}

QLabel* CeremonyUI::body(const QString& text, Qt::Alignment align, const QColor& color, int width) {
  QLabel* l = makeLabel(text, TypeScale::font(TypeStep::body, QFont::Normal), color);
  l->setObjectName("ceremonyBody");
  l->setWordWrap(true);
  l->setAlignment(align | Qt::AlignTop);
  // Every line shows: the card grows rather than clipping the body.
  QSizePolicy policy = l->sizePolicy();  // keeps the height-for-width of wrapping
  policy.setVerticalPolicy(QSizePolicy::Minimum);
  l->setSizePolicy(policy);
  if (align & Qt::AlignHCenter) {
    // Remembers the width for setBodyText(). A body without this property is taken there as not
    // balanced and gets no margins.
    l->setProperty("balancedWidth", width);
    balanceLines(l, width);
  }
  return l;
}

void CeremonyUI::setBodyText(QLabel* body, const QString& text) {
  // The text goes in first, since balanceLines() measures what the label holds.
  body->setText(text);
  if (const QVariant width = body->property("balancedWidth"); width.isValid()) {
    balanceLines(body, width.toInt());
  }
}

QLabel* CeremonyUI::proofLine(const QString& text, const QColor& color) {
  QLabel* l = makeLabel(text, TypeScale::font(TypeStep::meta, QFont::Medium), color);
  l->setObjectName("proofLine");
  l->setAlignment(Qt::AlignCenter);
  return l;
}

QWidget* CeremonyUI::progressDots(int rung) {
  auto* dots = new QWidget;
  dots->setObjectName("progressDots");
  dots->setProperty("rung", rung);
  dots->setAccessibleName(QString("Step %1 of %2").arg(rung).arg(5));
  auto* row = new QHBoxLayout(dots);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(7);
  // For rung 3, dots 1 to 3 are light and only dot 3 is 7 wide. The count of 5 is also written
  // into the accessible name above, so the two have to change together.
  for (int i = 1; i <= 5; ++i) {
    row->addWidget(
        new ProgressDot(i == rung ? 7 : 6, i <= rung ? Palette::white82() : Palette::white(0.28)),
        0, Qt::AlignVCenter);
  }
  return dots;
}

}  // namespace lumo
