/*
 * Shows a small floating pill with the count of items left, and runs a callback when it is
 * pressed. `ReopenPill` owns at most one `ReopenPillView`, a parentless top-level window, and
 * replaces it on each `showPill` instead of updating it, so count and callback are fixed for a
 * view's life. The rounded outline comes from a translucent window when a compositor runs and from
 * a window mask when none does.
 */
#include "app/island/ReopenPill.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include "app/island/GlowDot.hpp"
#include "app/island/LayerMirror.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/StyledTextView.hpp"
#include "app/island/TypeScale.hpp"

namespace lumo {

ReopenPillView::ReopenPillView(int count, std::function<void()> onClick)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
      onClick_(std::move(onClick)),
      label_(new QLabel(QString::number(count) + " left", this)) {
  setObjectName("reopenPill");
  setWindowTitle("Lumo");
  setAttribute(Qt::WA_ShowWithoutActivating);
  // On layer-shell desktops it shows on a layer where Qt placed it, never as a window.
  LayerMirror::attachIfLayered(this, LayerMirror::Placement::asPlaced);
  if (compositorRunning()) setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  label_->setTextFormat(Qt::PlainText);
  label_->setFont(TypeScale::font(TypeStep::meta, QFont::DemiBold));
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText, paletteColor(PaletteColor::white82));
  label_->setPalette(pal);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 13, 0);
  row->setSpacing(7);
  row->addWidget(new GlowDot(7, paletteColor(PaletteColor::accent), 5, this), 0, Qt::AlignVCenter);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  setToolTip(("Reopen — " + QString::number(count) + " to review").toHtmlEscaped());
  setAccessibleName(QString::number(count) + " items to review. Reopen.");
  // Measured after the row is filled, since the hint comes from the layout. A hint of 80 gives 96,
  // one of 130 stays 130.
  const int width = std::max(96, sizeHint().width());
  setFixedSize(width, 30);
  // Without a compositor the corners cannot be transparent, so the window itself is cut to the
  // rounded shape.
  if (!compositorRunning()) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 15, 15);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
}

void ReopenPillView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in, so the 1-wide border falls wholly inside the window.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Opaque: with a compositor the window is clear only around the rounding, and any alpha
  // here lets the windows behind show through the pill.
  const double gray = hovering_ ? 0.15 : 0.10;
  p.setBrush(QColor::fromRgbF(gray, gray, gray));
  QColor border = paletteColor(PaletteColor::accent);
  border.setAlphaF(0.5);
  p.setPen(QPen(border, 1));
  p.drawRoundedRect(r, 15, 15);
}

void ReopenPillView::mousePressEvent(QMouseEvent*) {
  // The pill may go away inside the handler: run it after this event.
  QTimer::singleShot(0, this, [click = onClick_] {
    if (click) click();
  });
}

void ReopenPillView::enterEvent(QEnterEvent*) {
  hovering_ = true;
  update();
}

void ReopenPillView::leaveEvent(QEvent*) {
  hovering_ = false;
  update();
}

// Deleted directly, as `deleteLater` would need the event loop to run again.
ReopenPill::~ReopenPill() { delete view_; }

bool ReopenPill::showPill(int count, std::function<void()> onClick) {
  // Comes before the screen check, so a false return also means that no earlier pill is left
  // showing.
  hidePill();
  QScreen* screen = ScreenSpace::mainScreen();
  if (!screen) return false;
  view_ = new ReopenPillView(count, std::move(onClick));
  const QRect visible = screen->availableGeometry();
  // Centred in the area free of panels: 1920 wide with a 96 pill puts it 912 from the left. It is
  // placed before `show()` so that it does not appear elsewhere first.
  view_->move(visible.left() + (visible.width() - view_->width()) / 2, visible.top() + 5);
  view_->show();
  return true;
}

void ReopenPill::hidePill() {
  if (!view_) return;
  view_->hide();
  // Deferred because the callback may call this while the view's event is still being handled.
  // Clearing `view_` at once makes a second call return early.
  view_->deleteLater();
  view_ = nullptr;
}

}  // namespace lumo
