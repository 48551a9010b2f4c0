#include "app/platform/portal/PortalRequest.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <thread>

namespace lumo {

namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

// Where the portal puts the Request for `token`: the caller's unique name without its colon,
// dots made underscores.
std::string requestPath(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (sender.starts_with(":")) sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string("/org/freedesktop/portal/desktop/request/") + sender + "/" + token;
}

std::string newToken() {
  static std::atomic<unsigned> counter{0};
  return "lumo" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// `arguments` with handle_token added to its last member, the options.
GVariant* withToken(GVariant* arguments, const std::string& token) {
  const gsize count = g_variant_n_children(arguments);
  GVariantBuilder tuple;
  g_variant_builder_init(&tuple, G_VARIANT_TYPE_TUPLE);
  for (gsize i = 0; i + 1 < count; ++i) {
    const VariantPtr child(g_variant_get_child_value(arguments, i));
    g_variant_builder_add_value(&tuple, child.get());
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  if (count > 0) {
    VariantPtr last(g_variant_get_child_value(arguments, count - 1));
    GVariantIter iter;
    g_variant_iter_init(&iter, last.get());
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      if (std::string(key) != "handle_token") g_variant_builder_add(&options, "{sv}", key, value);
      g_variant_unref(value);
    }
  }
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add_value(&tuple, g_variant_builder_end(&options));
  return g_variant_builder_end(&tuple);
}

struct Waiter {
  bool answered = false;
  guint32 code = 2;
  VariantPtr results;
};

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
  auto* waiter = static_cast<Waiter*>(data);
  if (waiter->answered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &waiter->code, &results);
  waiter->results.reset(results);
  waiter->answered = true;
}

guint subscribe(GDBusConnection* bus, const std::string& path, Waiter& waiter) {
  return g_dbus_connection_signal_subscribe(
      bus, PortalRequest::destination, "org.freedesktop.portal.Request", "Response", path.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &waiter, nullptr);
}

gboolean onTimeout(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

std::atomic<bool> abandoned{false};

// Wakes the wait now and then, so a long wait sees abandonWaits() and its caller's giving up.
struct Check {
  bool gaveUp = false;
  const std::function<bool()>* giveUp = nullptr;
};

gboolean onCheck(gpointer data) {
  auto* check = static_cast<Check*>(data);
  if (!abandoned && !(check->giveUp && *check->giveUp && (*check->giveUp)()))
    return G_SOURCE_CONTINUE;
  check->gaveUp = true;
  return G_SOURCE_REMOVE;
}

struct SourceGone {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourcePtr = std::unique_ptr<GSource, SourceGone>;

SourcePtr attach(GSource* source, GSourceFunc callback, void* flag, GMainContext* context) {
  g_source_set_callback(source, callback, flag, nullptr);
  g_source_attach(source, context);
  return SourcePtr(source);
}

// Listens on its own thread for the Response of a request given up, up to kLateAnswerWait or
// until abandonWaits(), and hands it to `then`.
void hearLateAnswer(GDBusConnection* bus, const std::string& path,
                    std::function<void(const PortalResponse&)> then) {
  g_object_ref(bus);
  std::thread([bus, path, then = std::move(then)] {
    const BusPtr owned(bus);
    std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    Waiter waiter;
    const guint subscription = subscribe(bus, path, waiter);
    bool timedOut = false;
    Check gaveUp;
    {
      const SourcePtr timer =
          attach(g_timeout_source_new(static_cast<guint>(
                     std::chrono::milliseconds(PortalRequest::kLateAnswerWait).count())),
                 onTimeout, &timedOut, context.get());
      const SourcePtr check = attach(g_timeout_source_new(250), onCheck, &gaveUp, context.get());
      while (!waiter.answered && !timedOut && !gaveUp.gaveUp && !abandoned)
        g_main_context_iteration(context.get(), TRUE);
    }
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context.get());
    if (!waiter.answered) return;
    PortalResponse late;
    late.status = waiter.code <= 2 ? static_cast<PortalResponse::Status>(waiter.code)
                                   : PortalResponse::Status::ended;
    late.results = std::move(waiter.results);
    then(late);
  }).detach();
}

}  // namespace

std::optional<std::string> PortalResponse::string(const char* key) const {
  if (!results) return std::nullopt;
  VariantPtr value(g_variant_lookup_value(results.get(), key, nullptr));
  if (!value || !(g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
                  g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)))
    return std::nullopt;
  return std::string(g_variant_get_string(value.get(), nullptr));
}

BusPtr PortalRequest::openBus(const std::string& address, std::string& error) {
  GError* raw = nullptr;
  GDBusConnection* bus =
      address.empty() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw)
                      : g_dbus_connection_new_for_address_sync(
                            address.c_str(),
                            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                            nullptr, nullptr, &raw);
  ErrorPtr failure(raw);
  if (!bus) error = failure ? failure->message : "no session bus";
  return BusPtr(bus);
}

void PortalRequest::abandonWaits() { abandoned = true; }

std::string PortalRequest::desktopBackend() {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  std::string desktops = current ? current : "";
  for (char& c : desktops) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto names = [&](const std::string& desktop) {
    return (":" + desktops + ":").find(":" + desktop + ":") != std::string::npos;
  };
  if (names("gnome")) return "org.freedesktop.impl.portal.desktop.gnome";
  if (names("kde")) return "org.freedesktop.impl.portal.desktop.kde";
  return {};
}

std::string PortalRequest::nameOwner(GDBusConnection* bus, const std::string& name) {
  if (!bus || name.empty()) return {};
  VariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 25000,
      nullptr, nullptr));
  if (!reply) return {};
  const gchar* owner = nullptr;
  g_variant_get(reply.get(), "(&s)", &owner);
  return owner ? owner : "";
}

PortalResponse PortalRequest::call(GDBusConnection* bus, const char* interface, const char* method,
                                   GVariant* arguments, std::chrono::milliseconds timeout,
                                   const std::function<void()>& taken,
                                   std::function<void(const PortalResponse&)> lateAnswer,
                                   const std::function<bool()>& giveUp) {
  PortalResponse response;
  VariantPtr owned(g_variant_ref_sink(arguments));
  if (!bus) {
    response.error = "no session bus";
    return response;
  }
  std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
  g_main_context_push_thread_default(context.get());

  // Subscribed before the call: the Response may come before the call's own reply is read.
  const std::string token = newToken();
  std::string path = requestPath(bus, token);
  Waiter waiter;
  guint subscription = subscribe(bus, path, waiter);

  using std::chrono::milliseconds;
  const auto began = std::chrono::steady_clock::now();
  const auto callWait = std::clamp<std::int64_t>(timeout.count(), 1, 25000);
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus, destination, objectPath, interface, method, withToken(owned.get(), token),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(callWait), nullptr, &raw));
  ErrorPtr failure(raw);
  // A portal that did not reply in time may be stalled behind its desktop and still take the
  // request up later: a dialog it then shows is answered, and a shot it takes is written, on
  // the path the token names. The request is waited for as any other, so what it brings is
  // taken (a shot read and deleted, never left on disk) and an Allow is not lost.
  const bool stalled =
      !reply && failure && g_error_matches(failure.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  if (reply || stalled) {
    if (reply) {
      const gchar* handle = nullptr;
      g_variant_get(reply.get(), "(&o)", &handle);
      // A portal that ignores the token answers on the path it names.
      if (path != handle) {
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        path = handle;
        subscription = subscribe(bus, path, waiter);
      }
      if (taken) taken();
    }
    const auto waited =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began);
    bool timedOut = false;
    Check gaveUp{false, &giveUp};
    const SourcePtr timer = attach(g_timeout_source_new(static_cast<guint>(
                                       std::max<std::int64_t>((timeout - waited).count(), 0))),
                                   onTimeout, &timedOut, context.get());
    const SourcePtr check = attach(g_timeout_source_new(250), onCheck, &gaveUp, context.get());
    while (!waiter.answered && !timedOut && !gaveUp.gaveUp && !abandoned)
      g_main_context_iteration(context.get(), TRUE);
    if (waiter.answered) {
      response.status = waiter.code <= 2 ? static_cast<PortalResponse::Status>(waiter.code)
                                         : PortalResponse::Status::ended;
      response.results = std::move(waiter.results);
    } else {
      response.status = PortalResponse::Status::timedOut;
      response.error = std::string(method) + (timedOut    ? ": no answer from the portal in time"
                                              : abandoned ? ": given up, Lumo is quitting"
                                                          : ": given up");
      response.givenUp = !timedOut && !abandoned;
      VariantPtr closed(g_dbus_connection_call_sync(
          bus, destination, path.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
          nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
      if (lateAnswer) hearLateAnswer(bus, path, std::move(lateAnswer));
    }
  } else {
    response.error = failure ? failure->message : std::string(method) + " failed";
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  // Dispatch what is still queued so no callback outlives `waiter`.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  g_main_context_pop_thread_default(context.get());
  return response;
}

}  // namespace lumo
