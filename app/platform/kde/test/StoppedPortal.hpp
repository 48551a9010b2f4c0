#pragma once
// A desktop service stopped (SIGSTOP) as a loaded desktop stops it, found by its bus name.
// glib's headers (KdeBus's) before Qt's: include this first.
#include "app/platform/kde/KdeBus.hpp"

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace lumo::test {

// The pid now holding `name` on the desktop's bus, started by the bus when no one holds it
// yet (a test run alone finds the portal not yet activated).
inline std::optional<pid_t> holderOf(KdeBus& bus, const std::string& name) {
  if (GVariant* started =
          bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "StartServiceByName", g_variant_new("(su)", name.c_str(), 0u), "(u)",
                   std::chrono::seconds(30)))
    g_variant_unref(started);
  GVariant* pid = bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
  if (!pid) return std::nullopt;
  guint32 value = 0;
  g_variant_get(pid, "(u)", &value);
  g_variant_unref(pid);
  return pid_t(value);
}

// A process stopped as a loaded desktop stops it, and always let go.
struct Stopped {
  explicit Stopped(pid_t pid) : pid(pid) { ok = ::kill(pid, SIGSTOP) == 0; }
  ~Stopped() { resume(); }
  void resume() {
    if (ok) ::kill(pid, SIGCONT);
    ok = false;
  }
  pid_t pid;
  bool ok = false;
};

}  // namespace lumo::test
