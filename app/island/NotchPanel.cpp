#include "app/island/NotchPanel.hpp"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "app/island/IslandCard.hpp"
#include "app/platform/session/DesktopSession.hpp"
#include "app/platform/x11/X11Focus.hpp"

namespace lumo {
namespace {

xcb_connection_t* x11Connection() {
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

constexpr int kKeyRetryMs = 200;
constexpr int kKeyChecks = 75;     // fifteen seconds at most
constexpr int kHeldChecks = 5;     // held for a second
constexpr int kTakenInChecks = 2;  // a shell that never says it took the panel in

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool viewable(xcb_connection_t* c, xcb_window_t window) {
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr),
      &std::free);
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

NotchPanel::NotchPanel(const QString& objectName, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(objectName);
  setWindowTitle("Lumo");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Holds the keyboard for the card (makeKey) but is no Tab stop: a ring-less stop on the
  // panel itself would swallow one Tab and one Return of every walk through the card.
  setFocusPolicy(Qt::ClickFocus);
  if (compositorRunning()) setAttribute(Qt::WA_TranslucentBackground);
  // Lumo on GNOME's XWayland: the shell, not the X server, decides where keys go (below).
  const DesktopSession session = DesktopSession::detect();
  if (xcb_connection_t* c = x11Connection();
      c && session.isWayland() && session.desktop == DesktopSession::Desktop::gnome) {
    onShell_ = true;
    allowedActionsAtom_ = internAtom(c, "_NET_WM_ALLOWED_ACTIONS");
    qApp->installNativeEventFilter(this);
  }
  keyRetry_.setInterval(kKeyRetryMs);
  connect(&keyRetry_, &QTimer::timeout, this, [this] {
    // A menu opened from the card meanwhile keeps the keyboard: activating would close it.
    if (!keyable || !isVisible() || QApplication::activePopupWidget() ||
        ++keyChecks_ > kKeyChecks) {
      keyRetry_.stop();
      return;
    }
    const QWindow* w = windowHandle();
    if (holdsKeyboardNow() && w && w->isExposed()) {
      if (++heldChecks_ >= kHeldChecks) keyRetry_.stop();
      return;
    }
    heldChecks_ = 0;
    askForKeyboard();
  });
}

void NotchPanel::orderFront() {
  if (!isVisible()) {
    // A summon lifts the refusal of focus (makeKey); a panel shown for any other reason
    // comes back refusing it, so a card pushed after a summon takes no keys.
    if (!keyAsked_ && !windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
      setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    show();
  }
  raise();
}

void NotchPanel::makeKey() {
  if (!keyable) return;
  // A menu opened from the card (its gear) keeps the keyboard, whoever asks: activating the
  // panel under it, as a card replaced by its evidence rebuild does, would close the menu
  // the click just opened.
  if (QApplication::activePopupWidget()) return;
  handBackTo_.reset();  // the keyboard is taken again: where it goes back is read anew
  if (!isActiveWindow()) {
    if (beforeKey) beforeKey();
    // The panel takes the keyboard past the window manager, which therefore still names
    // the person's window as the active one.
    if (xcb_connection_t* c = x11Connection()) {
      const auto active = x11ActiveWindow(c);
      const WId own = internalWinId();
      if (active && (own == 0 || *active != own)) keyFrom_ = *active;
    }
  }
  // Mirrored on a compositor's layer (LayerMirror), the panel is never a window the desktop
  // could focus: the layer takes the keyboard at its next frame, and keys come through it.
  if (testAttribute(Qt::WA_DontShowOnScreen)) {
    keyAsked_ = true;
    orderFront();
    if (QWindow* w = windowHandle()) w->installEventFilter(this);
    focusUnlessAFieldHasIt();
    return;
  }
  // An override-redirect window is ignored by the window manager's focus policy; asking
  // the window itself for activation gives it the keyboard all the same. Changing the flag
  // hides a shown panel (a pushed card, or one still folding away), and the hiding gives the
  // keyboard back and forgets where it came from: kept across, or Esc would hand the
  // person's keys to nobody. What is decided from here on comes after it.
  const auto from = keyFrom_;
  setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
  keyFrom_ = from;
  // On a Wayland desktop the panel is an XWayland window, and the compositor sends keys to
  // XWayland only for a window whose surface it knows. X focus given to the panel as it maps
  // comes before XWayland has named its surface to mutter, which then sends keys to no window
  // at all (measured: the first key arrived, later ones never). With an X client in front
  // (the window the keyboard is taken from) the panel grabs the keyboard inside XWayland
  // instead: the client stays focused for the desktop, keys keep coming, and the grab hands
  // them to the panel. With a native window in front there is no X window to stay focused:
  // the panel takes the focus, in a way the shell sees (askShellForKeyboard).
  grabKeys_ = keyFrom_.has_value() && DesktopSession::detect().isWayland();
  keyAsked_ = true;
  orderFront();
  // The card's keys come first, whichever of its buttons Tab reached.
  if (QWindow* w = windowHandle()) w->installEventFilter(this);
  keyChecks_ = heldChecks_ = 0;
  askForKeyboard();
  focusUnlessAFieldHasIt();
  // On XWayland the desktop may hand the keyboard back to the window below as the panel
  // maps, after the request above was served, and on a loaded machine the map comes late:
  // ask again until the panel, on screen, has kept the keyboard for a few checks.
  keyRetry_.start();
}

void NotchPanel::focusUnlessAFieldHasIt() {
  // A control the click that takes the keyboard opened for editing (a draft's Edit) keeps
  // the focus: the keys the person types next are for it.
  QWidget* inside = focusWidget();
  if (inside && inside != this && inside->isVisible() &&
      inside->testAttribute(Qt::WA_InputMethodEnabled))
    return;
  setFocus(Qt::OtherFocusReason);
}

void NotchPanel::askForKeyboard() {
  if (grabKeys_) {
    grabKeyboardInXWayland();
    return;
  }
  if (onShell_) {
    askShellForKeyboard();
    return;
  }
  activateWindow();
  if (QWindow* w = windowHandle()) w->requestActivate();
}

void NotchPanel::askShellForKeyboard() {
  // With a native window in front the shell sends keys to XWayland only while it names an X
  // window focused, and it learns that from the focus-in it selects on the windows it has
  // taken in. Qt sets the focus the moment the panel maps; on a loaded machine the shell took
  // the panel in only later, never saw the focus arrive and went on sending the keys to the
  // native window (measured: the panel active for Qt, _NET_ACTIVE_WINDOW 0, the card's keys
  // typed into the entry). So the focus is set once the shell has taken the panel in (it
  // writes the panel's allowed actions then), and again while the shell does not name it.
  if (!takenIn_ && keyChecks_ < kTakenInChecks) return;
  if (shellNamesPanelActive()) return;
  xcb_connection_t* c = x11Connection();
  const auto own = static_cast<xcb_window_t>(internalWinId());
  if (!c || own == 0 || !viewable(c, own)) return;
  // By way of a child window outside the panel's bounds: focus set on the window that already
  // has it reports nothing, so the shell sees the panel's focus-in only if it moves there.
  const xcb_window_t child = xcb_generate_id(c);
  xcb_create_window(c, 0, child, own, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(c, child);
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, child, XCB_CURRENT_TIME);
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, own, XCB_CURRENT_TIME);
  xcb_destroy_window(c, child);
  xcb_flush(c);
}

bool NotchPanel::shellNamesPanelActive() const {
  xcb_connection_t* c = x11Connection();
  const auto active = c ? x11ActiveWindow(c) : std::nullopt;
  return active && internalWinId() != 0 && *active == static_cast<xcb_window_t>(internalWinId());
}

bool NotchPanel::holdsKeyboardNow() const {
  if (!isActiveWindow()) return false;
  return !onShell_ || grabKeys_ || shellNamesPanelActive();
}

bool NotchPanel::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
  if (change->atom != allowedActionsAtom_ || change->state != XCB_PROPERTY_NEW_VALUE ||
      internalWinId() == 0 || change->window != static_cast<xcb_window_t>(internalWinId()) ||
      !isVisible() || std::exchange(takenIn_, true)) {
    return false;
  }
  // Asked at once: keys the person types from now on reach the card.
  if (keyRetry_.isActive()) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (keyRetry_.isActive()) askForKeyboard();
        },
        Qt::QueuedConnection);
  }
  return false;
}

void NotchPanel::grabKeyboardInXWayland() {
  xcb_connection_t* c = x11Connection();
  const WId own = internalWinId();
  if (!c || own == 0) return;
  // Keys for the app's own windows (a menu opened from the card) still go to them. A panel
  // not yet viewable is refused: the retry asks again once it maps.
  std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
      xcb_grab_keyboard_reply(
          c,
          xcb_grab_keyboard(c, 1, static_cast<xcb_window_t>(own), XCB_CURRENT_TIME,
                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
          nullptr),
      &std::free);
  if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) grabbed_ = true;
}

void NotchPanel::releaseKeyboardGrab() {
  grabKeys_ = false;
  if (!std::exchange(grabbed_, false)) return;
  if (xcb_connection_t* c = x11Connection()) {
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
  }
}

void NotchPanel::keyPressEvent(QKeyEvent* event) {
  noteInput(event->timestamp());
  if (auto handler = onKey) {
    if (handler(keyPressFrom(*event))) {
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

bool NotchPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watchedMenu_ && watched == watchedMenu_ && event->type() == QEvent::Hide) {
    watched->removeEventFilter(this);
    watchedMenu_ = nullptr;
    // Once the menu is gone from Qt's list of open ones.
    QMetaObject::invokeMethod(this, &NotchPanel::handBackOnceMenusClose, Qt::QueuedConnection);
    return false;
  }
  if (event->type() != QEvent::KeyPress || watched != windowHandle() || !onKey) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  QWidget* focused = focusWidget();
  // A button the keyboard is on takes its own press keys; everything else (arrows included,
  // which a scroll area on the way up would take) goes to the card.
  const bool pressKey =
      key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (!focused || focused == this || (pressKey && key->modifiers() == Qt::NoModifier)) return false;
  if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
  return onKey(keyPressFrom(*key));
}

void NotchPanel::changeEvent(QEvent* event) {
  // Deactivation while hiding comes after the hide: only a visible panel's change counts,
  // so a panel left for another window (a click elsewhere) gives nothing back.
  if (event->type() == QEvent::ActivationChange && isVisible()) holdsKeyboard_ = isActiveWindow();
  QWidget::changeEvent(event);
}

void NotchPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  takenIn_ = false;  // unmapped, the panel is the shell's no more
  giveKeyboardBack();
}

void NotchPanel::giveKeyboardBack() {
  keyRetry_.stop();  // asking again would take back what is given
  keyAsked_ = false;
  releaseKeyboardGrab();
  const bool held = holdsKeyboard_ || isActiveWindow();
  const auto from = std::exchange(keyFrom_, std::nullopt);
  // An override-redirect window that closes leaves the keyboard to nobody: the next keys the
  // person types would go nowhere, or to the desktop.
  if (!held || !from) return;
  holdsKeyboard_ = false;
  handBackTo_ = from;
  handBackOnceMenusClose();
}

void NotchPanel::giveKeyboardBackInPlace() {
  const bool held = holdsKeyboard_ || isActiveWindow();
  const bool toNative = !keyFrom_.has_value();
  giveKeyboardBack();
  // On GNOME's XWayland with a native window in front no X focus reaches that window: the
  // shell gives it the keyboard back only as the panel holding it unmaps (Esc's way). So the
  // panel unmaps and maps again, refusing the focus; measured before: the person's Return and
  // letters went to the new card and were lost.
  if (!onShell_ || !held || !toNative || !isVisible() || testAttribute(Qt::WA_DontShowOnScreen))
    return;
  holdsKeyboard_ = false;
  setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);  // hides the shown panel
  show();
  raise();
}

void NotchPanel::handBackOnceMenusClose() {
  if (!handBackTo_ || keyAsked_) {
    handBackTo_.reset();
    return;
  }
  // A menu of ours the person opened as the panel went (the tray mark's right click) holds
  // the keyboard: Qt closes every menu of an application whose window loses the focus, so
  // the focus moved now would shut it under the pointer. So would the panel keeping it as it
  // unmaps (the server drops it to the root): the menu takes it meanwhile. It goes back once
  // the menu closes, unless the person has put it elsewhere by then.
  if (QWidget* menu = QApplication::activePopupWidget()) {
    // The first menu of a chain, which closes last: a submenu holding the keyboard would
    // drop it, and close the menu it came from, as it closes.
    while (qobject_cast<QMenu*>(menu->parentWidget()) && menu->parentWidget()->isVisible())
      menu = menu->parentWidget();
    if (watchedMenu_ != menu) {
      if (watchedMenu_) watchedMenu_->removeEventFilter(this);
      watchedMenu_ = menu;
      menu->installEventFilter(this);
      connect(menu, &QObject::destroyed, this, &NotchPanel::handBackOnceMenusClose,
              Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
      if (xcb_connection_t* c = x11Connection(); c && menu->internalWinId())
        x11PassFocusAmongOurs(c, static_cast<xcb_window_t>(menu->internalWinId()));
    }
    return;
  }
  const auto to = std::exchange(handBackTo_, std::nullopt);
  if (xcb_connection_t* c = x11Connection()) {
    x11HandFocusBack(c, static_cast<xcb_window_t>(*to),
                     static_cast<xcb_timestamp_t>(lastInputTime_));
  }
}

bool compositorRunning() {
  xcb_connection_t* c = x11Connection();
  if (!c) return false;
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
