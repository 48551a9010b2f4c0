#include "app/island/Takeover.hpp"

#include <QEasingCurve>

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/LayerMirror.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/NotchShapeView.hpp"
#include "app/island/OutsideClicks.hpp"
#include "app/island/PngFiles.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/StyledTextView.hpp"
#include "app/island/TypeScale.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

Takeover::Takeover(QObject* parent)
    : QObject(parent),
      panel_(new NotchPanel("takeover")),
      shape_(new NotchShapeView(panel_)),
      ticker_(new FrameTicker([this](double dt) { onFrame(dt); }, this)),
      compositor_(compositorRunning()) {
  panel_->resize(460, 320);
  // Where the compositor offers layer shell the takeover shows there, as the drawer does: as a
  // toolkit window the compositor would map it as a window of its own and give it the keyboard.
  if (auto* mirror = LayerMirror::attachIfLayered(panel_, LayerMirror::Placement::asPlaced)) {
    // Given by a click (the layer hears the press): a window of its own it never is.
    mirror->wantsKeyboard = [this] { return panel_->keyable && panel_->asksForKeyboard(); };
    // The person clicked another window: the card asks again only at its next click.
    mirror->onKeyboardLost = [this] { panel_->giveKeyboardBack(); };
  }
  shape_->setRadii(TakeoverMotion::cornerRadius, TakeoverMotion::cornerRadius);
  autoRecede_.setSingleShot(true);
  connect(&autoRecede_, &QTimer::timeout, this, [this] { dismiss(); });
}

Takeover::~Takeover() {
  setMonitors(false);
  delete panel_;
}

void Takeover::clearHost() {
  if (scroll_) {
    scroll_->hide();
    scroll_->deleteLater();  // takes the card with it
    scroll_ = nullptr;
  }
  card_.clear();
  panel_->keyable = false;
  panel_->onKey = nullptr;
}

void Takeover::installHost(IslandCard* card, bool wantsKeyboard) {
  panel_->keyable = wantsKeyboard;
  scroll_ = new QScrollArea(panel_);
  scroll_->setObjectName("takeoverScroll");
  scroll_->setFocusPolicy(Qt::NoFocus);  // arrows belong to the card's key route
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  scroll_->setWidget(card);
  scroll_->show();
  card_ = card;
  // The card answers its keys (Return on its primary button); Escape dismisses the takeover
  // (eventFilter).
  panel_->onKey = [card = QPointer<IslandCard>(card)](const KeyPress& key) {
    return card && key.key != KeyPress::Key::escape && card->handleKey(key);
  };
}

Size Takeover::contentSize() const {
  if (!card_) return {460, 300};  // with the pads: 492 × 332
  const QSize hint = card_->sizeHint();
  return {double(hint.width()), double(hint.height())};
}

QScreen* Takeover::screen() const {
  return ScreenSpace::screenFor(statusButtonFrame ? statusButtonFrame() : std::nullopt);
}

bool Takeover::present(IslandCard* card, bool wantsKeyboard, std::optional<double> autoRecedeAfter,
                       std::function<void()> onDismissed) {
  if (const auto reason = concealmentCheck ? concealmentCheck() : std::nullopt) {
    log("privacy", "concealed the takeover (" + toString(*reason) + ") — nothing rendered");
    if (card && !card->parent()) card->deleteLater();
    return false;
  }
  QScreen* s = screen();
  if (!card || !s) return false;
  clearHost();
  autoRecede_.stop();
  onDismissed_ = std::move(onDismissed);
  installHost(card, wantsKeyboard);
  const IslandScreenMetrics m = ScreenSpace::metrics(s);
  motion_.present(contentSize(), m.frame, m.visible, reduced());
  paint();
  panel_->orderFront();
  setMonitors(true);
  // The takeover comes by itself (a session finished) while the person may be typing
  // elsewhere: it takes the keyboard only once clicked (eventFilter).
  if (!reduced()) ticker_->start();
  if (autoRecedeAfter && std::isfinite(*autoRecedeAfter) && *autoRecedeAfter >= 0) {
    autoRecede_.start(static_cast<int>(std::lround(std::min(*autoRecedeAfter, 2e6) * 1000)));
  }
  return true;
}

void Takeover::update(IslandCard* card) {
  if (!motion_.isShowing() || !card) return;
  QScreen* s = screen();
  if (!s) return;
  const bool keyable = panel_->keyable;
  clearHost();
  installHost(card, keyable);
  const IslandScreenMetrics m = ScreenSpace::metrics(s);
  const QRect from = panel_->geometry();
  motion_.update(contentSize(), m.frame, m.visible);
  glide_.reset();
  ticker_->stop();
  if (!reduced() && from.isValid() && panel_->isVisible()) {
    glide_ = Glide{from, 0};
    ticker_->start();
  }
  paint();
}

void Takeover::dismiss() {
  if (!motion_.isShowing()) return;
  autoRecede_.stop();
  setMonitors(false);
  std::optional<Point> anchor;
  if (auto button = statusButtonFrame ? statusButtonFrame() : std::nullopt) {
    anchor = TakeoverGeometry::statusAnchor(*button);
  }
  glide_.reset();
  // Keys typed while it fades belong to the window the person was in.
  panel_->giveKeyboardBack();
  motion_.dismiss(anchor, reduced());
  if (auto done = std::exchange(onDismissed_, nullptr)) done();
  if (reduced()) {
    motion_.fadeOutFinished();
    hideNow();
  } else {
    ticker_->start();
  }
}

void Takeover::withdraw() {
  autoRecede_.stop();
  ticker_->stop();
  if (!motion_.withdraw()) return;
  hideNow();
  if (auto done = std::exchange(onDismissed_, nullptr)) done();
}

void Takeover::hideNow() {
  glide_.reset();
  setMonitors(false);
  clearHost();
  panel_->hide();
  panel_->setWindowOpacity(1);
}

void Takeover::paint() {
  const TakeoverMotion::Paint p = motion_.paint();
  QRect frame = ScreenSpace::toQt(p.frame);
  if (glide_) {
    // Ease in and out, the cubic Bezier (0.42, 0), (0.58, 1).
    static const QEasingCurve curve = [] {
      QEasingCurve c(QEasingCurve::BezierSpline);
      c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
      return c;
    }();
    const double e = curve.valueForProgress(std::min(1.0, glide_->elapsed / refitSeconds));
    const QRect& a = glide_->from;
    const auto mix = [e](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * e)); };
    frame = QRect(QPoint(mix(a.left(), frame.left()), mix(a.top(), frame.top())),
                  QSize(mix(a.width(), frame.width()), mix(a.height(), frame.height())));
  }
  panel_->setGeometry(frame);
  shape_->setGeometry(0, 0, frame.width(), frame.height());
  shape_->setShadowOpacity(p.shadowOpacity);
  if (scroll_) {
    const int pad = static_cast<int>(TakeoverMotion::contentPad);
    scroll_->setGeometry(pad, pad, std::max(0, frame.width() - 2 * pad),
                         std::max(0, frame.height() - 2 * pad));
    scroll_->setVisible(p.contentOpacity > 0);
  }
  if (compositor_) {
    panel_->setWindowOpacity(p.panelOpacity);
  } else {
    panel_->setMask(
        QRegion(NotchShapeView::path(QRectF(0, 0, frame.width(), frame.height()),
                                     TakeoverMotion::cornerRadius, TakeoverMotion::cornerRadius)
                    .toFillPolygon()
                    .toPolygon()));
  }
}

void Takeover::onFrame(double dt) {
  if (glide_ && std::isfinite(dt) && dt > 0) glide_->elapsed += dt;
  if (glide_ && glide_->elapsed >= refitSeconds) glide_.reset();
  const auto settled = motion_.step(dt);
  paint();
  if (!motion_.isMoving() && !glide_) ticker_->stop();
  if (settled == TakeoverMotion::Settled::nowHidden) hideNow();
}

void Takeover::dismissAfterPress() {
  // Only the card that was up at the press: one swapped in by the click's release stays.
  QTimer::singleShot(0, this, [this, card = card_] {
    if (card_ == card) dismiss();
  });
}

void Takeover::setMonitors(bool on) {
  if (on == monitors_) return;
  if (on) {
    // Presses in other applications; ours arrive through the event filter as well.
    outside_ = OutsideClicks::listen();
    connect(outside_.get(), &OutsideClicks::pressed, this,
            [this](QPoint global, unsigned long time) {
              if (!monitors_ || panel_->geometry().contains(global)) return;
              // The keyboard given back at this press loses to the window the press went to.
              panel_->noteInput(time);
              dismissAfterPress();
            });
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
    disconnect(outside_.get(), nullptr, this, nullptr);
    outside_.reset();
  }
  monitors_ = on;
}

bool Takeover::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWindowType() || !motion_.isShowing()) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    const auto button = static_cast<QMouseEvent*>(event)->button();
    panel_->noteInput(static_cast<QMouseEvent*>(event)->timestamp());
    if ((button == Qt::LeftButton || button == Qt::RightButton) &&
        watched != panel_->windowHandle()) {
      dismissAfterPress();
    }
    // A click on a card that takes keys asks for them; after the click is handled, so a
    // button that closes the takeover takes nothing.
    if (button == Qt::LeftButton && watched == panel_->windowHandle() && panel_->keyable) {
      QTimer::singleShot(0, this, [this, card = card_] {
        if (card && card == card_ && motion_.isShowing() && panel_->keyable) panel_->makeKey();
      });
    }
    return false;
  }
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    dismiss();
    return true;
  }
  return false;
}

bool Takeover::isPresented() const {
  return motion_.phase() == TakeoverMotion::Phase::shown && !glide_ && !ticker_->isRunning();
}

bool Takeover::dumpTakeover(const QString& path) {
  const QFileInfo target(path);
  if (!PngFiles::isSafeName(target.fileName())) return false;
  if (motion_.phase() == TakeoverMotion::Phase::presenting) {
    QScreen* s = screen();
    if (!s) return false;
    const IslandScreenMetrics m = ScreenSpace::metrics(s);
    motion_.update(contentSize(), m.frame, m.visible);
  }
  ticker_->stop();
  paint();
  const QSize b = panel_->size();
  if (b.width() <= 2 || b.height() <= 2) return false;
  const QImage surface = PngFiles::settledGrab(*panel_);
  // In points; the image holds as many pixels to the point as the surface grabbed.
  const QSize whole(b.width() + 240, b.height() + 180);
  QImage image = PngFiles::backdrop(whole, surface.devicePixelRatio());
  QPainter p(&image);
  p.fillRect(QRect(0, 0, whole.width(), 26), QColor::fromRgbF(0, 0, 0, 0.28));
  const QFont font = TypeScale::font(TypeStep::body, QFont::DemiBold);
  p.setFont(font);
  p.setPen(paletteColor(PaletteColor::green));
  p.drawText(QRect(whole.width() - 34, 5, 20, 16), Qt::AlignCenter, "L");
  const QPoint at((whole.width() - b.width()) / 2, (whole.height() - b.height()) / 2 + 6);
  p.setClipPath(NotchShapeView::path(QRectF(at, b), TakeoverMotion::cornerRadius,
                                     TakeoverMotion::cornerRadius));
  p.drawImage(at, surface);
  p.end();
  const QString copy = QDir(QDir::tempPath()).filePath(target.fileName());
  // Each copy on its own: a missing assets folder still leaves the temporary copy.
  const bool wrote = PngFiles::write(image, path);
  const bool copied = copy != target.absoluteFilePath() && PngFiles::write(image, copy);
  if (!wrote && !copied) return false;
  log("takeover-preview", "wrote " + target.fileName().toStdString() + " (" +
                              std::to_string(whole.width()) + "x" + std::to_string(whole.height()) +
                              ")");
  return true;
}

}  // namespace lumo
