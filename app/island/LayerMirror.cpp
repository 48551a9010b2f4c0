#include "app/island/LayerMirror.hpp"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QWidget>

#include "app/platform/session/DesktopSession.hpp"
#include "app/platform/wayland/LayerPanel.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

namespace {

// Often enough for the drawer's motion to read as motion; an unchanged frame is not sent.
constexpr int kFrameMs = 33;

}  // namespace

LayerMirror* LayerMirror::attachIfLayered(QWidget* panel) {
  if (!panel || QGuiApplication::platformName() != "wayland") return nullptr;
  const DesktopSession session = DesktopSession::detect();
  if (!session.isWayland() || session.desktop == DesktopSession::Desktop::gnome) return nullptr;
  auto layer = std::make_unique<LayerPanel>();
  if (!layer->isAvailable()) {
    log("island", "no layer shell here (" + layer->error() + "); the island is a plain window");
    return nullptr;
  }
  return new LayerMirror(panel, std::move(layer));
}

LayerMirror::LayerMirror(QWidget* panel, std::unique_ptr<LayerPanel> layer)
    : QObject(panel), panel_(panel), layer_(std::move(layer)) {
  // Shown and laid out for Qt, never mapped as a window of its own.
  panel->setAttribute(Qt::WA_DontShowOnScreen);
  panel->installEventFilter(this);
  layer_->onPress = [this](int x, int y) { press(QPoint(x, y)); };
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
  QImage image(panel_->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  panel_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  if (image == shown_ && layer_->isShown()) return;
  if (layer_->show(image.width(), image.height(), image.constBits(), int(image.bytesPerLine()))) {
    shown_ = std::move(image);
  }
}

// A press on the layer panel reaches the widget under it as a click.
void LayerMirror::press(QPoint at) {
  if (!panel_) return;
  QWidget* target = panel_->childAt(at);
  if (!target) target = panel_;
  const QPointF local = target->mapFrom(panel_, at);
  const QPointF global = panel_->mapToGlobal(at);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &click);
  }
}

}  // namespace lumo
