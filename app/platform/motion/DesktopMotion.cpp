#include "app/platform/motion/DesktopMotion.hpp"

#include <gio/gio.h>

#include <memory>

namespace lumo {

namespace {

struct Unref {
  void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
  void operator()(GSettings* s) const { g_object_unref(s); }
};

// Settings holding a Boolean `key`, or none. g_settings_new aborts the process for a
// schema that is not installed; a lookup in the schema source answers "none" instead.
std::unique_ptr<GSettings, Unref> booleanSettings(const char* schemaId, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  std::unique_ptr<GSettingsSchema, Unref> schema(
      g_settings_schema_source_lookup(source, schemaId, TRUE));
  if (!schema || !g_settings_schema_has_key(schema.get(), key)) return nullptr;
  std::unique_ptr<GSettingsSchemaKey, decltype(&g_settings_schema_key_unref)> entry(
      g_settings_schema_get_key(schema.get(), key), &g_settings_schema_key_unref);
  if (!g_variant_type_equal(g_settings_schema_key_get_value_type(entry.get()),
                            G_VARIANT_TYPE_BOOLEAN)) {
    return nullptr;
  }
  return std::unique_ptr<GSettings, Unref>(g_settings_new_full(schema.get(), nullptr, nullptr));
}

}  // namespace

bool DesktopMotion::switchedOff(const char* schemaId, const char* key) {
  const auto settings = booleanSettings(schemaId, key);
  return settings && !g_settings_get_boolean(settings.get(), key);
}

bool DesktopMotion::reduced() {
  // Animated views ask often: one settings object for the process, which the backend
  // keeps current as the desktop changes the value.
  static const std::unique_ptr<GSettings, Unref> settings =
      booleanSettings("org.gnome.desktop.interface", "enable-animations");
  return settings && !g_settings_get_boolean(settings.get(), "enable-animations");
}

}  // namespace lumo
