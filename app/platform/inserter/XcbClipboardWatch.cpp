/*
 * Looks at clipboard requests on Qt's own xcb connection before Qt answers them, and decides which
 * other clients get an answer. A request passes three holds in order: one on the client a key went
 * into, one on the request's timestamp, and one on text offered to the desktop. The first that
 * claims it answers it and keeps it from Qt. The client and desktop holds need the key noted
 * beforehand through `keyedInto` or `keyedThroughBridge`; without that note, asking for the hold
 * does nothing. Their state lies behind two separate mutexes, and focus and serving callbacks run
 * outside the lock.
 */
#include "app/platform/inserter/XcbClipboardWatch.hpp"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/platform/inserter/XcbSelectionNotify.hpp"
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

// Creates the atom when the server lacks it, and blocks for the reply. XCB_ATOM_NONE means the
// request failed.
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
  notifySelection(connection, request, XCB_NONE);
}

}  // namespace

// The server gives each client its own range of ids, and resource_id_mask covers the bits a client
// picks itself. The complement therefore names the client: with a mask of 0x001fffff, windows
// 0x02400007 and 0x02400010 both give 0x02400000.
XcbClipboardWatch::XcbClipboardWatch(void* connection, std::uint32_t clipboard,
                                     std::uint32_t targets)
    : connection_(connection),
      clipboard_(clipboard),
      targets_(targets),
      clientMask_(~xcb_get_setup(static_cast<xcb_connection_t*>(connection))->resource_id_mask) {
  auto* c = static_cast<xcb_connection_t*>(connection);
  textTargets_.push_back(XCB_ATOM_STRING);
  for (const char* name :
       {"UTF8_STRING", "TEXT", "COMPOUND_TEXT", "text/plain", "text/plain;charset=utf-8"})
    if (const xcb_atom_t atom = intern(c, name); atom != XCB_ATOM_NONE)
      textTargets_.push_back(atom);
}

XcbClipboardWatch::~XcbClipboardWatch() = default;

// One watch per application object. A new application gets a new watch, which destroys the earlier
// one, so a pointer must not be kept across that change. A failure is not remembered: the next
// call tries again.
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

std::optional<std::vector<std::string>> XcbClipboardWatch::offeredTargets(
    const QMimeData& data) const {
  // The data is packed 32-bit atoms: 12 bytes are three targets, while 10 bytes or none give
  // nullopt.
  const QByteArray atoms = data.data(QStringLiteral("TARGETS"));
  if (atoms.isEmpty() || atoms.size() % 4 != 0) return std::nullopt;
  auto* connection = static_cast<xcb_connection_t*>(connection_);
  std::vector<xcb_get_atom_name_cookie_t> cookies;
  for (qsizetype at = 0; at < atoms.size(); at += 4) {
    xcb_atom_t atom = 0;
    std::memcpy(&atom, atoms.constData() + at, 4);
    // All requests go out before the first reply is read, so the names cost about one round trip
    // together instead of one each.
    cookies.push_back(xcb_get_atom_name(connection, atom));
  }
  std::vector<std::string> names;
  for (const auto cookie : cookies) {
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection, cookie, nullptr);
    // An atom without a name is left out, so the list can be shorter than the offer, or empty,
    // which differs from nullopt.
    if (!reply) continue;
    names.emplace_back(xcb_get_atom_name_name(reply),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
  }
  return names;
}

void XcbClipboardWatch::holdBack(std::uint32_t time) {
  // Only ever later: an older key's requests are older still. The server's clock wraps.
  const std::uint32_t held = heldUpTo_;
  // The signed difference orders times across the wrap: from 0xfffffff0 to 0x00000010 it is 32, so
  // the second counts as later.
  if (!holding_ || static_cast<std::int32_t>(time - held) > 0) heldUpTo_ = time;
  holding_ = true;
}

// The held time itself is included: with 5000 held, requests stamped 4990 and 5000 are held back
// and 5001 is not.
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
  // Client 0 stands for none. A key noted since for another client also ends it here, as only the
  // latest key is tracked.
  if (client == 0 || client != keyedClient_) return;
  keyedClient_ = 0;
  // The client has already asked since the key, so there is no late request left to wait for.
  if (keyedClientAsked_) return;
  heldClient_ = client;
  heldClientUntil_ = std::chrono::steady_clock::now() + kClientHold;
  heldClientTime_.reset();
}

// The first request caught fixes the timestamp, and others with the same one count as the same
// paste. After 7000 is refused, another 7000 is refused too, but 7450 ends the hold and passes.
// Expiry is noticed only here, at the client's next request.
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

void XcbClipboardWatch::keyedThroughBridge(bool keyed, std::function<bool()> mayServeText) {
  const std::lock_guard lock(bridgeMutex_);
  bridgeKeyed_ = keyed;
  bridgeRead_ = false;
  bridgeMayServe_ = keyed ? std::move(mayServeText) : nullptr;
}

// Uses up the key's note, so a second call for the same key changes nothing. A read since the key
// makes the hold needless, unless `refused` says that the read did not count.
void XcbClipboardWatch::holdTextFromBridge(std::function<bool()> stillFocused, bool refused) {
  {
    const std::lock_guard lock(bridgeMutex_);
    bridgeMayServe_ = nullptr;
    if (!std::exchange(bridgeKeyed_, false) || (bridgeRead_ && !refused)) return;
    textHeld_ = true;
    textHeldUntil_ = std::chrono::steady_clock::now() + kClientHold;
    textHeldFocus_ = std::move(stillFocused);
  }
  log("hands",
      std::string(refused ? "the desktop was refused the clipboard after Lumo's paste key"
                          : "the desktop has not read the clipboard since Lumo's paste key") +
          ": no text is offered while "
          "the key's window keeps the keyboard, " +
          std::to_string(kClientHold.count()) + " ms at most");
  // The ticks run on the main thread, as Qt's clipboard does.
  QMetaObject::invokeMethod(
      qGuiApp, [this] { tickTextHold(); }, Qt::QueuedConnection);
}

// Does not offer the contents anew; a tick still pending finds the flag down and stops.
void XcbClipboardWatch::endTextHold() {
  const std::lock_guard lock(bridgeMutex_);
  textHeld_ = false;
  textHeldFocus_ = nullptr;
}

void XcbClipboardWatch::tickTextHold() {
  std::function<bool()> focused;
  {
    const std::lock_guard lock(bridgeMutex_);
    if (!textHeld_) return;
    if (std::chrono::steady_clock::now() < textHeldUntil_) focused = textHeldFocus_;
  }
  // Past the deadline `focused` is empty, so the hold ends whatever has the focus.
  const bool keep = focused && focused();
  if (keep) {
    QTimer::singleShot(100, qGuiApp, [this] { tickTextHold(); });
    return;
  }
  {
    const std::lock_guard lock(bridgeMutex_);
    // `endTextHold` may have run while the callback was asked without the lock.
    if (!textHeld_) return;
    textHeld_ = false;
    textHeldFocus_ = nullptr;
  }
  log("hands", "the clipboard offers its text again");
  // The desktop reads the formats again only when the clipboard's owner changes: the same
  // contents are taken anew.
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  // Contents another program has put on the clipboard since are left alone.
  if (!data || !clipboard->ownsClipboard()) return;
  // A full copy is needed because the clipboard owns `data` and drops it once new contents are
  // set.
  auto* again = new QMimeData;
  for (const QString& format : data->formats()) again->setData(format, data->data(format));
  clipboard->setMimeData(again, QClipboard::Clipboard);
}

bool XcbClipboardWatch::heldFromBridge(const xcb_selection_request_event_t& request) {
  auto* connection = static_cast<xcb_connection_t*>(connection_);
  std::function<bool()> mayServe;
  {
    const std::lock_guard lock(bridgeMutex_);
    if (!textHeld_) {
      // A request for the contents after the key: the key's window pasting.
      if (bridgeKeyed_ && request.target != targets_) bridgeRead_ = true;
      const bool text =
          std::find(textTargets_.begin(), textTargets_.end(), request.target) != textTargets_.end();
      if (!bridgeKeyed_ || !text || !bridgeMayServe_) return false;
      mayServe = bridgeMayServe_;
    }
  }
  if (mayServe) {
    // The offer hears who asks, as when Qt asks it; a text it serves, Qt answers with.
    requestor_ = request.requestor;
    if (mayServe()) return false;
    // Older requestors may name no property; the target's atom then serves as its name, by
    // convention.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    constexpr char kNoText[] = "\xff";
    // Sends one byte that never occurs in valid UTF-8, without the array's terminator. The request
    // counts as answered, not refused.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                        request.target, 8, 1, kNoText);
    notifySelection(connection, request, property);
    return true;
  }
  if (request.target != targets_) {
    refuse(connection, request);
    log("hands", "a request for the clipboard's contents was refused while its text is held back");
    return true;
  }
  // Formats without any text: a paste finds none and changes nothing.
  const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
  // The list names TARGETS alone. It must be written before the notice, which tells the requestor
  // to read it.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                      32, 1, &targets_);
  notifySelection(connection, request, property);
  return true;
}

bool XcbClipboardWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client, so it is masked off.
  if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
  const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
  // Comes first because it also notes that the keyed client has asked, even when a later hold
  // refuses the request. Requests from the owner window itself skip all the holds.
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
  // Comes last, so a request refused above does not count as the desktop's read.
  if (request->selection == clipboard_ && request->requestor != request->owner &&
      heldFromBridge(*request))
    return true;
  // Another client's ask; Qt answers it whatever we note here.
  if (request->selection == clipboard_) requestor_ = request->requestor;
  if (request->selection == clipboard_ && request->target == targets_ &&
      request->requestor != request->owner)
    formatsAsked_ = true;
  return false;
}

}  // namespace lumo
