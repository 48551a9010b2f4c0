/*
 * Opens a bus connection of its own and makes blocking calls on it, keeping GLib errors as
 * strings. A failed connect leaves the connection null, and later calls then return null or empty.
 * The strings outlast a later success, so judge a call by its reply.
 */
#include "app/platform/kde/KdeBus.hpp"

namespace lumo {

KdeBus::KdeBus(const std::string& address) {
  GError* error = nullptr;
  std::string bus = address;
  if (bus.empty()) {
    gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (found) bus = found;
    g_free(found);
    if (error) {
      take(error);
      return;
    }
  }
  // Unlike g_bus_get_sync, this never hands out the shared connection, so the destructor can close
  // it without cutting off other users.
  connection_ = g_dbus_connection_new_for_address_sync(
      bus.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (error) take(error);
  // Closing the bus must not end this process.
  if (connection_) g_dbus_connection_set_exit_on_close(connection_, FALSE);
}

KdeBus::~KdeBus() {
  if (!connection_) return;
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

std::string KdeBus::uniqueName() const {
  const gchar* name = connection_ ? g_dbus_connection_get_unique_name(connection_) : nullptr;
  return name ? name : "";
}

GVariant* KdeBus::call(const char* service, const char* path, const char* interface,
                       const char* method, GVariant* arguments, const char* replyType,
                       std::chrono::milliseconds timeout) {
  if (!connection_) {
    // Sinking the floating reference first lets the unref free the arguments, which a sent call
    // would have consumed.
    if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
    return nullptr;
  }
  GError* error = nullptr;
  // A service that is not running is not started; the call fails instead, as it does when the
  // reply's type differs from replyType.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, service, path, interface, method, arguments,
      replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      static_cast<gint>(timeout.count()), nullptr, &error);
  if (error) take(error);
  return reply;
}

void KdeBus::take(GError*& error) {
  if (!error) return;
  error_ = error->message;
  // Null for a local failure such as a timeout, which then clears the name an earlier call left.
  gchar* remote = g_dbus_error_get_remote_error(error);
  errorName_ = remote ? remote : "";
  g_free(remote);
  g_clear_error(&error);
}

}  // namespace lumo
