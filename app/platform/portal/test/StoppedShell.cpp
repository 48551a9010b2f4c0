/*
 * Finds the process that owns org.gnome.Shell on the bus, and keeps a given process stopped with
 * SIGSTOP until resume() or the destructor sends SIGCONT.
 */
#include "app/platform/portal/test/StoppedShell.hpp"

#include "app/platform/portal/PortalRequest.hpp"

#include <signal.h>

namespace lumo::test {

int shellPid() {
  std::string error;
  const BusPtr bus = PortalRequest::openBus({}, error);
  if (!bus) return 0;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", "org.gnome.Shell"), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr));
  if (!reply) return 0;
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  return static_cast<int>(pid);
}

StoppedShell::StoppedShell(int pid) : pid_(pid) {
  // kill() takes 0 or a negative number as a process group, so shellPid()'s 0 must never reach it.
  stopped_ = pid_ > 0 && ::kill(pid_, SIGSTOP) == 0;
}

void StoppedShell::resume() {
  if (stopped_) ::kill(pid_, SIGCONT);
  stopped_ = false;
}

}  // namespace lumo::test
