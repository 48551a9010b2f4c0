#include "app/platform/keyring/helper/SecretService.hpp"

#include <libsecret/secret.h>
#include <memory>
#include "app/platform/keyring/KeyringSchema.hpp"

namespace lumo {
namespace {

struct ErrorOwner {
  GError* error = nullptr;
  ~ErrorOwner() { g_clear_error(&error); }
  std::string message() const { return error && error->message ? error->message : "unknown error"; }
};

struct HashTableFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableFree>;

struct ObjectFree {
  void operator()(gpointer o) const { g_object_unref(o); }
};
using ServiceRef = std::unique_ptr<SecretService, ObjectFree>;

struct ItemListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

struct ValueFree {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValueRef = std::unique_ptr<SecretValue, ValueFree>;

Attributes attributesFor(const std::string& service, std::string_view account) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(table, g_strdup("account"), g_strndup(account.data(), account.size()));
  return Attributes(table);
}

KeyringRead unavailable(std::string reason) {
  return {KeyringRead::Outcome::unavailable, {}, std::move(reason)};
}

}  // namespace

const SecretSchema* keyringSchema() {
  static const SecretSchema* schema = secret_schema_new(
      "mx.tovel.lumo.Password", SECRET_SCHEMA_DONT_MATCH_NAME, "service",
      SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return schema;
}

namespace secret {

KeyringRead read(const std::string& serviceName, std::string_view account) {
  ErrorOwner err;
  ServiceRef service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err.error));
  if (!service) return unavailable("no Secret Service: " + err.message());

  auto attributes = attributesFor(serviceName, account);
  // No SECRET_SEARCH_UNLOCK: a read must never raise an unlock prompt, and a locked item
  // has to be reported as such rather than skipped.
  ItemList items(secret_service_search_sync(service.get(), keyringSchema(), attributes.get(),
                                            SECRET_SEARCH_ALL, nullptr, &err.error));
  if (err.error) return unavailable("keyring search failed: " + err.message());
  if (!items) return {KeyringRead::Outcome::notFound, {}, {}};

  for (GList* node = items.get(); node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) continue;
    if (!secret_item_load_secret_sync(item, nullptr, &err.error)) {
      return unavailable("keyring item could not be read: " + err.message());
    }
    ValueRef value(secret_item_get_secret(item));
    if (!value) return unavailable("keyring item holds no secret");
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {KeyringRead::Outcome::found, std::string(bytes, length), {}};
  }
  return unavailable("the keyring holding the item is locked");
}

bool write(const std::string& serviceName, std::string_view account, std::string_view secret) {
  auto attributes = attributesFor(serviceName, account);
  const std::string label = serviceName + " (" + std::string(account) + ")";
  const std::string text(secret);
  ErrorOwner err;
  const gboolean stored =
      secret_password_storev_sync(keyringSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                  label.c_str(), text.c_str(), nullptr, &err.error);
  return stored && !err.error;
}

bool unlockDefault(const std::string& serviceName) {
  ErrorOwner err;
  ServiceRef service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err.error));
  if (!service) return false;
  std::unique_ptr<SecretCollection, ObjectFree> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &err.error));
  if (err.error) return false;
  GList* objects = nullptr;
  if (collection && secret_collection_get_locked(collection.get()))
    objects = g_list_append(objects, collection.get());
  // Our items may sit in another collection that is locked: unlocking only the default one
  // would leave them out of reach.
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("service"), g_strdup(serviceName.c_str()));
  Attributes attributes(table);
  ItemList items(secret_service_search_sync(service.get(), keyringSchema(), attributes.get(),
                                            SECRET_SEARCH_ALL, nullptr, &err.error));
  if (err.error) {
    g_list_free(objects);
    return false;
  }
  for (GList* node = items.get(); node; node = node->next)
    if (secret_item_get_locked(static_cast<SecretItem*>(node->data)))
      objects = g_list_append(objects, node->data);
  if (!objects) return true;
  const gint unlocked =
      secret_service_unlock_sync(service.get(), objects, nullptr, nullptr, &err.error);
  g_list_free(objects);
  return unlocked > 0 && !err.error;
}

bool remove(const std::string& serviceName, std::string_view account) {
  auto attributes = attributesFor(serviceName, account);
  ErrorOwner err;
  secret_password_clearv_sync(keyringSchema(), attributes.get(), nullptr, &err.error);
  return err.error == nullptr;
}

}  // namespace secret
}  // namespace lumo
