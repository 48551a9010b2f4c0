#include "app/island/KeyForwardingPanel.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <memory>

#include "app/island/IslandCard.hpp"

namespace lumo {

namespace {

xcb_connection_t* x11Connection() {
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  const auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
      xcb_intern_atom_reply(c, cookie, nullptr), &free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  return setup ? xcb_setup_roots_iterator(setup).data->root : xcb_window_t(XCB_NONE);
}

// An EWMH request about a mapped window goes to the root window as a client message.
void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  int i = 0;
  for (uint32_t d : data) message.data.data32[i++] = d;
  xcb_send_event(c, 0, rootOf(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr uint32_t kStateAdd = 1;
constexpr uint32_t kSourceApplication = 1;

}  // namespace

KeyForwardingPanel::KeyForwardingPanel(const QString& objectName, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(objectName);
  setWindowTitle("Lumo");
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Takes the keys its children leave, but is no Tab stop of its own: nothing shows there.
  setFocusPolicy(Qt::ClickFocus);
}

void KeyForwardingPanel::orderFrontAndMakeKey() {
  if (!isVisible()) show();
  raise();
  activateWindow();
  if (QWindow* w = windowHandle()) w->requestActivate();
}

bool KeyForwardingPanel::event(QEvent* event) {
  // Accepting the override turns a would-be shortcut into a plain key press, which then
  // reaches keyPressEvent when the focused child does not take it.
  if (event->type() == QEvent::ShortcutOverride && onKey) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void KeyForwardingPanel::keyPressEvent(QKeyEvent* event) {
  if (auto handler = onKey) {
    if (handler(keyPressFrom(*event))) {
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void KeyForwardingPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The show event comes before the window is mapped, and a window manager ignores
  // requests about windows it does not manage yet: ask once the map request is out.
  QMetaObject::invokeMethod(this, &KeyForwardingPanel::joinAllDesktops, Qt::QueuedConnection);
}

void KeyForwardingPanel::joinAllDesktops() {
  xcb_connection_t* c = x11Connection();
  if (!c || !windowHandle()) return;
  const auto window = xcb_window_t(winId());
  // Qt writes _NET_WM_STATE itself when it maps the window, so the window manager is asked
  // by message, as EWMH wants for mapped windows; the desktop property is also written for
  // window managers that read it only at map time.
  const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
  const xcb_atom_t state = atom(c, "_NET_WM_STATE");
  const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1,
                      &kAllDesktops);
  sendToRoot(c, window, desktop, {kAllDesktops, kSourceApplication});
  sendToRoot(c, window, state, {kStateAdd, sticky, 0, kSourceApplication});
  xcb_flush(c);
}

bool KeyForwardingPanel::onAllDesktops() const {
  xcb_connection_t* c = x11Connection();
  if (!c || !isVisible()) return false;
  const auto window = xcb_window_t(winId());
  auto read = [&](const char* name, xcb_atom_t type) {
    const auto cookie = xcb_get_property(c, 0, window, atom(c, name), type, 0, 32);
    return std::unique_ptr<xcb_get_property_reply_t, decltype(&free)>(
        xcb_get_property_reply(c, cookie, nullptr), &free);
  };
  // Window managers say it either way: the all-desktops number, or the sticky state.
  if (auto desktop = read("_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
      desktop && xcb_get_property_value_length(desktop.get()) == 4 &&
      *static_cast<const uint32_t*>(xcb_get_property_value(desktop.get())) == kAllDesktops) {
    return true;
  }
  const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
  auto state = read("_NET_WM_STATE", XCB_ATOM_ATOM);
  if (!state) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
  const int count = xcb_get_property_value_length(state.get()) / int(sizeof(xcb_atom_t));
  return std::find(atoms, atoms + count, sticky) != atoms + count;
}

}  // namespace lumo
