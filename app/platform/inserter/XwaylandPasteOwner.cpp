#include "app/platform/inserter/XwaylandPasteOwner.hpp"

#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "app/platform/inserter/XcbIncrementalAnswers.hpp"
#include "app/platform/inserter/XcbSelectionNotify.hpp"
#include "app/platform/x11/X11WindowPid.hpp"
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

// The process of the request answered on this thread now; 0 outside one.
thread_local int answeringPid = 0;

xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
  const auto cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The server's clock wraps: `a` is before `b` when less than half the clock behind it.
bool before(xcb_timestamp_t a, xcb_timestamp_t b) { return static_cast<std::int32_t>(a - b) < 0; }

constexpr auto kStampWait = std::chrono::seconds(2);
// A reader of a reply in pieces that has not read the last one for this long is dropped.
constexpr auto kPieceStall = std::chrono::milliseconds(5000);

}  // namespace

struct XwaylandPasteOwner::Impl {
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection{nullptr, &xcb_disconnect};
  xcb_window_t window = XCB_NONE;
  xcb_atom_t clipboard = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, timestamp = XCB_ATOM_NONE,
             utf8 = XCB_ATOM_NONE, text = XCB_ATOM_NONE, plainUtf8 = XCB_ATOM_NONE,
             plain = XCB_ATOM_NONE, stampProperty = XCB_ATOM_NONE;
  // Replies larger than one property change may carry (the server's request limit, less its
  // header) go in pieces.
  std::optional<XcbIncrementalAnswers> pieces;

  mutable std::mutex mutex;
  std::condition_variable stamped;
  std::optional<xcb_timestamp_t> stamp;
  bool owning = false;
  xcb_timestamp_t ownedAt = 0;
  std::string reply;
  std::function<bool()> mayServeText;
  // Once the paste is over: the person's copy by the X target each format is asked by,
  // served to anyone instead of the reply.
  using Copy = std::vector<std::pair<xcb_atom_t, ClipboardFormat>>;
  std::shared_ptr<const Copy> personsCopy;
  int bridgePid = 0;

  std::atomic<bool> stopping = false;
  std::thread thread;

  bool textTarget(xcb_atom_t target) const {
    return target != XCB_ATOM_NONE &&
           (target == utf8 || target == text || target == plainUtf8 || target == plain);
  }

  void run() {
    xcb_connection_t* c = connection.get();
    const int fd = xcb_get_file_descriptor(c);
    while (!stopping) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        handle(*event);
        std::free(event);
      }
      if (xcb_connection_has_error(c)) {
        log("hands", "the connection to XWayland for the X clipboard was lost");
        const std::lock_guard lock(mutex);
        owning = false;
        return;
      }
      pieces->expire(std::chrono::steady_clock::now());
      // Bounded: a reply another thread waited for may have read our events off the socket.
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 50);
    }
  }

  void handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (pieces->onPropertyNotify(e)) return;
        if (e.window != window || e.atom != stampProperty) return;
        const std::lock_guard lock(mutex);
        stamp = e.time;
        stamped.notify_all();
        return;
      }
      case XCB_SELECTION_CLEAR: {
        const auto& e = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
        const std::lock_guard lock(mutex);
        // A clear stamped before our last take is of an earlier ownership.
        if (e.selection != clipboard || !owning || before(e.time, ownedAt)) return;
        owning = false;
        reply.clear();
        mayServeText = nullptr;
        personsCopy = nullptr;
        log("hands", "the X clipboard Lumo held for a paste was taken back");
        return;
      }
      case XCB_DESTROY_NOTIFY:
        pieces->onDestroyNotify(reinterpret_cast<const xcb_destroy_notify_event_t&>(event));
        return;
      case XCB_SELECTION_REQUEST:
        answer(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        return;
      default:
        return;
    }
  }

  void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    notifySelection(connection.get(), request, property);
  }

  // TARGETS (the offer's formats) and TIMESTAMP (when we took the clipboard), answered alike
  // for the reply and the person's copy. False for any other target.
  bool answeredAboutTheOffer(const xcb_selection_request_event_t& request, xcb_atom_t property,
                             const std::vector<xcb_atom_t>& formats, xcb_timestamp_t since) {
    xcb_connection_t* c = connection.get();
    if (request.target == targets) {
      std::vector<xcb_atom_t> atoms = {targets, timestamp};
      atoms.insert(atoms.end(), formats.begin(), formats.end());
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(atoms.size()), atoms.data());
    } else if (request.target == timestamp) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                          32, 1, &since);
    } else {
      return false;
    }
    notify(request, property);
    return true;
  }

  void answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = connection.get();
    bool owns = false;
    xcb_timestamp_t since = 0;
    std::string data;
    std::function<bool()> mayServe;
    int bridge = 0;
    std::shared_ptr<const Copy> copy;
    {
      const std::lock_guard lock(mutex);
      owns = owning;
      since = ownedAt;
      copy = personsCopy;
      if (!copy) data = reply;
      mayServe = mayServeText;
      bridge = bridgePid;
    }
    // An obsolete requestor names no property: the target is its name.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    if (!owns || request.selection != clipboard || request.owner != window ||
        (request.time != XCB_CURRENT_TIME && before(request.time, since))) {
      notify(request, XCB_NONE);
      return;
    }
    if (copy) {
      answerWithCopy(request, property, *copy, since);
      return;
    }
    const auto pid = x11WindowPid(c, request.requestor, XCB_ATOM_NONE);
    // The bridge asks for itself (to carry our clipboard into the Wayland one, where any
    // reader would ask it of us) or for an X client it does not name: never answered. A
    // requestor the server does not place is not answered either.
    if (!pid || *pid == bridge) {
      notify(request, XCB_NONE);
      log("hands", std::string("the X clipboard refused ") +
                       (pid ? "the compositor's X bridge" : "an X client of unknown process"));
      return;
    }
    if (answeredAboutTheOffer(request, property, {utf8, plainUtf8, plain, text}, since)) return;
    if (!textTarget(request.target)) {
      notify(request, XCB_NONE);
      return;
    }
    answeringPid = *pid;
    const bool serve = mayServe && mayServe();
    answeringPid = 0;
    if (!serve) {
      notify(request, XCB_NONE);
      log("hands", "an X client's request for the reply got no text");
      return;
    }
    const xcb_atom_t type = request.target == text ? utf8 : request.target;
    // Only this requestor, said yes to now, is given the pieces.
    if (pieces->needsPieces(data.size())) {
      pieces->start(request, property, type, std::move(data));
      return;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                        static_cast<std::uint32_t>(data.size()), data.data());
    notify(request, property);
  }

  // The X targets `copy` is asked by: each format's own name, and for UTF-8 text also the
  // names X clients ask for first (the compositor's bridges offer it under those).
  Copy copyTargets(const ClipboardContents& copy) {
    Copy out;
    const auto add = [&](xcb_atom_t atom, const ClipboardFormat& format) {
      if (atom == XCB_ATOM_NONE || atom == targets || atom == timestamp) return;
      for (const auto& known : out)
        if (known.first == atom) return;
      out.emplace_back(atom, format);
    };
    for (const auto& format : copy) add(intern(connection.get(), format.mimeType), format);
    for (const auto& format : copy) {
      if (format.mimeType == "text/plain;charset=utf-8") {
        add(utf8, format);
        add(text, format);
      }
    }
    return out;
  }

  void answerWithCopy(const xcb_selection_request_event_t& request, xcb_atom_t property,
                      const Copy& offered, xcb_timestamp_t since) {
    xcb_connection_t* c = connection.get();
    std::vector<xcb_atom_t> formats;
    for (const auto& known : offered) formats.push_back(known.first);
    if (answeredAboutTheOffer(request, property, formats, since)) return;
    const ClipboardFormat* format = nullptr;
    for (const auto& known : offered)
      if (known.first == request.target) format = &known.second;
    if (!format) {
      notify(request, XCB_NONE);
      return;
    }
    const xcb_atom_t type = request.target == text ? utf8 : request.target;
    if (pieces->needsPieces(format->data.size())) {
      pieces->start(request, property, type, format->data);
      return;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                        static_cast<std::uint32_t>(format->data.size()), format->data.data());
    notify(request, property);
  }
};

XwaylandPasteOwner::XwaylandPasteOwner(const std::string& display)
    : impl_(std::make_unique<Impl>()) {
  int screenNumber = 0;
  impl_->connection.reset(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
  xcb_connection_t* c = impl_->connection.get();
  if (xcb_connection_has_error(c)) {
    impl_->connection.reset();
    return;
  }
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) {
    impl_->connection.reset();
    return;
  }
  impl_->window = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, impl_->window, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screens.data->root_visual, XCB_CW_EVENT_MASK,
                    &events);
  impl_->clipboard = intern(c, "CLIPBOARD");
  impl_->targets = intern(c, "TARGETS");
  impl_->timestamp = intern(c, "TIMESTAMP");
  impl_->utf8 = intern(c, "UTF8_STRING");
  impl_->text = intern(c, "TEXT");
  impl_->plainUtf8 = intern(c, "text/plain;charset=utf-8");
  impl_->plain = intern(c, "text/plain");
  impl_->stampProperty = intern(c, "_LUMO_STAMP");
  const xcb_atom_t incr = intern(c, "INCR");
  if (impl_->clipboard == XCB_ATOM_NONE || impl_->stampProperty == XCB_ATOM_NONE ||
      incr == XCB_ATOM_NONE) {
    impl_->connection.reset();
    return;
  }
  impl_->pieces.emplace(
      c, incr, static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 64, kPieceStall);
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

XwaylandPasteOwner::~XwaylandPasteOwner() {
  impl_->stopping = true;
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool XwaylandPasteOwner::isAvailable() const {
  return impl_->connection && !xcb_connection_has_error(impl_->connection.get());
}

bool XwaylandPasteOwner::own(const std::string& text, std::function<bool()> mayServeText,
                             int bridgePid) {
  if (!isAvailable()) return false;
  xcb_connection_t* c = impl_->connection.get();
  // An owner takes the selection at a time of the server's, not "now": the requests of an
  // earlier owner's paste are told apart by it, and TIMESTAMP answers with it. A property
  // change tells it.
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->stamp.reset();
  }
  xcb_change_property(c, XCB_PROP_MODE_APPEND, impl_->window, impl_->stampProperty, XCB_ATOM_STRING,
                      8, 0, nullptr);
  xcb_flush(c);
  std::unique_lock lock(impl_->mutex);
  if (!impl_->stamped.wait_for(lock, kStampWait, [&] { return impl_->stamp.has_value(); })) {
    log("hands", "XWayland did not tell its time; the X clipboard is not taken");
    return false;
  }
  impl_->ownedAt = *impl_->stamp;
  impl_->reply = text;
  impl_->mayServeText = std::move(mayServeText);
  impl_->personsCopy = nullptr;
  impl_->bridgePid = bridgePid;
  impl_->owning = true;
  lock.unlock();
  xcb_set_selection_owner(c, impl_->window, impl_->clipboard, impl_->ownedAt);
  const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, impl_->clipboard), nullptr),
      &std::free);
  const bool ours = owner && owner->owner == impl_->window;
  if (!ours) {
    lock.lock();
    impl_->owning = false;
    impl_->reply.clear();
    impl_->mayServeText = nullptr;
    impl_->personsCopy = nullptr;
    log("hands", "XWayland did not give Lumo the X clipboard");
  }
  return ours;
}

void XwaylandPasteOwner::servePersonsCopy(const ClipboardContents& contents) {
  if (!isAvailable()) return;
  // Named before the lock: each name is a round trip to the server.
  auto copy = std::make_shared<const Impl::Copy>(impl_->copyTargets(contents));
  const std::lock_guard lock(impl_->mutex);
  // Taken since: it is the new owner's.
  if (!impl_->owning) return;
  impl_->personsCopy = std::move(copy);
  impl_->reply.clear();
  impl_->mayServeText = nullptr;
}

void XwaylandPasteOwner::dropPersonsCopy() {
  xcb_timestamp_t since = 0;
  {
    const std::lock_guard lock(impl_->mutex);
    if (!impl_->owning || !impl_->personsCopy) return;
    impl_->owning = false;
    impl_->personsCopy = nullptr;
    since = impl_->ownedAt;
  }
  // Let go, so that the compositor's bridge offers X clients the new copy (KWin's does
  // then). At the time we took it: should another owner have taken it since, the server
  // leaves theirs alone.
  xcb_set_selection_owner(impl_->connection.get(), XCB_NONE, impl_->clipboard, since);
  xcb_flush(impl_->connection.get());
  log("hands", "the X clipboard Lumo held is let go: the person copied something else");
}

bool XwaylandPasteOwner::owns() const {
  if (!isAvailable()) return false;
  xcb_connection_t* c = impl_->connection.get();
  const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, impl_->clipboard), nullptr),
      &std::free);
  return owner && owner->owner == impl_->window;
}

std::uint32_t XwaylandPasteOwner::window() const { return impl_->window; }

int XwaylandPasteOwner::reader() { return answeringPid; }

}  // namespace lumo
