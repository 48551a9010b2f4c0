#include "app/platform/kde/PortalShortcuts.hpp"

// glib's headers before Qt's: Qt's `signals` macro would break a glib field of that name.
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/platform/portal/PortalRequest.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

namespace {

constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr int kAgainAttempts = 5;  // a second apart, when a lost session is made again

// a(sa{sv}): each shortcut's id with its description and preferred trigger.
GVariant* shortcutList(const std::vector<PortalShortcuts::Shortcut>& shortcuts) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& s : shortcuts) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description",
                          g_variant_new_string(s.description.c_str()));
    if (!s.preferredTrigger.empty())
      g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                            g_variant_new_string(s.preferredTrigger.c_str()));
    g_variant_builder_add(&list, "(s@a{sv})", s.id.c_str(), g_variant_builder_end(&properties));
  }
  return g_variant_builder_end(&list);
}

}  // namespace

// What the registering thread and the object share: the thread may outlive the object.
struct PortalShortcuts::Shared {
  std::string name;
  std::string busAddress;
  Timing timing;
  std::vector<Shortcut> shortcuts;
  std::function<void(std::string)> activated;
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);

  std::mutex mutex;
  std::condition_variable changed;
  State state = State::starting;
  std::string error;
  std::map<std::string, std::string> triggers;
  std::string session;  // the portal's session handle, once created
  // Held while `activated` runs, so once the object has set `stopped` no call is under way.
  std::mutex calling;
  bool stopped = false;
  // The portal is being asked (at the start, or again after a lost session).
  std::atomic<bool> registering{false};

  ~Shared() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  void settle(State next, std::string why, std::map<std::string, std::string> bound) {
    {
      std::lock_guard lock(mutex);
      state = next;
      error = why;
      triggers = std::move(bound);
    }
    changed.notify_all();
    if (next == State::failed) log("shortcuts", "the portal did not bind " + name + ": " + why);
    if (next == State::bound) log("shortcuts", "bound through the portal: " + name);
  }
};

namespace {

void onActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto* shared = static_cast<PortalShortcuts::Shared*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get_child(parameters, 0, "&o", &session);
  g_variant_get_child(parameters, 1, "&s", &id);
  // Another session of this connection is not ours to answer.
  if (shared->session != session) return;
  std::lock_guard lock(shared->calling);
  if (!shared->stopped) shared->activated(id);
}

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

namespace {

std::mutex& newestMutex() {
  static std::mutex mutex;
  return mutex;
}
std::weak_ptr<PortalShortcuts::Shared>& newest() {
  static std::weak_ptr<PortalShortcuts::Shared> shared;
  return shared;
}

}  // namespace

PortalShortcuts::PortalShortcuts(std::string name, std::vector<Shortcut> shortcuts,
                                 std::function<void(std::string)> activated, std::string busAddress)
    : PortalShortcuts(std::move(name), std::move(shortcuts), std::move(activated),
                      std::move(busAddress), Timing{}) {}

PortalShortcuts::PortalShortcuts(std::string name, std::vector<Shortcut> shortcuts,
                                 std::function<void(std::string)> activated, std::string busAddress,
                                 Timing timing)
    : shared_(std::make_shared<Shared>()) {
  shared_->name = std::move(name);
  shared_->busAddress = busAddress;
  shared_->timing = timing;
  shared_->shortcuts = std::move(shortcuts);
  shared_->activated = std::move(activated);
  {
    std::lock_guard lock(newestMutex());
    newest() = shared_;
  }
  thread_ = std::thread(run, shared_, std::move(busAddress));
}

std::optional<PortalShortcuts::State> PortalShortcuts::sessionState() {
  std::shared_ptr<Shared> shared;
  {
    std::lock_guard lock(newestMutex());
    shared = newest().lock();
  }
  if (!shared) return std::nullopt;
  {
    std::lock_guard lock(shared->calling);
    if (shared->stopped) return std::nullopt;
  }
  std::lock_guard lock(shared->mutex);
  return shared->state;
}

PortalShortcuts::~PortalShortcuts() {
  {
    std::lock_guard lock(shared_->calling);
    shared_->stopped = true;
  }
  // Attached to the thread's context: it quits the loop whether it runs yet or not.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(quit, quitLoop, shared_->loop, nullptr);
  g_source_attach(quit, shared_->context);
  g_source_unref(quit);
  // A registration still waiting on the portal ends on its own, within its answer wait.
  if (state() == State::starting || shared_->registering)
    thread_.detach();
  else
    thread_.join();
}

bool PortalShortcuts::available(const std::string& busAddress) {
  std::string error;
  const BusPtr bus = PortalRequest::openBus(busAddress, error);
  if (!bus) return false;
  GVariant* version = g_dbus_connection_call_sync(
      bus.get(), PortalRequest::destination, PortalRequest::objectPath,
      "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kInterface, "version"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (version) g_variant_unref(version);
  return version != nullptr;
}

PortalShortcuts::State PortalShortcuts::waitUntilSettled(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, timeout, [this] { return shared_->state != State::starting; });
  return shared_->state;
}

PortalShortcuts::State PortalShortcuts::state() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

std::string PortalShortcuts::error() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->error;
}

std::map<std::string, std::string> PortalShortcuts::triggers() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->triggers;
}

namespace {

void closeSession(GDBusConnection* bus, const std::string& session) {
  if (session.empty()) return;
  GVariant* closed = g_dbus_connection_call_sync(
      bus, PortalRequest::destination, session.c_str(), "org.freedesktop.portal.Session", "Close",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (closed) g_variant_unref(closed);
}

// Creates the portal session with the shortcuts and binds them: the session's handle (empty
// when it failed, with `why` set) and what the desktop bound.
std::string registerShortcuts(GDBusConnection* bus, PortalShortcuts::Shared& shared,
                              std::map<std::string, std::string>& triggers, std::string& why) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // KDE names the shortcuts' settings after the session's token.
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(shared.name.c_str()));
  // KDE 5.27 takes the shortcuts from here; BindShortcuts carries them again below.
  g_variant_builder_add(&options, "{sv}", "shortcuts", shortcutList(shared.shortcuts));
  // A session the portal makes after the request was given up (it was stalled) holds the
  // token the next attempt asks for: closed as it comes, or that attempt would fail.
  const auto closeLate = [address = shared.busAddress](const PortalResponse& late) {
    const auto handle = late.string("session_handle");
    std::string error;
    const BusPtr bus = PortalRequest::openBus(address, error);
    if (handle && bus) closeSession(bus.get(), *handle);
  };
  const PortalResponse created =
      PortalRequest::call(bus, kInterface, "CreateSession", g_variant_new("(a{sv})", &options),
                          shared.timing.answerWait, {}, closeLate);
  const std::string session = created.ok() ? created.string("session_handle").value_or("") : "";
  if (session.empty()) {
    why = created.error.empty() ? "CreateSession was refused" : created.error;
    return {};
  }
  // Activated is compared against it from here on, so a key pressed at once is not lost.
  shared.session = session;
  GVariantBuilder bindOptions;
  g_variant_builder_init(&bindOptions, G_VARIANT_TYPE_VARDICT);
  const PortalResponse bound =
      PortalRequest::call(bus, kInterface, "BindShortcuts",
                          g_variant_new("(o@a(sa{sv})sa{sv})", session.c_str(),
                                        shortcutList(shared.shortcuts), "", &bindOptions),
                          shared.timing.answerWait);
  if (!bound.ok()) {
    why = bound.error.empty() ? "BindShortcuts was refused" : bound.error;
    return session;
  }
  if (bound.results) {
    GVariant* list =
        g_variant_lookup_value(bound.results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (list) {
      GVariantIter iter;
      g_variant_iter_init(&iter, list);
      const gchar* id = nullptr;
      GVariant* properties = nullptr;
      while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        const gchar* trigger = nullptr;
        triggers[id] =
            g_variant_lookup(properties, "trigger_description", "&s", &trigger) && trigger ? trigger
                                                                                           : "";
        g_variant_unref(properties);
      }
      g_variant_unref(list);
    }
  }
  return session;
}

// The registering thread's own: the bus, the back-end that holds the session, and the
// re-registration under way.
struct Registration {
  PortalShortcuts::Shared* shared;
  GDBusConnection* bus;
  std::string backend;  // the portal back-end's bus name; empty: not watched
  std::string holder;   // its owner when the session was made
  std::string session;
  GSource* again = nullptr;  // a re-registration waiting to run
  int attempts = 0;
  int failures = 0;  // failed registrations in a row: the back-off doubles with each
};

void registerOnce(Registration& r);

gboolean registerAgain(gpointer data) {
  auto& r = *static_cast<Registration*>(data);
  g_source_unref(r.again);
  r.again = nullptr;
  registerOnce(r);
  return G_SOURCE_REMOVE;
}

void scheduleAgain(Registration& r, guint delayMs) {
  if (r.again) return;
  r.again = g_timeout_source_new(delayMs);
  g_source_set_callback(r.again, registerAgain, &r, nullptr);
  g_source_attach(r.again, r.shared->context);
}

// The back-end that held the session lost its name (it ended; the bus starts a new one at
// the portal's next call, which knows nothing of the session): the shortcuts are registered
// again, or the summon key would go unheard.
void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* parameters, gpointer data) {
  auto& r = *static_cast<Registration*>(data);
  const gchar *name = nullptr, *from = nullptr, *to = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &from, &to);
  if (r.holder.empty() || r.holder != from || r.shared->session.empty()) return;
  log("shortcuts",
      "the desktop's portal back-end went away, and the shortcuts' session with it: "
      "registering " +
          r.shared->name + " again");
  r.holder.clear();
  r.shared->session.clear();
  r.session.clear();
  r.attempts = kAgainAttempts;
  scheduleAgain(r, 0);
}

void registerOnce(Registration& r) {
  std::map<std::string, std::string> triggers;
  std::string why;
  {
    std::lock_guard lock(r.shared->calling);
    if (r.shared->stopped) return;
    r.shared->registering = true;
  }
  r.session = registerShortcuts(r.bus, *r.shared, triggers, why);
  r.shared->registering = false;
  r.holder = r.session.empty() ? "" : PortalRequest::nameOwner(r.bus, r.backend);
  if (why.empty()) {
    r.failures = 0;
    r.shared->settle(PortalShortcuts::State::bound, {}, std::move(triggers));
    return;
  }
  closeSession(r.bus, r.session);
  r.session.clear();
  r.shared->session.clear();
  r.holder.clear();
  // Made again after a loss: a back-end just started may not serve yet.
  if (r.attempts > 0) {
    --r.attempts;
    scheduleAgain(r, 1000);
    return;
  }
  r.shared->settle(PortalShortcuts::State::failed, why, {});
  // A portal stalled at launch, or one whose back-end was slow to start, may serve later:
  // asked again, less often each time, but never left for good.
  const auto& timing = r.shared->timing;
  auto delay = timing.firstRetry;
  for (int i = 0; i < r.failures && delay < timing.longestRetry; ++i) delay *= 2;
  delay = std::min(delay, timing.longestRetry);
  ++r.failures;
  log("shortcuts", "asking the portal again in " + std::to_string(delay.count() / 1000) + " s");
  scheduleAgain(r, static_cast<guint>(delay.count()));
}

}  // namespace

void PortalShortcuts::run(std::shared_ptr<Shared> shared, std::string busAddress) {
  g_main_context_push_thread_default(shared->context);
  std::string error;
  BusPtr bus = PortalRequest::openBus(busAddress, error);
  Registration r{shared.get(), bus.get(), PortalRequest::desktopBackend(), {}, {}, nullptr, 0};
  guint activated = 0, owners = 0;
  if (!bus) {
    shared->settle(State::failed, error, {});
  } else {
    // Subscribed before binding, so a key pressed at once is not lost; it is dispatched on
    // this thread's context. The session is the first argument, an object path, which a
    // plain arg0 match never meets: onActivated compares it.
    activated = g_dbus_connection_signal_subscribe(
        bus.get(), PortalRequest::destination, kInterface, "Activated", PortalRequest::objectPath,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onActivated, shared.get(), nullptr);
    if (!r.backend.empty())
      owners = g_dbus_connection_signal_subscribe(
          bus.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
          "/org/freedesktop/DBus", r.backend.c_str(), G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged, &r,
          nullptr);
    registerOnce(r);
  }
  // Until the object goes: Activated is dispatched here, and a lost session made again.
  g_main_loop_run(shared->loop);
  if (r.again) {
    g_source_destroy(r.again);
    g_source_unref(r.again);
  }
  if (owners) g_dbus_connection_signal_unsubscribe(bus.get(), owners);
  if (activated) g_dbus_connection_signal_unsubscribe(bus.get(), activated);
  if (bus) closeSession(bus.get(), r.session);
  while (g_main_context_iteration(shared->context, FALSE)) {
  }
  g_main_context_pop_thread_default(shared->context);
}

}  // namespace lumo
