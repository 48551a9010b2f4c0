#include "app/island/LayerMirror.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include "app/platform/session/DesktopSession.hpp"
#include "app/platform/wayland/LayerPanel.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

namespace {

// Often enough for the drawer's motion to read as motion; an unchanged frame is not sent.
constexpr int kFrameMs = 33;

// The xkb symbols of the keys the cards handle, as Qt names them; letters and digits map
// by their own code.
int qtKey(std::uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return Qt::Key_A + int(keysym - 'a');
  if (keysym >= 'A' && keysym <= 'Z') return Qt::Key_A + int(keysym - 'A');
  if (keysym >= '0' && keysym <= '9') return Qt::Key_0 + int(keysym - '0');
  switch (keysym) {
    case 0xff0d:  // Return
    case 0xff8d:  // KP_Enter
      return Qt::Key_Return;
    case 0xff1b:
      return Qt::Key_Escape;
    case 0xff09:
      return Qt::Key_Tab;
    case 0xff08:
      return Qt::Key_Backspace;
    case 0xffff:
      return Qt::Key_Delete;
    case 0xff51:
      return Qt::Key_Left;
    case 0xff52:
      return Qt::Key_Up;
    case 0xff53:
      return Qt::Key_Right;
    case 0xff54:
      return Qt::Key_Down;
    case 0x20:
      return Qt::Key_Space;
    case 0xff67:
      return Qt::Key_Menu;
    case 0xffc7:
      return Qt::Key_F10;
    default:
      return Qt::Key_unknown;
  }
}

}  // namespace

LayerMirror* LayerMirror::attachIfLayered(QWidget* panel, Placement placement) {
  if (!panel || QGuiApplication::platformName() != "wayland") return nullptr;
  const DesktopSession session = DesktopSession::detect();
  // GNOME offers no layer shell: the app runs on XWayland there, where the panel is an
  // override-redirect window that takes no focus, placed below the top bar (ScreenSpace).
  if (!session.isWayland() || session.desktop == DesktopSession::Desktop::gnome) return nullptr;
  auto layer = std::make_unique<LayerPanel>();
  if (!layer->isAvailable()) {
    log("island", "no layer shell here (" + layer->error() + "); the island is a plain window");
    return nullptr;
  }
  return new LayerMirror(panel, std::move(layer), placement);
}

LayerMirror::LayerMirror(QWidget* panel, std::unique_ptr<LayerPanel> layer, Placement placement)
    : QObject(panel), panel_(panel), layer_(std::move(layer)), placement_(placement) {
  // Shown and laid out for Qt, never mapped as a window of its own.
  panel->setAttribute(Qt::WA_DontShowOnScreen);
  panel->installEventFilter(this);
  layer_->onPress = [this](int x, int y) { press(QPoint(x, y)); };
  layer_->onKey = [this](const LayerPanel::Key& key) {
    Qt::KeyboardModifiers modifiers;
    if (key.shift) modifiers |= Qt::ShiftModifier;
    if (key.control) modifiers |= Qt::ControlModifier;
    if (key.alt) modifiers |= Qt::AltModifier;
    if (key.super) modifiers |= Qt::MetaModifier;
    typed(key.keysym, QString::fromStdString(key.text), modifiers);
  };
  layer_->onKeyboardLost = [this] {
    log("island", "another window took the keyboard; the card asks again only when clicked");
    if (onKeyboardLost) onKeyboardLost();
  };
  events_ = new QSocketNotifier(layer_->fd(), QSocketNotifier::Read, this);
  connect(events_, &QSocketNotifier::activated, this, [this] {
    if (!layer_->dispatch()) {
      events_->setEnabled(false);
      log("island", "the compositor closed the layer panel's connection");
    }
  });
  frames_.setInterval(kFrameMs);
  connect(&frames_, &QTimer::timeout, this, &LayerMirror::push);
}

LayerMirror::~LayerMirror() = default;

bool LayerMirror::isShown() const { return layer_->isShown(); }
bool LayerMirror::hasKeyboard() const { return layer_->hasKeyboard(); }
void LayerMirror::releaseKeyboard() { layer_->setKeyboard(false); }

bool LayerMirror::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_) {
    if (event->type() == QEvent::Show) {
      frames_.start();
      QTimer::singleShot(0, this, &LayerMirror::push);
    } else if (event->type() == QEvent::Hide) {
      frames_.stop();
      shown_ = QImage();
      layer_->hide();
    }
  }
  return QObject::eventFilter(watched, event);
}

void LayerMirror::push() {
  if (!panel_ || !panel_->isVisible() || panel_->size().isEmpty()) return;
  layer_->setKeyboard(wantsKeyboard && wantsKeyboard());
  QPoint at;
  if (placement_ == Placement::asPlaced) {
    at = panel_->geometry().topLeft() - panel_->screen()->geometry().topLeft();
    layer_->place(at.x(), at.y());
  }
  QImage image(panel_->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  panel_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  if (image == shown_ && at == shownAt_ && layer_->isShown()) return;
  if (layer_->show(image.width(), image.height(), image.constBits(), int(image.bytesPerLine()))) {
    shown_ = std::move(image);
    shownAt_ = at;
  }
}

// A key the layer panel heard reaches the panel's window as the desktop's keys reach a
// window: the app's filters see it first (Esc closes the card), then the focused widget.
void LayerMirror::typed(std::uint32_t keysym, const QString& text,
                        Qt::KeyboardModifiers modifiers) {
  if (!panel_) return;
  QObject* target = panel_->windowHandle();
  if (!target) target = panel_->focusWidget() ? panel_->focusWidget() : panel_.data();
  const int key = qtKey(keysym);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

// A press on the layer panel reaches the panel's window as a click, and from there the widget
// under it: the app's filters see the click (a click on a card gives it the keyboard).
void LayerMirror::press(QPoint at) {
  if (!panel_) return;
  const QPointF global = panel_->mapToGlobal(at);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    if (QWindow* window = panel_->windowHandle()) {
      QMouseEvent click(type, QPointF(at), QPointF(at), global, Qt::LeftButton, held,
                        Qt::NoModifier);
      QApplication::sendEvent(window, &click);
      continue;
    }
    QWidget* target = panel_->childAt(at);
    if (!target) target = panel_;
    QMouseEvent click(type, target->mapFrom(panel_, QPointF(at)), global, Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &click);
  }
}

}  // namespace lumo
