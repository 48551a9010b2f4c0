// glib's headers before Qt's: Qt's `signals` macro would break a glib field of that name.
#include <gio/gio.h>

#include "app/platform/kde/test/KdeSession.hpp"

#include "app/platform/kde/KdeBus.hpp"

namespace lumo::test {

bool KdeSession::press(const std::string& component, const std::string& id) {
  KdeBus bus;
  const std::string path = "/component/" + component;
  GVariant* names = bus.call("org.kde.kglobalaccel", path.c_str(), "org.kde.kglobalaccel.Component",
                             "shortcutNames", nullptr, "(as)");
  if (!names) return false;
  bool held = false;
  GVariantIter* each = nullptr;
  g_variant_get(names, "(as)", &each);
  const gchar* name = nullptr;
  while (!held && g_variant_iter_next(each, "&s", &name)) held = id == name;
  g_variant_iter_free(each);
  g_variant_unref(names);
  if (!held) return false;
  GVariant* done = bus.call("org.kde.kglobalaccel", path.c_str(), "org.kde.kglobalaccel.Component",
                            "invokeShortcut", g_variant_new("(s)", id.c_str()), nullptr);
  if (done) g_variant_unref(done);
  return done != nullptr;
}

}  // namespace lumo::test
