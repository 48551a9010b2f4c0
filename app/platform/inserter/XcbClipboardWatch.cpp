#include "app/platform/inserter/XcbClipboardWatch.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kit/base/Log.hpp"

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

// Tells the requestor there is nothing, as an owner refusing a conversion does.
void refuse(xcb_connection_t* connection, const xcb_selection_request_event_t& request) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = XCB_NONE;
  char event[32] = {};
  static_assert(sizeof notify <= sizeof event);
  std::memcpy(event, &notify, sizeof notify);
  xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
  xcb_flush(connection);
}

}  // namespace

XcbClipboardWatch::XcbClipboardWatch(void* connection, std::uint32_t clipboard,
                                     std::uint32_t targets)
    : connection_(connection),
      clipboard_(clipboard),
      targets_(targets),
      clientMask_(~xcb_get_setup(static_cast<xcb_connection_t*>(connection))->resource_id_mask) {}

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
  watch.reset(new XcbClipboardWatch(connection, clipboard, targets));
  installedOn = qGuiApp;
  qGuiApp->installNativeEventFilter(watch.get());
  return watch.get();
}

void XcbClipboardWatch::holdBack(std::uint32_t time) {
  // Only ever later: an older key's requests are older still. The server's clock wraps.
  const std::uint32_t held = heldUpTo_;
  if (!holding_ || static_cast<std::int32_t>(time - held) > 0) heldUpTo_ = time;
  holding_ = true;
}

bool XcbClipboardWatch::heldBack(std::uint32_t time) const {
  // A request stamped CurrentTime (0) cannot be placed; it is answered as before.
  return holding_ && time != XCB_CURRENT_TIME &&
         static_cast<std::int32_t>(time - heldUpTo_.load()) <= 0;
}

void XcbClipboardWatch::keyedInto(std::uint32_t window) {
  const std::lock_guard lock(clientMutex_);
  keyedClient_ = window & clientMask_;
  keyedClientAsked_ = false;
}

void XcbClipboardWatch::holdBackClientOf(std::uint32_t window) {
  const std::lock_guard lock(clientMutex_);
  const std::uint32_t client = window & clientMask_;
  if (client == 0 || client != keyedClient_) return;
  keyedClient_ = 0;
  if (keyedClientAsked_) return;
  heldClient_ = client;
  heldClientUntil_ = std::chrono::steady_clock::now() + kClientHold;
  heldClientTime_.reset();
}

bool XcbClipboardWatch::heldForClient(std::uint32_t requestor, std::uint32_t time) {
  const std::lock_guard lock(clientMutex_);
  const std::uint32_t client = requestor & clientMask_;
  if (client == keyedClient_) keyedClientAsked_ = true;
  if (heldClient_ == 0 || client != heldClient_) return false;
  if (std::chrono::steady_clock::now() > heldClientUntil_ ||
      (heldClientTime_ && *heldClientTime_ != time)) {
    heldClient_ = 0;
    return false;
  }
  heldClientTime_ = time;
  return true;
}

bool XcbClipboardWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
  const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
  if (request->selection == clipboard_ && request->requestor != request->owner &&
      heldForClient(request->requestor, request->time)) {
    refuse(static_cast<xcb_connection_t*>(connection_), *request);
    log("hands", "a late request from the client a paste key of Lumo's went into was refused");
    return true;
  }
  if (request->selection == clipboard_ && request->requestor != request->owner &&
      heldBack(request->time)) {
    refuse(static_cast<xcb_connection_t*>(connection_), *request);
    log("hands", "a late request from a paste Lumo keyed was refused");
    return true;
  }
  // Another client's ask; Qt answers it whatever we note here.
  if (request->selection == clipboard_) requestor_ = request->requestor;
  if (request->selection == clipboard_ && request->target == targets_ &&
      request->requestor != request->owner)
    formatsAsked_ = true;
  return false;
}

}  // namespace lumo
