#include "app/platform/inserter/XcbClipboardWatch.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string_view>

namespace lumo {
namespace {

xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
  const auto cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

XcbClipboardWatch::XcbClipboardWatch(std::uint32_t clipboard, std::uint32_t targets)
    : clipboard_(clipboard), targets_(targets) {}

XcbClipboardWatch::~XcbClipboardWatch() = default;

XcbClipboardWatch* XcbClipboardWatch::forApplication() {
  static std::unique_ptr<XcbClipboardWatch> watch;
  static const QCoreApplication* installedOn = nullptr;
  if (!qGuiApp) return nullptr;
  if (watch && installedOn == qGuiApp) return watch.get();
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return nullptr;
  const xcb_atom_t clipboard = intern(connection, "CLIPBOARD");
  const xcb_atom_t targets = intern(connection, "TARGETS");
  if (clipboard == XCB_ATOM_NONE || targets == XCB_ATOM_NONE) return nullptr;
  watch.reset(new XcbClipboardWatch(clipboard, targets));
  installedOn = qGuiApp;
  qGuiApp->installNativeEventFilter(watch.get());
  return watch.get();
}

bool XcbClipboardWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
  const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
  // Another client's ask; Qt answers it whatever we note here.
  if (request->selection == clipboard_) requestor_ = request->requestor;
  if (request->selection == clipboard_ && request->target == targets_ &&
      request->requestor != request->owner)
    formatsAsked_ = true;
  return false;
}

}  // namespace lumo
