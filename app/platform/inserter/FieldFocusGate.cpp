/*
 * Tells whether one field of another application keeps the keyboard focus during a paste, and
 * collects the text and caret changes that application signals meanwhile. arm() takes an element
 * written as bus name, space, object path, adds match rules for that sender and starts from the
 * assumption that the field is focused; note() then updates this state from each signal. The
 * queries send their requests without blocking, pop the connection's queue themselves, pick out
 * replies by serial and pass the rest to note(). They share one Impl, whose mutex is held for the
 * whole call, waits included, so a second thread waits for the first to finish. The connection
 * outlives disarm() and serves the next arm().
 */
#include "app/platform/inserter/FieldFocusGate.hpp"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "kit/base/Log.hpp"

namespace lumo {
namespace {

// The interface and the signal names serve twice: to recognise incoming signals and to build the
// match rules in arm(). A change here moves both together, but the event names given to the
// registry in open() are spelled out separately.
constexpr const char* kEventInterface = "org.a11y.atspi.Event.Object";
constexpr const char* kStateChanged = "StateChanged";
constexpr const char* kFocused = "focused";
constexpr const char* kTextChanged = "TextChanged";
constexpr const char* kTextCaretMoved = "TextCaretMoved";
constexpr const char* kTextInterface = "org.a11y.atspi.Text";
constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";
// The bit of the focused state in the first word of an element's state set.
constexpr dbus_uint32_t kFocusedBit = 1u << 12;

// Gives back the one reference that libdbus hands over with a new, popped or reply message.
struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A private connection has to be closed before its last reference goes, while a shared one must
// not be closed by its users. Bus may therefore hold only connections from the private open
// functions.
struct BusClose {
  void operator()(DBusConnection* bus) const {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }
};
using Bus = std::unique_ptr<DBusConnection, BusClose>;

// Frees the error's strings on every return path. Copying is off because two owners would free the
// same strings.
struct ErrorOwner {
  DBusError error;
  ErrorOwner() { dbus_error_init(&error); }
  ~ErrorOwner() { dbus_error_free(&error); }
  ErrorOwner(const ErrorOwner&) = delete;
  ErrorOwner& operator=(const ErrorOwner&) = delete;
};

// A method call answered within `ms`; null on an error or no answer.
Message call(DBusConnection* bus, Message request, int ms) {
  ErrorOwner failure;
  // libdbus turns an error reply into a null result with the error filled in, so a non-null result
  // means the method succeeded. The request is released when this returns.
  return Message(dbus_connection_send_with_reply_and_block(bus, request.get(), ms, &failure.error));
}

Message methodCall(const char* destination, const char* path, const char* interface,
                   const char* member) {
  return Message(dbus_message_new_method_call(destination, path, interface, member));
}

// libdbus takes the address of the string pointer and copies the characters, so `value` need not
// outlive the call. False when memory runs out.
bool appendString(DBusMessage* message, const std::string& value) {
  const char* text = value.c_str();
  return dbus_message_append_args(message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
}

// The accessibility bus's address: the session's launcher hands it out.
std::optional<std::string> accessibilityBusAddress() {
  // A variable that is set but empty counts as unset, and the session bus is asked instead.
  if (const char* set = std::getenv("AT_SPI_BUS_ADDRESS"); set && *set) return std::string(set);
  ErrorOwner failure;
  // Private, so closing it on return leaves alone any shared session connection the rest of the
  // process uses.
  Bus session(dbus_bus_get_private(DBUS_BUS_SESSION, &failure.error));
  if (!session) return std::nullopt;
  // dbus_bus_get_private switches exit-on-disconnect on; without this line, losing the session bus
  // here would end the process.
  dbus_connection_set_exit_on_disconnect(session.get(), FALSE);
  const Message reply =
      call(session.get(), methodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
           FieldFocusGate::kCallWaitMs);
  // Points into `reply`, so it is copied into a string before the reply is released.
  const char* address = nullptr;
  if (!reply ||
      !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) ||
      !address || !*address)
    return std::nullopt;
  return std::string(address);
}

// A focus change of the application's: the element's path and whether it gained the focus.
struct FocusEvent {
  // The object path alone, without the bus name that TextChange::element and CaretMove carry in
  // front.
  std::string path;
  bool gained = false;
};

// The path of an accessibility event `member` sent by the armed application `sender`;
// null for any other message.
const char* eventPath(DBusMessage* message, const char* member, const std::string& sender) {
  // Replies and errors fail this test too, so a late answer to a call that timed out passes
  // through note() without effect.
  if (!dbus_message_is_signal(message, kEventInterface, member)) return nullptr;
  const char* from = dbus_message_get_sender(message);
  // The daemon stamps signals with the sender's unique name, such as ":1.42". The armed name has
  // to be in that form; a well-known name would match nothing.
  if (!from || sender != from) return nullptr;
  return dbus_message_get_path(message);
}

// Reads the state's name and an int32 that is non-zero for a gain: ("focused", 1) gives gained =
// true, ("focused", 0) gives false. Other states and other argument types give null.
std::optional<FocusEvent> focusEvent(DBusMessage* message, const std::string& sender) {
  const char* path = eventPath(message, kStateChanged, sender);
  if (!path) return std::nullopt;
  DBusMessageIter args;
  if (!dbus_message_iter_init(message, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
    return std::nullopt;
  const char* state = nullptr;
  dbus_message_iter_get_basic(&args, &state);
  // The order of the tests matters: dbus_message_iter_next moves `args` on to the number, so the
  // type test after it looks at the second argument.
  if (!state || std::string(state) != kFocused || !dbus_message_iter_next(&args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_INT32)
    return std::nullopt;
  dbus_int32_t detail = 0;
  dbus_message_iter_get_basic(&args, &detail);
  return FocusEvent{path, detail != 0};
}

// Reads kind, offset and length, then the text if it came along: ("insert:system", 5, 3, "abc")
// becomes an insertion at 5 of length 3 with text "abc". Offset and length stay in whatever unit
// the application counts.
std::optional<FieldFocusGate::TextChange> textChange(DBusMessage* message,
                                                     const std::string& sender) {
  const char* path = eventPath(message, kTextChanged, sender);
  if (!path) return std::nullopt;
  DBusMessageIter args, variant;
  const char* kind = nullptr;
  dbus_int32_t offset = 0, length = 0;
  // The type is checked before each read, because dbus_message_iter_get_basic writes whatever type
  // the argument has into the variable it is given.
  if (!dbus_message_iter_init(message, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
    return std::nullopt;
  dbus_message_iter_get_basic(&args, &kind);
  if (!kind || !dbus_message_iter_next(&args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_INT32)
    return std::nullopt;
  dbus_message_iter_get_basic(&args, &offset);
  if (!dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_INT32)
    return std::nullopt;
  dbus_message_iter_get_basic(&args, &length);
  // "insert" or "delete", with ":system" for a change the toolkit made of itself.
  const std::string what(kind);
  FieldFocusGate::TextChange change;
  // rfind with position 0 is a prefix test, so "insert" and "insert:system" both pass. A kind that
  // starts with neither word is no text change and gives null.
  if (what.rfind("insert", 0) == 0)
    change.inserted = true;
  else if (what.rfind("delete", 0) != 0)
    return std::nullopt;
  // The same "bus name, space, path" form that arm() and readText() take, so it can be compared
  // with or passed to them directly.
  change.element = sender + " " + path;
  change.offset = offset;
  change.length = length;
  // The text is optional: when it is absent or not a string, the change is still reported with its
  // offset and length.
  if (dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&args, &variant);
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
      const char* text = nullptr;
      dbus_message_iter_get_basic(&variant, &text);
      if (text) change.text = text;
    }
  }
  return change;
}

std::optional<FieldFocusGate::CaretMove> caretMove(DBusMessage* message,
                                                   const std::string& sender) {
  const char* path = eventPath(message, kTextCaretMoved, sender);
  if (!path) return std::nullopt;
  DBusMessageIter args;
  // The first argument is stepped over without being looked at; the caret's offset is the second.
  if (!dbus_message_iter_init(message, &args) || !dbus_message_iter_next(&args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_INT32)
    return std::nullopt;
  dbus_int32_t offset = 0;
  dbus_message_iter_get_basic(&args, &offset);
  return FieldFocusGate::CaretMove{sender + " " + path, offset};
}

// Whether a GetState reply has the focused state; an error reply counts as not focused
// (the element is gone).
bool focusedState(DBusMessage* reply) {
  if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) return false;
  DBusMessageIter args, words;
  if (!dbus_message_iter_init(reply, &args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&args) != DBUS_TYPE_UINT32)
    return false;
  dbus_message_iter_recurse(&args, &words);
  // An empty array ends here: the inner iterator then has no valid type, and there is no word to
  // read.
  if (dbus_message_iter_get_arg_type(&words) != DBUS_TYPE_UINT32) return false;
  dbus_uint32_t first = 0;
  dbus_message_iter_get_basic(&words, &first);
  // Bit 12 is 0x1000, so a first word of 0x1100 counts as focused and 0x0100 does not. Later words
  // of the set are not needed.
  return (first & kFocusedBit) != 0;
}

}  // namespace

// None of these methods takes the mutex, which is not recursive: the public methods lock it once
// and then call in here.
struct FieldFocusGate::Impl {
  std::mutex mutex;
  Bus bus;
  // The application's bus name and the field's object path while armed.
  std::string sender;
  std::string path;
  // The three rules are kept as text because RemoveMatch finds a rule by the same text AddMatch
  // was given.
  std::string rule;
  std::string textRule;
  std::string caretRule;
  // While false, note() ignores every message, so signals of an earlier watch cannot touch the
  // state of the next.
  bool armed = false;
  // Both lists grow with each noted signal until arm() or recordTextChanges() empties them;
  // reading them does not.
  std::vector<TextChange> texts;
  std::vector<CaretMove> carets;
  // The element the focus events last named as gaining the focus since arm().
  std::string focused;
  // The verdict of the focus events so far. It starts true in arm(), since an element that already
  // has the focus sends no gain.
  bool onField = false;
  // Toolkit names by application bus name.
  std::map<std::string, std::string> toolkits;

  // Leaves a live, registered connection in `bus`, or returns false with `bus` null. A connection
  // that is still up is reused; a dropped one is closed and replaced.
  bool open() {
    if (bus && dbus_connection_get_is_connected(bus.get())) return true;
    bus.reset();
    const auto address = accessibilityBusAddress();
    if (!address) {
      log("hands", "the paste's focus check cannot reach the accessibility bus");
      return false;
    }
    // One error object serves both calls below because a failure of the first returns before the
    // second, and libdbus wants an unset error each time.
    ErrorOwner failure;
    Bus opened(dbus_connection_open_private(address->c_str(), &failure.error));
    if (!opened) return false;
    // libdbus ends the whole process when a bus connection it made drops, unless told not to.
    dbus_connection_set_exit_on_disconnect(opened.get(), FALSE);
    // A connection opened by address has no name yet; the daemon delivers nothing to it until it
    // has registered.
    if (!dbus_bus_register(opened.get(), &failure.error)) return false;
    // Applications send focus events only while some client has asked the registry for
    // them; this one asks for its own lifetime (the registry forgets it with the connection).
    Message request = methodCall("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                 "org.a11y.atspi.Registry", "RegisterEvent");
    // A refusal is logged but does not fail the opening, as the field's state can still be asked
    // for directly.
    if (!request || !appendString(request.get(), "object:state-changed:focused") ||
        !call(opened.get(), std::move(request), kCallWaitMs))
      log("hands", "the accessibility registry did not take the paste's focus listener");
    // Their text changes too, so a key's paste is told by where it went.
    Message texts = methodCall("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                               "org.a11y.atspi.Registry", "RegisterEvent");
    if (!texts || !appendString(texts.get(), "object:text-changed") ||
        !call(opened.get(), std::move(texts), kCallWaitMs))
      log("hands", "the accessibility registry did not take the paste's text listener");
    // And their carets: some fields a browser's paste reaches tell no text change.
    Message carets = methodCall("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                "org.a11y.atspi.Registry", "RegisterEvent");
    if (!carets || !appendString(carets.get(), "object:text-caret-moved") ||
        !call(opened.get(), std::move(carets), kCallWaitMs))
      log("hands", "the accessibility registry did not take the paste's caret listener");
    // Stored only once set up, so each early return above closes the half-made connection through
    // `opened`.
    bus = std::move(opened);
    return true;
  }

  // The bus daemon's own method, answered within kCallWaitMs.
  bool daemonCall(const char* member, const std::string& matchRule) {
    // Needs an open `bus`. Signals that arrive while it blocks stay in the queue for the next
    // reader.
    Message request = methodCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, member);
    return request && appendString(request.get(), matchRule) &&
           call(bus.get(), std::move(request), kCallWaitMs) != nullptr;
  }

  // Files a message under the first kind it fits. With field A armed, a gain by B sets onField to
  // false and `focused` to B; a later loss by B changes nothing; a gain by A sets onField to true
  // again.
  void note(DBusMessage* message) {
    if (!armed) return;
    if (auto change = textChange(message, sender)) {
      texts.push_back(std::move(*change));
      return;
    }
    if (auto moved = caretMove(message, sender)) {
      carets.push_back(std::move(*moved));
      return;
    }
    const auto event = focusEvent(message, sender);
    if (!event) return;
    // The field's own loss, or another element's gain: either way not on the field.
    if (event->path == path)
      onField = event->gained;
    else if (event->gained)
      onField = false;
    if (event->gained) focused = sender + " " + event->path;
  }

  // The replies to the calls sent as `serials`, within `ms`, in their order; messages that
  // come meanwhile are noted. A reply that did not come is null.
  std::vector<Message> replies(const std::vector<dbus_uint32_t>& serials, int ms) {
    // One slot per serial, in the caller's order, each null until its reply arrives.
    std::vector<Message> out(serials.size());
    std::size_t waiting = serials.size();
    const auto by = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      while (Message message{dbus_connection_pop_message(bus.get())}) {
        const auto at =
            std::find(serials.begin(), serials.end(), dbus_message_get_reply_serial(message.get()));
        // Signals carry reply serial 0, which libdbus does not give to a sent message, so they
        // cannot be taken for an answer.
        if (at == serials.end()) {
          note(message.get());
        } else if (!out[at - serials.begin()]) {
          out[at - serials.begin()] = std::move(message);
          --waiting;
        }
      }
      // Tested only once the queue is empty, so events that came in with the last reply are noted
      // as well.
      if (waiting == 0) return out;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            by - std::chrono::steady_clock::now())
                            .count();
      // The wait shrinks towards one common deadline instead of starting anew with each message.
      // On a timeout or a closed connection the replies that did come are returned.
      if (left <= 0 || !dbus_connection_read_write(bus.get(), static_cast<int>(left))) return out;
    }
  }

  // Reads what the bus has delivered so far without waiting.
  void drain() {
    if (!bus) return;
    dbus_connection_read_write(bus.get(), 0);
    while (Message message{dbus_connection_pop_message(bus.get())}) note(message.get());
  }

  void unwatch() {
    if (!armed) return;
    // Cleared before the drain below, which therefore discards leftover signals of the old watch
    // instead of recording them.
    armed = false;
    if (bus && dbus_connection_get_is_connected(bus.get())) {
      Message request =
          methodCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "RemoveMatch");
      if (request && appendString(request.get(), rule)) {
        // No answer is wanted, so ending a watch does not wait for the daemon, and a rule it did
        // not have leaves no error in the queue.
        dbus_message_set_no_reply(request.get(), TRUE);
        dbus_connection_send(bus.get(), request.get(), nullptr);
      }
      for (const std::string* other : {&textRule, &caretRule}) {
        Message more =
            methodCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "RemoveMatch");
        if (more && appendString(more.get(), *other)) {
          dbus_message_set_no_reply(more.get(), TRUE);
          dbus_connection_send(bus.get(), more.get(), nullptr);
        }
      }
      dbus_connection_flush(bus.get());
      drain();
    }
  }
};

FieldFocusGate::FieldFocusGate() : impl_(std::make_unique<Impl>()) {}

// Defined here, where Impl is complete, as unique_ptr needs to delete it. Closing the connection
// also ends its match rules at the daemon.
FieldFocusGate::~FieldFocusGate() = default;

// Opens the connection ahead of time, so that a later arm() finds it up and is spared the address
// lookup and the three registry calls, each of which may wait up to kCallWaitMs.
bool FieldFocusGate::prepare() {
  const std::lock_guard lock(impl_->mutex);
  return impl_->open();
}

// Call it while `element` has the focus: onField is set to true without asking. On false the gate
// is left disarmed, and any earlier watch has ended.
bool FieldFocusGate::arm(const std::string& element) {
  const std::lock_guard lock(impl_->mutex);
  impl_->unwatch();
  const auto space = element.find(' ');
  // Refuses a name without a space, with nothing before it or with nothing after it. In ":1.42
  // /a/7" the space is at 5, so the sender is ":1.42" and the path "/a/7".
  if (space == std::string::npos || space == 0 || space + 1 == element.size()) return false;
  if (!impl_->open()) return false;
  // Empties the queue while disarmed, so that signals from before this watch are not counted in
  // it.
  impl_->drain();
  impl_->sender = element.substr(0, space);
  impl_->path = element.substr(space + 1);
  // The arg0 condition makes the daemon hold back the application's other state changes; only
  // those named "focused" reach this connection.
  impl_->rule = "type='signal',sender='" + impl_->sender + "',interface='" + kEventInterface +
                "',member='" + kStateChanged + "',arg0='" + kFocused + "'";
  // Answered once the daemon routes the application's events to us.
  if (!impl_->daemonCall("AddMatch", impl_->rule)) {
    log("hands", "the bus did not take the paste's focus watch");
    return false;
  }
  impl_->textRule = "type='signal',sender='" + impl_->sender + "',interface='" + kEventInterface +
                    "',member='" + kTextChanged + "'";
  // Unlike the focus rule, the text and caret rules may fail: the gate still judges the focus,
  // just with less to report.
  if (!impl_->daemonCall("AddMatch", impl_->textRule))
    log("hands", "the bus did not take the paste's text watch");
  impl_->caretRule = "type='signal',sender='" + impl_->sender + "',interface='" + kEventInterface +
                     "',member='" + kTextCaretMoved + "'";
  if (!impl_->daemonCall("AddMatch", impl_->caretRule))
    log("hands", "the bus did not take the paste's caret watch");
  impl_->texts.clear();
  impl_->carets.clear();
  impl_->focused.clear();
  // Signals that arrived since AddMatch are still queued, and are noted from here on when a later
  // call pops them.
  impl_->armed = true;
  impl_->onField = true;
  return true;
}

// True when no event has taken the focus away and the field's own state, if it came, agrees. An
// error in answer to the ping gives false; silence leaves the verdict to the events and the state.
bool FieldFocusGate::holds() {
  const std::lock_guard lock(impl_->mutex);
  Impl& gate = *impl_;
  if (!gate.armed || !gate.bus || !dbus_connection_get_is_connected(gate.bus.get())) return false;
  // The field's own state goes first: an application whose loop runs while it waits for
  // the clipboard (GTK reads it asynchronously) answers it before the ping, from the widget
  // as it is now, ahead of focus events it sends only once idle. One that waits with its
  // loop stopped (Qt) answers the ping alone, and sends its events as the focus moves.
  Message state =
      methodCall(gate.sender.c_str(), gate.path.c_str(), kAccessibleInterface, "GetState");
  dbus_uint32_t stateSerial = 0;
  if (!state || !dbus_connection_send(gate.bus.get(), state.get(), &stateSerial)) return false;
  // Besides showing that the application answers, the ping is a barrier: messages from one sender
  // arrive in order, so events it sent before its answer have been noted when the answer is
  // popped.
  Message ping = methodCall(gate.sender.c_str(), "/", DBUS_INTERFACE_PEER, "Ping");
  dbus_uint32_t serial = 0;
  if (!ping || !dbus_connection_send(gate.bus.get(), ping.get(), &serial)) return false;
  dbus_connection_flush(gate.bus.get());
  std::optional<bool> focusedNow;
  const auto by = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPingWaitMs);
  for (;;) {
    while (Message message{dbus_connection_pop_message(gate.bus.get())}) {
      if (dbus_message_get_reply_serial(message.get()) == stateSerial) {
        // An error reply also lands here and becomes false. Only a state that has not come leaves
        // this empty, which value_or(true) below reads as no objection.
        focusedNow = focusedState(message.get());
        continue;
      }
      if (dbus_message_get_reply_serial(message.get()) == serial) {
        const bool answered =
            dbus_message_get_type(message.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        if (!answered) log("hands", "the application did not answer the paste's focus check");
        return answered && gate.onField && focusedNow.value_or(true);
      }
      gate.note(message.get());
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(by - std::chrono::steady_clock::now())
            .count();
    // The deadline is looked at after the queue is emptied, so an answer already delivered is used
    // even when the time is up.
    if (left <= 0) break;
    if (!dbus_connection_read_write(gate.bus.get(), static_cast<int>(left))) {
      log("hands", "the accessibility bus closed during the paste's focus check");
      return false;
    }
  }
  // Unanswered: the application serves the bus from the loop that now waits for our
  // clipboard (Firefox), so it answers nothing until it has it. The focus events it sent
  // before asking went out as it sent them: judged by those, and by the field's state if
  // that did come.
  while (Message message{dbus_connection_pop_message(gate.bus.get())}) gate.note(message.get());
  log("hands",
      "the application did not answer the paste's focus check while it waits for the "
      "clipboard; judged by the focus events it sent before");
  return gate.onField && focusedNow.value_or(true);
}

// Waits out the whole of `wait` unless the focus goes, then asks the field for its state. Blocks
// for at most about `wait` plus kPingWaitMs.
bool FieldFocusGate::keepsFocusAfter(std::chrono::milliseconds wait) {
  const std::lock_guard lock(impl_->mutex);
  Impl& gate = *impl_;
  if (!gate.armed || !gate.bus || !dbus_connection_get_is_connected(gate.bus.get())) return false;
  const auto start = std::chrono::steady_clock::now();
  const auto since = [&] {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
  };
  const auto by = start + wait;
  for (;;) {
    while (Message message{dbus_connection_pop_message(gate.bus.get())}) gate.note(message.get());
    // Judged after the whole queue has been read: a loss followed by a regain in the same batch
    // leaves onField true and does not fail the check.
    if (!gate.onField) {
      log("hands", "the field lost the focus " + since() + " ms after the paste's modifier");
      return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(by - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) break;
    // A closed connection can bring no further events, so the focus can no longer be vouched for.
    if (!dbus_connection_read_write(gate.bus.get(), static_cast<int>(left))) return false;
  }
  // No event in time: the field's own state, asked of an application not waiting on us.
  Message state =
      methodCall(gate.sender.c_str(), gate.path.c_str(), kAccessibleInterface, "GetState");
  dbus_uint32_t serial = 0;
  if (!state || !dbus_connection_send(gate.bus.get(), state.get(), &serial)) return false;
  dbus_connection_flush(gate.bus.get());
  const auto askedBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPingWaitMs);
  for (;;) {
    while (Message message{dbus_connection_pop_message(gate.bus.get())}) {
      if (dbus_message_get_reply_serial(message.get()) != serial) {
        gate.note(message.get());
        continue;
      }
      const bool focused = focusedState(message.get());
      if (!focused || !gate.onField)
        log("hands", "the field was not focused " + since() + " ms after the paste's modifier");
      // Both must agree: a loss noted while waiting for this reply outweighs a state that still
      // says focused.
      return focused && gate.onField;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          askedBy - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    if (!dbus_connection_read_write(gate.bus.get(), static_cast<int>(left))) return false;
  }
  // Unanswered while nothing of ours holds it up: judged by its events.
  log("hands", "the application did not say the field's state after the paste's modifier");
  return gate.onField;
}

// Empty when disarmed, when no answer comes, or when the application gives no usable name. The
// wait is bounded by kCallWaitMs and falls only on the first answered question per application.
std::string FieldFocusGate::toolkit() {
  const std::lock_guard lock(impl_->mutex);
  Impl& gate = *impl_;
  if (!gate.armed || !gate.bus) return {};
  // A unique bus name is not given out twice while the bus runs, so an entry cannot come to stand
  // for another application.
  if (const auto known = gate.toolkits.find(gate.sender); known != gate.toolkits.end())
    return known->second;
  Message request = methodCall(gate.sender.c_str(), "/org/a11y/atspi/accessible/root",
                               DBUS_INTERFACE_PROPERTIES, "Get");
  const char* interface = "org.a11y.atspi.Application";
  const char* property = "ToolkitName";
  if (!request || !dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &interface,
                                            DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID))
    return {};
  dbus_uint32_t serial = 0;
  if (!dbus_connection_send(gate.bus.get(), request.get(), &serial)) return {};
  dbus_connection_flush(gate.bus.get());
  // Read here rather than through a blocking call, so the focus events that come meanwhile
  // are noted, not dropped.
  std::optional<std::string> name;
  const auto by = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallWaitMs);
  while (!name) {
    while (Message message{dbus_connection_pop_message(gate.bus.get())}) {
      if (dbus_message_get_reply_serial(message.get()) != serial) {
        gate.note(message.get());
        continue;
      }
      // Set for any reply, even an error or one of another type. Such an application is remembered
      // with an empty name and not asked again, unlike one that stayed silent.
      name = std::string();
      DBusMessageIter args, variant;
      if (dbus_message_get_type(message.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
          dbus_message_iter_init(message.get(), &args) &&
          dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&args, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
          const char* text = nullptr;
          dbus_message_iter_get_basic(&variant, &text);
          if (text) name = std::string(text);
        }
      }
      // Messages behind the reply stay in the queue and are noted by the next call that reads it.
      break;
    }
    if (name) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(by - std::chrono::steady_clock::now())
            .count();
    if (left <= 0 || !dbus_connection_read_write(gate.bus.get(), static_cast<int>(left))) break;
  }
  // Unanswered is not remembered: the next paste asks again.
  if (!name) return {};
  gate.toolkits[gate.sender] = *name;
  return *name;
}

// Goes by events already delivered, without waiting or asking the application, so a loss still on
// its way is not seen.
bool FieldFocusGate::focusStayed() {
  const std::lock_guard lock(impl_->mutex);
  impl_->drain();
  return impl_->armed && impl_->onField;
}

void FieldFocusGate::recordTextChanges() {
  const std::lock_guard lock(impl_->mutex);
  // Drained before clearing, so that changes already delivered are dropped with the old ones; the
  // other way round they would count as new. Focus events among them still take effect.
  impl_->drain();
  impl_->texts.clear();
  impl_->carets.clear();
}

std::vector<FieldFocusGate::CaretMove> FieldFocusGate::caretMoves() {
  const std::lock_guard lock(impl_->mutex);
  impl_->drain();
  if (!impl_->armed) return {};
  // A copy made under the lock, holding the moves since arm() or the last recordTextChanges().
  return impl_->carets;
}

std::string FieldFocusGate::focusedElement() {
  const std::lock_guard lock(impl_->mutex);
  impl_->drain();
  // Empty also while no gain has been noted since arm(): the field that was focused at that moment
  // is not named by itself.
  return impl_->armed ? impl_->focused : std::string();
}

// Works on any element, armed or not, and opens the connection if needed. Null when the text
// cannot be read; a caret that cannot be read does not spoil the result.
std::optional<FieldFocusGate::ElementText> FieldFocusGate::readText(const std::string& element) {
  const std::lock_guard lock(impl_->mutex);
  Impl& gate = *impl_;
  const auto space = element.find(' ');
  if (space == std::string::npos || space == 0 || space + 1 == element.size()) return std::nullopt;
  if (!gate.open()) return std::nullopt;
  const std::string name = element.substr(0, space), path = element.substr(space + 1);
  Message text = methodCall(name.c_str(), path.c_str(), kTextInterface, "GetText");
  // An end offset of -1 asks for the text up to its end.
  const dbus_int32_t from = 0, to = -1;
  if (!text || !dbus_message_append_args(text.get(), DBUS_TYPE_INT32, &from, DBUS_TYPE_INT32, &to,
                                         DBUS_TYPE_INVALID))
    return std::nullopt;
  Message caret = methodCall(name.c_str(), path.c_str(), DBUS_INTERFACE_PROPERTIES, "Get");
  const char* interface = kTextInterface;
  const char* property = "CaretOffset";
  if (!caret || !dbus_message_append_args(caret.get(), DBUS_TYPE_STRING, &interface,
                                          DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID))
    return std::nullopt;
  dbus_uint32_t textSerial = 0, caretSerial = 0;
  // Both requests go out before either answer is awaited, so they share one kCallWaitMs instead of
  // taking one each.
  if (!dbus_connection_send(gate.bus.get(), text.get(), &textSerial) ||
      !dbus_connection_send(gate.bus.get(), caret.get(), &caretSerial))
    return std::nullopt;
  dbus_connection_flush(gate.bus.get());
  // Events that arrive during the wait go to note(), so reading a text in the middle of a watch
  // does not lose them.
  const auto answers = gate.replies({textSerial, caretSerial}, kCallWaitMs);
  const Message& textReply = answers[0];
  const Message& caretReply = answers[1];
  ElementText read;
  const char* chars = nullptr;
  if (!textReply || dbus_message_get_type(textReply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
      !dbus_message_get_args(textReply.get(), nullptr, DBUS_TYPE_STRING, &chars,
                             DBUS_TYPE_INVALID) ||
      !chars)
    return std::nullopt;
  // Copied, because `chars` points into the reply.
  read.text = chars;
  DBusMessageIter args, variant;
  if (caretReply && dbus_message_get_type(caretReply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
      dbus_message_iter_init(caretReply.get(), &args) &&
      dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&args, &variant);
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_INT32) {
      dbus_int32_t offset = -1;
      dbus_message_iter_get_basic(&variant, &offset);
      read.caret = offset;
    }
  }
  return read;
}

// Waits the full `wait`, even after a first change, because one paste may be told in several
// signals. Returns everything recorded since the lists were last emptied, not just what came
// during the wait.
std::vector<FieldFocusGate::TextChange> FieldFocusGate::textChanges(
    std::chrono::milliseconds wait) {
  const std::lock_guard lock(impl_->mutex);
  Impl& gate = *impl_;
  if (!gate.armed || !gate.bus || !dbus_connection_get_is_connected(gate.bus.get())) return {};
  const auto by = std::chrono::steady_clock::now() + wait;
  // Reads the socket once before the deadline is looked at, so a wait of zero still picks up what
  // has been delivered.
  gate.drain();
  for (;;) {
    while (Message message{dbus_connection_pop_message(gate.bus.get())}) gate.note(message.get());
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(by - std::chrono::steady_clock::now())
            .count();
    // A connection that closes ends the wait early, and the changes noted until then are still
    // returned.
    if (left <= 0 || !dbus_connection_read_write(gate.bus.get(), static_cast<int>(left))) break;
  }
  return gate.texts;
}

// Ends the watch but keeps the connection and the toolkit names for the next arm(). Harmless when
// nothing is armed.
void FieldFocusGate::disarm() {
  const std::lock_guard lock(impl_->mutex);
  impl_->unwatch();
}

}  // namespace lumo
