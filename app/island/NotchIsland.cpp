#include "app/island/NotchIsland.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QEasingCurve>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include "app/island/FadeBlurEffect.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/LayerMirror.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/NotchPanelContent.hpp"
#include "app/island/NotchShapeView.hpp"
#include "app/island/OutsideClicks.hpp"
#include "app/island/PngFiles.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/TextCard.hpp"
#include "kit/base/Log.hpp"
#include "kit/ui-models/DrawerPaint.hpp"

namespace lumo {

NotchIsland::NotchIsland(QObject* parent)
    : QObject(parent),
      panel_(new NotchPanel("notchDrawer")),
      shape_(new NotchShapeView(panel_)),
      fade_(new QWidget(panel_)),
      blurHost_(new QWidget(fade_)),
      scroll_(new QScrollArea(blurHost_)),
      live_(new NotchPanelContent(blurHost_)),
      blurEffect_(new FadeBlurEffect(blurHost_)),
      ticker_(new FrameTicker([this](double dt) { onFrame(dt); }, this)),
      progress_(NotchMotionModel::drawerResponse, NotchMotionModel::drawerDamping, 0, 0),
      compositor_(compositorRunning()) {
  panel_->resize(220, 44);
  // Where the compositor offers layer shell the drawer shows there, never as a window, and
  // holds the keyboard only for a card the operator summoned that asks for it.
  if (auto* mirror = LayerMirror::attachIfLayered(panel_)) {
    mirror->wantsKeyboard = [this] { return summoned_ && panel_->keyable; };
    // The person clicked another window: the card is no longer summoned, as after Esc,
    // but stays up; a click on it asks for the keyboard again (eventFilter).
    mirror->onKeyboardLost = [this] {
      summoned_ = false;
      panel_->giveKeyboardBack();
    };
    layer_ = mirror;
  }
  // Layers that fill the panel on purpose: the shape under everything, the live content
  // and the scrolled card in turn over it.
  shape_->setProperty("overlays", true);
  fade_->setProperty("overlays", true);
  live_->setProperty("overlays", true);
  scroll_->setObjectName("notchDrawerScroll");
  scroll_->setFocusPolicy(Qt::NoFocus);  // arrows belong to the card's key route
  scroll_->setFrameShape(QFrame::NoFrame);
  // The card keeps the size it needs (set in placeContent); the drawer scrolls only a card
  // taller than the room the screen gives, with a bar drawn like the card's own lines.
  scroll_->setWidgetResizable(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  // One effect fades and blurs the content: Qt cannot paint one effect inside another.
  blurEffect_->setOpacity(0);
  blurEffect_->setBlurRadius(0);
  blurHost_->setGraphicsEffect(blurEffect_);
  scroll_->hide();
}

NotchIsland::~NotchIsland() {
  removeMonitors();
  delete panel_;
}

void NotchIsland::setLiveContent(const NotchLiveContent& content) {
  const bool posted = pendingLive_ != nullptr;
  pendingLive_ = std::make_unique<NotchLiveContent>(content);
  if (posted) return;
  QTimer::singleShot(0, this, [this] {
    if (!pendingLive_) return;
    // Laid out only where it shows: a drawer that is not open on it keeps the content for
    // its next opening, so a process at rest builds none of its rows or fonts.
    unbuiltLive_ = std::move(pendingLive_);
    if (state_ == NotchState::expanded && !hosted_) {
      recomputeGeometry();
      paint();
    }
  });
}

NotchPanelContent& NotchIsland::liveContent() {
  buildLiveContent();
  return *live_;
}

void NotchIsland::buildLiveContent() {
  if (!unbuiltLive_) return;
  const auto content = std::move(unbuiltLive_);
  live_->applyLive(*content, DrawerPaint::statusContentInset);
  blurEffect_->invalidate();
}

void NotchIsland::styleScroll() {
  // Styled when it first hosts a card: the style sheet's parsed rules and the polish it
  // brings (some 40 KB) are nothing a drawer that never opened a card needs.
  if (!scroll_->styleSheet().isEmpty()) return;
  scroll_->setStyleSheet(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
      "QScrollBar:vertical { background: transparent; width: 10px; margin: 6px 2px 6px 0; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,0.22); border-radius: 3px;"
      " min-height: 28px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}

void NotchIsland::setRenderOffscreen(bool offscreen) {
  renderOffscreen_ = offscreen;
  panel_->setProperty("previewSurface", offscreen && hosted_);
}

double NotchIsland::topInset() const {
  return DrawerPaint::topInset(notchAnchor ? notchAnchor() : std::nullopt);
}

double NotchIsland::contentOpacity() const { return blurEffect_->opacity(); }

double NotchIsland::blurRadius() const { return blurEffect_->blurRadius(); }

int NotchIsland::contentCopies() const { return blurEffect_->copiesMade(); }

PresentedSurface* NotchIsland::hostedCard() const { return hosted_.data(); }

void NotchIsland::clearHostedCard() {
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  hosted_.clear();
  blurEffect_->invalidate();
  panel_->setProperty("previewSurface", false);
}

void NotchIsland::presentCard(PresentedSurface& surface, bool wantsKeyboard, KeyRoute onKey,
                              std::function<void()> onDismiss) {
  auto* card = dynamic_cast<IslandCard*>(&surface);
  if (!card) return;  // only widgets can be hosted
  // A new card is the person's only once the keyboard is asked for it (takeKeyboard, in the
  // same turn for a card that follows their own keys, or a click): a card Lumo puts over the
  // one they hold inherits neither their keyboard nor the keys already on their way.
  if (card != hosted_) {
    handBackPending_ = summoned_ && hosted_;
    summoned_ = false;
    clearHostedCard();
    settleAfterTurn(card);
  }
  if (onHostingChanged) onHostingChanged(true);
  onHostedDismiss_ = std::move(onDismiss);
  panel_->onKey = std::move(onKey);
  panel_->keyable = wantsKeyboard;
  hosted_ = card;
  panel_->setProperty("previewSurface", renderOffscreen_);
  styleScroll();
  if (scroll_->widget() != card) scroll_->setWidget(card);
  card->show();
  scroll_->show();
  live_->hide();
  blurEffect_->invalidate();
  setContentOpacity(0);
  recomputeGeometry();
  // A replaced card never opens scrolled.
  scroll_->verticalScrollBar()->setValue(0);
  if (renderOffscreen_) {
    setState(NotchState::expanded);
    return;
  }
  ordered_ = true;
  installMonitors();
  setState(NotchState::expanded);
  // A card shown without being asked for never takes the keyboard, on any desktop: the
  // person may be typing elsewhere, and their keys would drive the card. It takes it when
  // summoned (takeKeyboard) or clicked (eventFilter).
  if (wantsKeyboard && summoned_) panel_->makeKey();
}

void NotchIsland::dismissCard() {
  clearHostedCard();
  onHostedDismiss_ = nullptr;
  panel_->onKey = nullptr;
  panel_->keyable = false;
  summoned_ = false;
  setState(NotchState::collapsed);
  if (onCardDismissed) onCardDismissed();
}

bool NotchIsland::holdsKeyboardOnLayer() const { return layer_ && layer_->hasKeyboard(); }

void NotchIsland::releaseLayerKeyboard() {
  if (!holdsKeyboardOnLayer()) return;
  panel_->keyable = false;
  layer_->releaseKeyboard();
}

void NotchIsland::settleAfterTurn(IslandCard* card) {
  // After the caller's turn: a card that follows the person's own key (a row's rebuild, the
  // next page) is claimed before it returns, and the keyboard never leaves the drawer.
  QTimer::singleShot(0, this, [this, card = QPointer<IslandCard>(card)] {
    if (!card || card != hosted_) return;
    const bool handBack = std::exchange(handBackPending_, false);
    card->announce(!summoned_);
    if (summoned_ || !handBack) return;
    log("island", "a card came over the one the person held: the keyboard goes back");
    panel_->giveKeyboardBackInPlace();
  });
}

bool NotchIsland::holdsPushedCard() const {
  return hosted_ && !summoned_ && !renderOffscreen_ && state_ == NotchState::expanded &&
         !qobject_cast<TextCard*>(hosted_.data());
}

void NotchIsland::takeKeyboard() {
  if (!hosted_ || renderOffscreen_) return;
  handBackPending_ = false;
  summoned_ = true;
  panel_->keyable = true;
  panel_->makeKey();
}

PresentedSurface* NotchIsland::makeTextCard(const StyledText& text) { return new TextCard(text); }

void NotchIsland::discard(PresentedSurface& surface) {
  auto* card = dynamic_cast<IslandCard*>(&surface);
  if (card && card != hosted_ && card->parentWidget() == nullptr) card->deleteLater();
}

void NotchIsland::recomputeGeometry() {
  refit_.reset();  // a fresh geometry pass wins over a glide under way
  fusedAnchor_ = notchAnchor ? notchAnchor() : std::nullopt;
  const auto button = statusButtonFrame ? statusButtonFrame() : std::nullopt;
  QScreen* screen = ScreenSpace::screenFor(fusedAnchor_ ? fusedAnchor_ : button);
  if (!screen) return;
  const IslandScreenMetrics m = ScreenSpace::metrics(screen);
  Size content{0, 0};
  buildLiveContent();
  live_->setNotchInset(DrawerPaint::topInset(fusedAnchor_));
  if (!hosted_) {
    const QSize hint = live_->sizeHint();
    content = {double(hint.width()), double(hint.height())};
  } else {
    cardSize_ = neededSize(*hosted_);
    content = {double(cardSize_.width()), double(cardSize_.height())};
  }
  expanded_ = DrawerPaint::expandedFrame(fusedAnchor_, button, m.frame, m.visible, content,
                                         hosted_ != nullptr);
  // A card taller than the room scrolls; the bar takes its own width beside the card.
  if (hosted_ && expanded_.height + 0.5 < topInset() + content.height) {
    content.width += scroll_->verticalScrollBar()->sizeHint().width();
    expanded_ = DrawerPaint::expandedFrame(fusedAnchor_, button, m.frame, m.visible, content, true);
  }
}

QSize NotchIsland::neededSize(QWidget& card) {
  card.ensurePolished();
  if (QLayout* layout = card.layout()) layout->activate();
  // A fixed width is the card's; otherwise the widest of what it asks for.
  int w = card.minimumWidth() == card.maximumWidth()
              ? card.minimumWidth()
              : std::max({card.sizeHint().width(), card.minimumSizeHint().width(),
                          card.minimumWidth(), 320});
  int h = card.minimumHeight() == card.maximumHeight() ? card.minimumHeight() : 0;
  if (h == 0) {
    h = std::max(card.sizeHint().height(), card.minimumSizeHint().height());
    if (card.hasHeightForWidth()) h = std::max(h, card.heightForWidth(w));
    h = std::max(h, card.minimumHeight());
  }
  return {w, h};
}

void NotchIsland::setContentOpacity(double opacity) {
  blurEffect_->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

void NotchIsland::paint() {
  const bool reduce = reduced();
  const DrawerPaint p =
      DrawerPaint::at(progress_.value(), expanded_, fusedAnchor_.has_value(), reduce);
  const QRect frame = ScreenSpace::toQt(p.frame);
  panel_->setGeometry(frame);
  const QRect local(0, 0, frame.width(), frame.height());
  shape_->setGeometry(local);
  shape_->setRadii(p.topRadius, p.bottomRadius);
  shape_->setShadowOpacity(p.shadowOpacity);
  fade_->setGeometry(local);
  placeContent(frame.size());
  setContentOpacity(p.contentOpacity);
  blurEffect_->setBlurRadius(p.blurRadius > 0 ? p.blurRadius : 0);
  if (!compositor_) {
    // Without a compositor the corners are cut by a mask and a fade is a show or hide.
    panel_->setMask(QRegion(
        NotchShapeView::path(local, p.topRadius, p.bottomRadius).toFillPolygon().toPolygon()));
  } else {
    panel_->setWindowOpacity(p.panelOpacity);
  }
  if (renderOffscreen_ || !ordered_) return;
  if (compositor_ || p.panelOpacity > 0) {
    panel_->orderFront();
  } else {
    panel_->hide();
  }
}

void NotchIsland::placeContent(QSize frame) {
  // The content keeps its open size whatever the frame's: the moving frame cuts it, centred
  // and hanging from the top. Laid out at each frame's size, cards reflowed, the scroll bar
  // came and went, and the copies a moving frame is drawn from no longer fitted.
  const QRect open = ScreenSpace::toQt(expanded_);
  const QSize size = open.isEmpty() ? frame : open.size();
  const int inset = static_cast<int>(std::lround(topInset()));
  blurHost_->setGeometry((frame.width() - size.width()) / 2, 0, size.width(), size.height());
  const QRect content(0, inset, size.width(), std::max(0, size.height() - inset));
  scroll_->setGeometry(content);
  live_->setGeometry(0, 0, size.width(), size.height());
  live_->setNotchInset(inset);
  if (!hosted_ || cardSize_.isEmpty()) return;
  // The card's room worked out here, not read from the viewport: a hidden drawer lays its
  // viewport out late, and a card sized from it was copied 100 px wide.
  const bool scrolls = cardSize_.height() > content.height();
  const int room =
      content.width() - (scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0);
  // The bar too: left to the scroll area, it shows or hides only once events run (a queued
  // call), after the frame it was wrong in was drawn and copied.
  scroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // The card at the size it needs: as wide as the room unless its width is fixed.
  const bool fixedWidth = hosted_->minimumWidth() == hosted_->maximumWidth();
  const int w = fixedWidth ? cardSize_.width() : room;
  const int h = hosted_->hasHeightForWidth() && !fixedWidth
                    ? std::max(cardSize_.height(), hosted_->heightForWidth(w))
                    : cardSize_.height();
  if (hosted_->size() != QSize(w, h)) hosted_->resize(w, h);
}

void NotchIsland::setState(NotchState state) {
  state_ = state;
  if (state == NotchState::expanded) buildLiveContent();
  // Closing hands the keyboard back at once: keys typed while the drawer folds away belong
  // to the window the person was in.
  if (state == NotchState::collapsed && !renderOffscreen_) panel_->giveKeyboardBack();
  const double target = progressTarget(state);
  if (renderOffscreen_) {
    progress_.reset(target);
    paint();
    setContentOpacity(target);
    return;
  }
  if (reduced()) {
    progress_.reset(target);
    paint();
    setContentOpacity(target);
    if (state == NotchState::collapsed) retire();
    return;
  }
  progress_.retarget(target);
  blurEffect_->setMoving(true);
  ticker_->start();
}

void NotchIsland::onFrame(double dt) {
  if (refit_) advanceRefit(dt);
  progress_.step(dt);
  paint();
  // The frame's spare time goes to the copies the frames to come are drawn from.
  if (blurEffect_->isMoving()) blurEffect_->advanceCopies(copyBudgetMs);
  if (!progress_.isSettled() || refit_) return;
  progress_.reset(progress_.target());
  paint();
  setContentOpacity(state_ == NotchState::expanded ? 1 : 0);
  blurEffect_->setMoving(false);
  ticker_->stop();
  if (state_ == NotchState::collapsed) retire();
}

bool NotchIsland::isPresented() const {
  return hosted_ && state_ == NotchState::expanded && progress_.isSettled() && !refit_ &&
         !ticker_->isRunning();
}

void NotchIsland::retire() {
  blurEffect_->setBlurRadius(0);
  blurEffect_->setMoving(false);
  blurEffect_->releaseBuffers();
  live_->show();
  if (!hosted_) scroll_->hide();
  removeMonitors();
  ordered_ = false;
  panel_->hide();
  if (onHostingChanged) onHostingChanged(false);
}

void NotchIsland::withdraw() {
  if (refit_) expanded_ = refit_->to;
  refit_.reset();
  removeMonitors();
  ticker_->stop();
  blurEffect_->setMoving(false);
  blurEffect_->releaseBuffers();  // the card may change while off the screen
  ordered_ = false;
  panel_->hide();
}

void NotchIsland::orderFrontHosted() {
  if (!hosted_ || renderOffscreen_) return;
  ordered_ = true;
  recomputeGeometry();
  installMonitors();
  if (progress_.isSettled()) {
    paint();
  } else {
    blurEffect_->setMoving(true);
    ticker_->start();
  }
}

void NotchIsland::refitHostedCard() {
  if (!hosted_) return;
  blurEffect_->invalidate();  // the card changed: a moving frame copies it afresh
  const Rect from = refit_ ? refit_->to : expanded_;
  recomputeGeometry();
  if (state_ != NotchState::expanded) return;
  if (renderOffscreen_ || reduced() || !ordered_ || from == expanded_ || from.isEmpty()) {
    paint();
    return;
  }
  refit_ = Refit{from, expanded_, 0};
  expanded_ = from;
  ticker_->start();
}

void NotchIsland::advanceRefit(double dt) {
  if (std::isfinite(dt) && dt > 0) refit_->elapsed += dt;
  const double u = std::min(1.0, refit_->elapsed / refitSeconds);
  // Ease in and out: the cubic Bezier (0.42, 0), (0.58, 1).
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  const double e = curve.valueForProgress(u);
  const Rect& a = refit_->from;
  const Rect& b = refit_->to;
  expanded_ = {a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e, a.width + (b.width - a.width) * e,
               a.height + (b.height - a.height) * e};
  if (u >= 1) {
    expanded_ = b;
    refit_.reset();
  }
}

void NotchIsland::installMonitors() {
  if (monitors_) return;
  // Presses in other applications; ours arrive through the event filter as well.
  outside_ = OutsideClicks::listen();
  connect(outside_.get(), &OutsideClicks::pressed, this, [this](QPoint global, unsigned long time) {
    if (!monitors_ || state_ != NotchState::expanded || panel_->geometry().contains(global)) return;
    // The keyboard given back at this press loses to the window the press went to.
    panel_->noteInput(time);
    dismissAfterPress();
  });
  qApp->installEventFilter(this);
  monitors_ = true;
}

void NotchIsland::removeMonitors() {
  if (!monitors_) return;
  qApp->removeEventFilter(this);
  disconnect(outside_.get(), nullptr, this, nullptr);
  outside_.reset();
  monitors_ = false;
}

void NotchIsland::dismissAfterPress() {
  // After the press is handled, and only what was up at the press: the press of a click
  // whose release opens a card (a menu item chosen) is often read after that card is up,
  // and must not close it.
  QTimer::singleShot(0, this, [this, card = hosted_] {
    if (hosted_ == card && state_ == NotchState::expanded) dismissFromOutside();
  });
}

void NotchIsland::dismissFromOutside() {
  if (auto dismiss = onHostedDismiss_) {
    dismiss();
  } else {
    setState(NotchState::collapsed);
  }
}

bool NotchIsland::eventFilter(QObject* watched, QEvent* event) {
  // Events reach a window before its widgets; looking at windows only sees each once.
  if (!watched->isWindowType() || state_ != NotchState::expanded) return false;
  auto* window = static_cast<QWindow*>(watched);
  if (event->type() == QEvent::MouseButtonPress) {
    const auto button = static_cast<QMouseEvent*>(event)->button();
    panel_->noteInput(static_cast<QMouseEvent*>(event)->timestamp());
    if ((button == Qt::LeftButton || button == Qt::RightButton) &&
        window != panel_->windowHandle()) {
      dismissAfterPress();
    }
    // A click on a card asks for the keys, as a summon does, whoever put the card up (a
    // text notice has nothing to take them); after the click is handled, so a button that
    // closes the card takes nothing, and a field it opens for editing gets the keys.
    if (button == Qt::LeftButton && window == panel_->windowHandle() && hosted_ && !summoned_ &&
        !qobject_cast<TextCard*>(hosted_.data())) {
      QTimer::singleShot(0, this, [this, card = hosted_] {
        if (card && card == hosted_ && state_ == NotchState::expanded) takeKeyboard();
      });
    }
    return false;  // clicks pass on
  }
  // A key that reaches a card the person did not bring up (queued while one card replaced
  // the one they held, or heard on the layer before it lets go) acts on nothing there.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      window == panel_->windowHandle() && hosted_ && !summoned_) {
    if (event->type() == QEvent::KeyPress) ++keysRefused_;
    return true;
  }
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    panel_->noteInput(static_cast<QKeyEvent*>(event)->timestamp());
    dismissFromOutside();
    return true;  // the Esc that closes the drawer goes no further
  }
  return false;
}

bool NotchIsland::dumpDrawer(const QString& path) {
  if (!PngFiles::isSafeName(QFileInfo(path).fileName())) return false;
  progress_.reset(progressTarget(state_));
  recomputeGeometry();
  paint();
  const double opacity = state_ == NotchState::expanded ? 1 : 0;
  setContentOpacity(opacity);
  blurEffect_->setBlurRadius(0);
  blurEffect_->setMoving(false);
  scroll_->verticalScrollBar()->setValue(0);
  // A card whose state shows below the fold (a row's tick) names what must be in view.
  if (QWidget* card = scroll_->widget()) {
    if (auto* key = qobject_cast<QWidget*>(card->property("keyContent").value<QObject*>()))
      scroll_->ensureWidgetVisible(key, 0, 24);
  }
  const QSize b = panel_->size();
  if (b.width() <= 2 || b.height() <= 2) return false;
  const QImage drawer = PngFiles::settledGrab(*panel_);
  if (drawer.isNull()) return false;
  QImage image =
      PngFiles::backdrop(QSize(b.width() + 120, b.height() + 60), drawer.devicePixelRatio());
  QPainter p(&image);
  if (const auto anchor = notchAnchor ? notchAnchor() : std::nullopt) {
    const QRect panelFrame = panel_->geometry();
    const QRect n = ScreenSpace::toQt(*anchor);
    p.fillRect(QRect(n.left() - panelFrame.left() + 60, 60 - n.height(), n.width(), n.height()),
               Qt::black);
  }
  QPainterPath clip =
      NotchShapeView::path(QRectF(60, 60, b.width(), b.height()), fusedAnchor_ ? 0 : 13, 13);
  p.setClipPath(clip);
  p.drawImage(60, 60, drawer);
  p.end();
  return PngFiles::write(image, path);
}

}  // namespace lumo
