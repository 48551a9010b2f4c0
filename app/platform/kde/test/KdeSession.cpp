// glib's headers before Qt's: Qt's `signals` macro would break a glib field of that name.
#include <gio/gio.h>

#include "app/platform/kde/test/KdeSession.hpp"

#include "app/platform/kde/KdeBus.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>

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

namespace {

// The first line of the file the environment variable `name` names; with `wait`, waited for
// up to a minute until it holds one (KWin starts XWayland after it is up).
std::string firstLineOf(const char* name, bool wait) {
  const std::string file = KdeSession::env(name);
  std::string line;
  if (file.empty()) return line;
  const auto read = [&] {
    std::ifstream in(file);
    return static_cast<bool>(std::getline(in, line)) && !line.empty();
  };
  if (wait)
    (void)QTest::qWaitFor(read, 60000);
  else
    read();
  return line;
}

}  // namespace

std::string KdeSession::xDisplay() { return firstLineOf("LUMO_TEST_KDE_DISPLAY_FILE", true); }

// The cookie's file is written before the display's and stays empty where KWin's XWayland
// takes no cookie (KWin 5.27): read as it is once the display is named, never waited for.
std::string KdeSession::xAuthority() {
  return xDisplay().empty() ? std::string() : firstLineOf("LUMO_TEST_KDE_XAUTHORITY_FILE", false);
}

bool KdeSession::runScript(const std::string& script) {
  static int serial = 0;
  const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++serial);
  const std::string file = env("XDG_RUNTIME_DIR") + "/lumo-kde-test-" + tag + ".js";
  const std::string plugin = "lumo-kde-test-" + tag;
  std::ofstream(file) << script;
  KdeBus bus;
  GVariant* loaded = bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                              g_variant_new("(ss)", file.c_str(), plugin.c_str()), "(i)");
  bool ran = false;
  if (loaded) {
    gint32 id = -1;
    g_variant_get(loaded, "(i)", &id);
    g_variant_unref(loaded);
    const std::string path = "/" + std::to_string(id);
    GVariant* done = id >= 0 ? bus.call("org.kde.KWin", path.c_str(), "org.kde.kwin.Script", "run",
                                        nullptr, nullptr)
                             : nullptr;
    ran = done != nullptr;
    if (done) g_variant_unref(done);
    // Run at once; unloaded once KWin has had a moment to run it.
    QTest::qWait(300);
    GVariant* unloaded = bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                  "unloadScript", g_variant_new("(s)", plugin.c_str()), "(b)");
    if (unloaded) g_variant_unref(unloaded);
  }
  std::remove(file.c_str());
  return ran;
}

}  // namespace lumo::test
