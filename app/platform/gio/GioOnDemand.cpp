// GIO's functions, resolved at their first call rather than linked: the assistant at rest
// calls none of them (they open files, read desktop settings and speak to portals and KWin
// when asked), and a linked GIO mapped it with libmount, libblkid and libselinux for the
// whole life of the process, about 0.7 MB resident. Each function the app calls has its
// stand-in here, with GIO's own declaration (the headers check the signature); a call to
// one not listed fails at link time, and it is added here.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "kit/base/SharedLibrary.hpp"

namespace {

// GIO is a hard dependency: without it the process stops, as a failed link at start would.
void* gioSymbol(const char* name) {
  return lumo::SharedLibrary::kept("libgio-2.0.so.0").required(name);
}

}  // namespace

#define LUMO_GIO(ret, name, params, args)                                       \
  extern "C" ret name params {                                                  \
    static const auto real = reinterpret_cast<ret(*) params>(gioSymbol(#name)); \
    return real args;                                                           \
  }

// An entry takes the return type, the name, the parameters as declared and the same parameters by
// name in the same order; a function without parameters has (void) and (). A variadic function
// cannot be added this way, as its extra arguments have no names to pass on. Some entries are
// reached only through GIO's macros: G_TYPE_APP_INFO calls g_app_info_get_type and G_IO_ERROR
// calls g_io_error_quark. Arguments and results pass through untouched, so GIO's rules on
// ownership and errors hold as they are. g_free and g_object_unref belong to GLib and GObject, not
// GIO, so they have no entry.
LUMO_GIO(GType, g_app_info_get_type, (void), ())
LUMO_GIO(gboolean, g_app_info_launch,
         (GAppInfo * appinfo, GList* files, GAppLaunchContext* context, GError** error),
         (appinfo, files, context, error))
LUMO_GIO(gboolean, g_app_info_launch_default_for_uri,
         (const char* uri, GAppLaunchContext* context, GError** error), (uri, context, error))
LUMO_GIO(GAppLaunchContext*, g_app_launch_context_new, (void), ())
LUMO_GIO(void, g_app_launch_context_unsetenv, (GAppLaunchContext * context, const char* variable),
         (context, variable))
LUMO_GIO(GDBusConnection*, g_bus_get_sync,
         (GBusType bus_type, GCancellable* cancellable, GError** error),
         (bus_type, cancellable, error))
LUMO_GIO(gchar*, g_dbus_address_get_for_bus_sync,
         (GBusType bus_type, GCancellable* cancellable, GError** error),
         (bus_type, cancellable, error))
LUMO_GIO(GVariant*, g_dbus_connection_call_sync,
         (GDBusConnection * connection, const gchar* bus_name, const gchar* object_path,
          const gchar* interface_name, const gchar* method_name, GVariant* parameters,
          const GVariantType* reply_type, GDBusCallFlags flags, gint timeout_msec,
          GCancellable* cancellable, GError** error),
         (connection, bus_name, object_path, interface_name, method_name, parameters, reply_type,
          flags, timeout_msec, cancellable, error))
LUMO_GIO(GVariant*, g_dbus_connection_call_with_unix_fd_list_sync,
         (GDBusConnection * connection, const gchar* bus_name, const gchar* object_path,
          const gchar* interface_name, const gchar* method_name, GVariant* parameters,
          const GVariantType* reply_type, GDBusCallFlags flags, gint timeout_msec,
          GUnixFDList* fd_list, GUnixFDList** out_fd_list, GCancellable* cancellable,
          GError** error),
         (connection, bus_name, object_path, interface_name, method_name, parameters, reply_type,
          flags, timeout_msec, fd_list, out_fd_list, cancellable, error))
LUMO_GIO(gboolean, g_dbus_connection_close_sync,
         (GDBusConnection * connection, GCancellable* cancellable, GError** error),
         (connection, cancellable, error))
LUMO_GIO(const gchar*, g_dbus_connection_get_unique_name, (GDBusConnection * connection),
         (connection))
LUMO_GIO(GDBusConnection*, g_dbus_connection_new_for_address_sync,
         (const gchar* address, GDBusConnectionFlags flags, GDBusAuthObserver* observer,
          GCancellable* cancellable, GError** error),
         (address, flags, observer, cancellable, error))
LUMO_GIO(guint, g_dbus_connection_register_object,
         (GDBusConnection * connection, const gchar* object_path,
          GDBusInterfaceInfo* interface_info, const GDBusInterfaceVTable* vtable,
          gpointer user_data, GDestroyNotify user_data_free_func, GError** error),
         (connection, object_path, interface_info, vtable, user_data, user_data_free_func, error))
LUMO_GIO(void, g_dbus_connection_set_exit_on_close,
         (GDBusConnection * connection, gboolean exit_on_close), (connection, exit_on_close))
LUMO_GIO(guint, g_dbus_connection_signal_subscribe,
         (GDBusConnection * connection, const gchar* sender, const gchar* interface_name,
          const gchar* member, const gchar* object_path, const gchar* arg0, GDBusSignalFlags flags,
          GDBusSignalCallback callback, gpointer user_data, GDestroyNotify user_data_free_func),
         (connection, sender, interface_name, member, object_path, arg0, flags, callback, user_data,
          user_data_free_func))
LUMO_GIO(void, g_dbus_connection_signal_unsubscribe,
         (GDBusConnection * connection, guint subscription_id), (connection, subscription_id))
LUMO_GIO(gboolean, g_dbus_connection_unregister_object,
         (GDBusConnection * connection, guint registration_id), (connection, registration_id))
LUMO_GIO(gchar*, g_dbus_error_get_remote_error, (const GError* error), (error))
LUMO_GIO(gboolean, g_dbus_error_is_remote_error, (const GError* error), (error))
LUMO_GIO(void, g_dbus_method_invocation_return_value,
         (GDBusMethodInvocation * invocation, GVariant* parameters), (invocation, parameters))
LUMO_GIO(GDBusNodeInfo*, g_dbus_node_info_new_for_xml, (const gchar* xml_data, GError** error),
         (xml_data, error))
LUMO_GIO(void, g_dbus_node_info_unref, (GDBusNodeInfo * info), (info))
LUMO_GIO(GQuark, g_io_error_quark, (void), ())
LUMO_GIO(GDesktopAppInfo*, g_desktop_app_info_new, (const char* desktop_id), (desktop_id))
LUMO_GIO(char*, g_file_get_uri, (GFile * file), (file))
LUMO_GIO(GFile*, g_file_new_for_path, (const char* path), (path))
LUMO_GIO(gboolean, g_settings_get_boolean, (GSettings * settings, const gchar* key),
         (settings, key))
LUMO_GIO(gchar*, g_settings_get_string, (GSettings * settings, const gchar* key), (settings, key))
LUMO_GIO(gchar**, g_settings_get_strv, (GSettings * settings, const gchar* key), (settings, key))
LUMO_GIO(GSettings*, g_settings_new, (const gchar* schema_id), (schema_id))
LUMO_GIO(GSettings*, g_settings_new_full,
         (GSettingsSchema * schema, GSettingsBackend* backend, const gchar* path),
         (schema, backend, path))
LUMO_GIO(GSettings*, g_settings_new_with_path, (const gchar* schema_id, const gchar* path),
         (schema_id, path))
LUMO_GIO(GSettingsSchemaKey*, g_settings_schema_get_key,
         (GSettingsSchema * schema, const gchar* name), (schema, name))
LUMO_GIO(gboolean, g_settings_schema_has_key, (GSettingsSchema * schema, const gchar* name),
         (schema, name))
LUMO_GIO(const GVariantType*, g_settings_schema_key_get_value_type, (GSettingsSchemaKey * key),
         (key))
LUMO_GIO(void, g_settings_schema_key_unref, (GSettingsSchemaKey * key), (key))
LUMO_GIO(GSettingsSchemaSource*, g_settings_schema_source_get_default, (void), ())
LUMO_GIO(GSettingsSchema*, g_settings_schema_source_lookup,
         (GSettingsSchemaSource * source, const gchar* schema_id, gboolean recursive),
         (source, schema_id, recursive))
LUMO_GIO(void, g_settings_schema_unref, (GSettingsSchema * schema), (schema))
LUMO_GIO(gboolean, g_settings_set_string,
         (GSettings * settings, const gchar* key, const gchar* value), (settings, key, value))
LUMO_GIO(gboolean, g_settings_set_strv,
         (GSettings * settings, const gchar* key, const gchar* const* value),
         (settings, key, value))
LUMO_GIO(void, g_settings_sync, (void), ())
LUMO_GIO(gint, g_unix_fd_list_append, (GUnixFDList * list, gint fd, GError** error),
         (list, fd, error))
LUMO_GIO(GUnixFDList*, g_unix_fd_list_new, (void), ())
