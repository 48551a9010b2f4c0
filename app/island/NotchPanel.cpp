#include "app/island/NotchPanel.hpp"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include "app/island/IslandCard.hpp"

namespace lumo {

namespace {
constexpr int kKeyRetryMs = 200;
constexpr int kKeyChecks = 75;  // fifteen seconds at most
constexpr int kHeldChecks = 5;  // held for a second
}  // namespace

NotchPanel::NotchPanel(const QString& objectName, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(objectName);
  setWindowTitle("Lumo");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  if (compositorRunning()) setAttribute(Qt::WA_TranslucentBackground);
  keyRetry_.setInterval(kKeyRetryMs);
  connect(&keyRetry_, &QTimer::timeout, this, [this] {
    // A menu opened from the card meanwhile keeps the keyboard: activating would close it.
    if (!keyable || !isVisible() || QApplication::activePopupWidget() ||
        ++keyChecks_ > kKeyChecks) {
      keyRetry_.stop();
      return;
    }
    const QWindow* w = windowHandle();
    if (isActiveWindow() && w && w->isExposed()) {
      if (++heldChecks_ >= kHeldChecks) keyRetry_.stop();
      return;
    }
    heldChecks_ = 0;
    askForKeyboard();
  });
}

void NotchPanel::orderFront() {
  if (!isVisible()) show();
  raise();
}

void NotchPanel::makeKey() {
  if (!keyable) return;
  if (beforeKey && !isActiveWindow()) beforeKey();
  // An override-redirect window is ignored by the window manager's focus policy; asking
  // the window itself for activation gives it the keyboard all the same.
  setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
  orderFront();
  askForKeyboard();
  setFocus(Qt::OtherFocusReason);
  // On XWayland the desktop may hand the keyboard back to the window below as the panel
  // maps, after the request above was served, and on a loaded machine the map comes late:
  // ask again until the panel, on screen, has kept the keyboard for a few checks.
  keyChecks_ = heldChecks_ = 0;
  keyRetry_.start();
}

void NotchPanel::askForKeyboard() {
  activateWindow();
  if (QWindow* w = windowHandle()) w->requestActivate();
}

void NotchPanel::keyPressEvent(QKeyEvent* event) {
  if (auto handler = onKey) {
    if (handler(keyPressFrom(*event))) {
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

bool compositorRunning() {
  if (QGuiApplication::platformName() != "xcb") return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* c = x11->connection();
  const QByteArray name = "_NET_WM_CM_S0";
  const auto cookie = xcb_intern_atom(c, 0, name.size(), name.constData());
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!atom) return false;
  const auto ownerCookie = xcb_get_selection_owner(c, atom->atom);
  free(atom);
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, ownerCookie, nullptr);
  const bool running = owner && owner->owner != XCB_NONE;
  free(owner);
  return running;
}

}  // namespace lumo
