#include "app/platform/keyring/test/TestKeyring.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <cstdlib>
#include "app/platform/keyring/KeyringSchema.hpp"
#include "kit/base/Uuid.hpp"

namespace lumo::test {
namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr int kTimeoutMs = 10000;

std::string takeError(GError*& error) {
  std::string message = error && error->message ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

GVariant* bytes(const std::string& s) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, s.data(), s.size(), 1);
}

}  // namespace

bool keyringAvailableForTests() { return std::getenv("LUMO_TEST_KEYRING") != nullptr; }

std::string uniqueTestService() { return "mx.tovel.lumo.test-" + newUuid(); }

std::string storeInLockedCollection(const std::string& service, const std::string& account,
                                    const std::string& secret) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return "no session bus: " + takeError(error);

  GVariant* opened = g_dbus_connection_call_sync(
      bus, kBusName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
      g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
  if (!opened) return "OpenSession: " + takeError(error);
  GVariant* output = nullptr;
  const gchar* sessionPath = nullptr;
  g_variant_get(opened, "(v&o)", &output, &sessionPath);
  const std::string session = sessionPath;
  g_variant_unref(output);
  g_variant_unref(opened);

  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string(("lumo locked " + newUuid()).c_str()));
  GVariant* master = g_variant_new("(o@ay@ays)", session.c_str(), bytes(""),
                                   bytes("lumo-locked-test"), "text/plain");
  GVariant* created = g_dbus_connection_call_sync(
      bus, kBusName, "/org/freedesktop/secrets",
      "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "CreateWithMasterPassword",
      g_variant_new("(a{sv}@(oayays))", &properties, master), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
  if (!created) return "CreateWithMasterPassword: " + takeError(error);
  const gchar* collectionPath = nullptr;
  g_variant_get(created, "(&o)", &collectionPath);
  const std::string collection = collectionPath;
  g_variant_unref(created);

  if (!secret_password_store_sync(keyringSchema(), collection.c_str(), "lumo locked item",
                                  secret.c_str(), nullptr, &error, "service", service.c_str(),
                                  "account", account.c_str(), nullptr)) {
    return "store: " + takeError(error);
  }

  const gchar* paths[] = {collection.c_str(), nullptr};
  GVariant* locked = g_dbus_connection_call_sync(
      bus, kBusName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
      g_variant_new("(^ao)", paths), G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
      nullptr, &error);
  if (!locked) return "Lock: " + takeError(error);
  g_variant_unref(locked);
  g_object_unref(bus);
  return {};
}

}  // namespace lumo::test
