/*
 * Shows a stack of small capsules near the bottom of a screen and keeps it in step with a queue.
 * Each event enters through handle(), which asks concealmentCheck first, closes what the queue
 * evicts, creates or updates the pill's widget, lays the stack out and sets the timer that takes
 * the pill away. queue_ decides which pills are up and in what order, while slots_ owns the widget
 * and timer of each id, so a removal must touch both: queue_.remove(id), close(id), then
 * relayout(). A pill widget knows nothing of the stack; it draws its ToastPill and passes clicks
 * to onClick.
 */
#include "app/island/ActivityToast.hpp"

#include <cmath>
#include <cstdlib>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>

#include "app/island/LayerMirror.hpp"
#include "app/island/Motion.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/PaintedText.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PngFiles.hpp"
#include "app/island/TypeScale.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

namespace {

constexpr int kMinWidth = 180;
constexpr int kMinHeight = 34;
constexpr int kLabelMax = 340;

// Ease in and out, the cubic Bezier (0.42, 0), (0.58, 1).
QEasingCurve easeInEaseOut() {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return c;
}

// Runs one animation of a pill's property, replacing the one already running for it.
QPropertyAnimation* animate(QWidget* view, const QByteArray& property, const QVariant& to, int ms,
                            const QEasingCurve& curve) {
  // The object name is the key that finds a running animation again; isMoving() looks for
  // "toast-geometry".
  const QString name = "toast-" + QString::fromLatin1(property);
  for (auto* old : view->findChildren<QPropertyAnimation*>(name, Qt::FindDirectChildrenOnly)) {
    // A stopped animation stays a child until the event loop deletes it, so it loses its name
    // first and later lookups miss it.
    old->setObjectName({});
    old->stop();  // deletes itself
  }
  auto* a = new QPropertyAnimation(view, property, view);
  a->setObjectName(name);
  a->setDuration(ms);
  // With no start value set, Qt starts from the property's current value, so a replaced glide
  // carries on from where the pill is.
  a->setEndValue(to);
  a->setEasingCurve(curve);
  a->start(QAbstractAnimation::DeleteWhenStopped);
  return a;
}

// Null only when there is no screen at all; relayout() then places nothing.
QScreen* toastScreen() {
  const char* which = std::getenv("LUMO_UI_PREVIEW_SCREEN");
  const auto screens = QGuiApplication::screens();
  if (which && std::string(which) == "last") return screens.isEmpty() ? nullptr : screens.last();
  if (QScreen* s = QGuiApplication::primaryScreen()) return s;
  return screens.isEmpty() ? nullptr : screens.first();
}

}  // namespace

ActivityToastPillView::ActivityToastPillView(const ToastPill& pill)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
      label_(new QLabel(this)) {
  setObjectName("activityToast");
  setWindowTitle("Lumo");
  setAttribute(Qt::WA_ShowWithoutActivating);
  // On layer-shell desktops it shows on a layer where Qt placed it, never as a window.
  LayerMirror::attachIfLayered(this, LayerMirror::Placement::asPlaced);
  // Without a compositor the window has no transparency, so apply() cuts the capsule out with a
  // mask instead.
  if (compositorRunning()) setAttribute(Qt::WA_TranslucentBackground);
  // Activity text may contain markup; as plain text it is shown literally.
  label_->setTextFormat(Qt::PlainText);
  label_->setFont(TypeScale::font(TypeStep::meta, QFont::Medium));
  clock_.start();
  // 20 repaints a second; at one turn a second the arc moves 18 degrees each time.
  spin_.setInterval(50);
  connect(&spin_, &QTimer::timeout, this, [this] { update(); });
  // Goes last because it needs the label's font and the spinner's interval already set.
  apply(pill);
}

// Takes over the whole state of a pill, for a new widget and for each later event alike. The text
// must be set before sizeHint() is asked, since the label's width decides the capsule's.
void ActivityToastPillView::apply(const ToastPill& pill) {
  pill_ = pill;
  const QString text = QString::fromStdString(pill.text);
  setElidedText(*label_, text, kLabelMax);
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText,
               pill.state == ToastPill::State::succeeded ? Palette::white96() : Palette::white82());
  label_->setPalette(pal);
  setToolTip(pill.toolTip ? QString::fromStdString(*pill.toolTip).toHtmlEscaped() : QString());
  setAccessibleName(QString::fromStdString(pill.accessibilityLabel));
  setCursor(pill.clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The timer runs only while the arc turns, so a finished pill costs no periodic repaints.
  if (pill.state == ToastPill::State::began) {
    spin_.start();
  } else {
    spin_.stop();
  }
  label_->adjustSize();
  const QSize size = sizeHint();
  resize(size);
  // 14 margin, 14 mark, 8 gap: the text starts at x = 36, clear of the mark that paintEvent()
  // draws at 14.
  label_->move(14 + 14 + 8, (size.height() - label_->height()) / 2);
  if (!compositorRunning()) {
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), size.height() / 2.0, size.height() / 2.0);
    setMask(QRegion(capsule.toFillPolygon().toPolygon()));
  }
  update();
}

QSize ActivityToastPillView::sizeHint() const {
  // A label 100 wide gives 14 + 14 + 8 + 100 + 14 = 150, which the minimum raises to 180; one 200
  // wide gives 250.
  const int w = 14 + 14 + 8 + label_->sizeHint().width() + 14;
  const int h = 9 + std::max(14, label_->sizeHint().height()) + 9;
  return {std::max(w, kMinWidth), std::max(h, kMinHeight)};
}

void ActivityToastPillView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in, so the outline, 1 wide, lies wholly inside the widget and on whole pixels.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool lit = hovering_ && pill_.clickable;
  // Opaque: with a compositor the window is clear only around the rounding, and any alpha
  // here lets the windows behind show through the pill.
  const double gray = lit ? 0.14 : 0.09;
  p.setBrush(QColor::fromRgbF(gray, gray, gray));
  p.setPen(QPen(Palette::white(0.09), 1));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const QRectF mark(14, r.center().y() - 7, 14, 14);
  switch (pill_.state) {
    case ToastPill::State::began: {
      // The fraction of the current second as an angle: 250 ms gives 0.25 * 360 = 90 degrees.
      const double turn = std::fmod(clock_.elapsed() / 1000.0, 1.0) * 360;
      p.setPen(QPen(Palette::white82(), 1.6, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Qt counts arcs in sixteenths of a degree, counterclockwise, so the negated start turns
      // clockwise; the 270 degree span leaves a quarter open.
      p.drawArc(mark.adjusted(1, 1, -1, -1), int(-turn * 16), 270 * 16);
      break;
    }
    case ToastPill::State::succeeded:
    case ToastPill::State::failed: {
      const bool ok = pill_.state == ToastPill::State::succeeded;
      p.setPen(Qt::NoPen);
      p.setBrush(ok ? Palette::green() : Palette::red());
      p.drawEllipse(mark);
      p.setPen(QPen(QColor(20, 20, 20), 1.8, Qt::SolidLine, Qt::RoundCap));
      const QPointF c = mark.center();
      if (ok) {
        p.drawPolyline(
            QPolygonF({c + QPointF(-3.2, 0.2), c + QPointF(-0.8, 2.6), c + QPointF(3.4, -2.4)}));
      } else {
        p.drawLine(c + QPointF(-2.6, -2.6), c + QPointF(2.6, 2.6));
        p.drawLine(c + QPointF(-2.6, 2.6), c + QPointF(2.6, -2.6));
      }
      break;
    }
  }
}

void ActivityToastPillView::mousePressEvent(QMouseEvent*) {
  if (!pill_.clickable) return;
  // The pill may close inside the handler: run it after this event.
  QTimer::singleShot(0, this, [click = onClick] {
    if (click) click();
  });
}

void ActivityToastPillView::enterEvent(QEnterEvent*) {
  hovering_ = true;
  update();
}

void ActivityToastPillView::leaveEvent(QEvent*) {
  hovering_ = false;
  update();
}

ActivityToast::ActivityToast(int maxVisible, QObject* parent)
    : QObject(parent), queue_(maxVisible) {}

ActivityToast::~ActivityToast() = default;

// Null for an unknown id and also for a pill still fading out, whose slot is already gone.
ActivityToastPillView* ActivityToast::view(const std::string& id) const {
  auto it = slots_.find(id);
  return it == slots_.end() ? nullptr : it->second.view.get();
}

void ActivityToast::handle(const ToastPill& pill) {
  // An unset check conceals nothing. A concealed event returns before the queue sees it, so it
  // leaves no trace to show later.
  if (const auto reason = concealmentCheck ? concealmentCheck() : std::nullopt) {
    log("privacy", "concealed a toast (" + toString(*reason) + ") — nothing rendered");
    return;
  }
  for (const auto& id : queue_.apply(pill)) close(id);
  upsert(pill);
  relayout();
  scheduleRecede(pill);
}

void ActivityToast::upsert(const ToastPill& pill) {
  // Creates an empty slot when the id is new.
  Slot& slot = slots_[pill.id];
  if (slot.view) {
    slot.view->apply(pill);
  } else {
    slot.view = std::make_unique<ActivityToastPillView>(pill);
  }
  const std::string id = pill.id;
  const bool clickable = pill.clickable;
  // Replaced on every event, so clickable is that of the latest one. The id is captured by value,
  // as the slot goes away during close().
  slot.view->onClick = [this, id, clickable] {
    if (!clickable) return;
    if (onOpen) onOpen(id);
    queue_.remove(id);
    close(id);
    relayout();
  };
}

// Leaves queue_ alone: callers take the id out there themselves. An unknown id does nothing.
void ActivityToast::close(const std::string& id, bool fade) {
  auto it = slots_.find(id);
  if (it == slots_.end()) return;
  // Either may be running its own click or timeout right now: delete them later.
  ActivityToastPillView* v = it->second.view.release();
  // A click during the fade finds no handler and does nothing.
  v->onClick = nullptr;
  if (fade && v->isVisible()) {
    // Out over 0.16 s, then off the screen (without a compositor the fade is the hide).
    auto* a = animate(v, "windowOpacity", 0.0, 160, Motion::easeOut());
    connect(a, &QPropertyAnimation::finished, v, [v] {
      v->hide();
      v->deleteLater();
    });
  } else {
    v->hide();
    v->deleteLater();
  }
  if (it->second.recede) {
    // A timer left running would later close a new pill with the same id.
    it->second.recede->stop();
    it->second.recede.release()->deleteLater();
  }
  // Erased at once, even while the widget fades, so the next event with this id gets a fresh
  // widget.
  slots_.erase(it);
}

void ActivityToast::clearAll() {
  while (!queue_.isEmpty()) {
    // A copy, because remove() drops the entry that holds the string.
    const std::string id = queue_.visible().back().id;
    queue_.remove(id);
    close(id, false);
  }
}

// Looks at geometry animations only; a pill that is merely fading doesn't count as moving.
bool ActivityToast::isMoving() const {
  for (const auto& [id, slot] : slots_) {
    if (!slot.view) continue;
    for (auto* a : slot.view->findChildren<QPropertyAnimation*>("toast-geometry")) {
      if (a->state() == QAbstractAnimation::Running) return true;
    }
  }
  return false;
}

void ActivityToast::relayout() {
  QScreen* screen = toastScreen();
  if (!screen) return;
  const QRect avail = screen->availableGeometry();
  // y + height, not bottom(), which in QRect is one less. An area from 0 to 1080 gives 1058.
  int bottom = avail.y() + avail.height() - bottomInset;  // newest lowest, older above
  for (const auto& pill : queue_.visible()) {
    ActivityToastPillView* v = view(pill.id);
    if (!v) continue;
    // The size hint, not the current size, which may be halfway through a glide.
    const QSize size = v->sizeHint();
    const QRect target(avail.x() + (avail.width() - size.width()) / 2, bottom - size.height(),
                       size.width(), size.height());
    const bool reduce = Motion::reduced();
    if (!v->isVisible()) {
      // A new pill rises 6 into place as it fades in (without the rise under reduce motion).
      v->setGeometry(reduce ? target : target.translated(0, 6));
      v->setWindowOpacity(0);
      v->show();
      animate(v, "windowOpacity", 1.0, 220, Motion::easeOut());
      if (!reduce) animate(v, "geometry", target, 220, Motion::easeOut());
    } else if (v->geometry() != target) {
      if (reduce) {
        v->setGeometry(target);
      } else {
        animate(v, "geometry", target, 180, easeInEaseOut());
      }
    }
    v->raise();
    // With pills 34 high and bottom at 1058, the first spans 1024 to 1058 and the next ends at
    // 1024 - 8 = 1016.
    bottom -= size.height() + gap;
  }
}

void ActivityToast::scheduleRecede(const ToastPill& pill) {
  if (freezeForPreview) return;
  auto it = slots_.find(pill.id);
  if (it == slots_.end()) return;
  // Each event discards the timer of the one before, so a finished pill that begins again isn't
  // taken away on the old schedule.
  if (it->second.recede) {
    it->second.recede->stop();
    it->second.recede.release()->deleteLater();
  }
  const auto seconds = pill.recedeSeconds();
  // No value means the pill stays until it is clicked, evicted or cleared.
  if (!seconds) return;
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  const std::string id = pill.id;
  connect(timer.get(), &QTimer::timeout, this, [this, id] {
    queue_.remove(id);
    close(id);
    relayout();
  });
  timer->start(static_cast<int>(std::lround(*seconds * 1000)));
  it->second.recede = std::move(timer);
}

std::optional<int> ActivityToast::recedeMs(const std::string& id) const {
  auto it = slots_.find(id);
  if (it == slots_.end() || !it->second.recede || !it->second.recede->isActive()) {
    return std::nullopt;
  }
  // The full delay the timer was started with, not the time left.
  return it->second.recede->interval();
}

int ActivityToast::dumpPNG(const QString& prefix, const QString& dir) {
  int written = 0;
  for (const auto& [id, slot] : slots_) {
    const QString name = prefix + "-" + QString::fromStdString(id) + ".png";
    // The id comes from the activity and becomes part of a file name, so an id such as "../escape"
    // is skipped and not counted.
    if (!PngFiles::isSafeName(name)) continue;
    const QSize size = slot.view->sizeHint();
    // A pill in mid-glide may have another size; the picture shows the resting one.
    slot.view->resize(size);
    const QImage image = PngFiles::settledGrab(*slot.view);
    if (image.isNull() || !PngFiles::write(image, QDir(dir).filePath(name))) continue;
    ++written;
    log("toast-debug", "wrote " + name.toStdString() + " (" + std::to_string(size.width()) + "x" +
                           std::to_string(size.height()) + ")");
  }
  return written;
}

}  // namespace lumo
