#pragma once
// One call to a desktop portal (org.freedesktop.portal.Desktop) whose answer comes later,
// through the Response signal of a Request object, as Screenshot, CreateSession and Start
// answer. Blocking; any thread: the wait runs on a main context of its own.
// glib's headers before Qt's where both are included: Qt's `signals` macro breaks glib.
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using BusPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct PortalResponse {
  // The portal's own codes first (0, 1, 2 on the wire), then ours.
  enum class Status { success, cancelled, ended, timedOut, failed };
  Status status = Status::failed;
  VariantPtr results;    // a{sv}; null unless the portal answered
  std::string error;     // why, when the call itself failed or timed out
  bool givenUp = false;  // timedOut because the caller gave the request up early

  bool ok() const { return status == Status::success; }
  // A string or object-path member of the results, e.g. "uri" or "session_handle".
  std::optional<std::string> string(const char* key) const;
};

struct PortalRequest {
  // The session bus, or the bus at `address` when one is given; null with `error` set when
  // it cannot be reached.
  static BusPtr openBus(const std::string& address, std::string& error);

  // Calls `method` of `interface` on the portal with `arguments`, a tuple whose last member
  // is the options a{sv} (a floating reference is taken; the handle_token is added to the
  // options), and waits up to `timeout` for the Response (a request whose dialog is up: the
  // operator's answer, or the dialog closed) or until abandonWaits(); no wait is unbounded. A
  // call the portal does not reply to in time is still waited for: a stalled desktop may take
  // it up late. A request given up is closed. `taken` runs (on this thread) once the portal
  // has replied with the Request, before its Response: the desktop took the call up.
  // A portal may still answer a request given up (closing it does not stop a stalled
  // desktop): for kLateAnswerWait a thread of its own hears that answer and hands it to
  // `lateAnswer` (a shot to delete). `giveUp`, asked a few times a second while the
  // Response is awaited, ends the wait early as the bound would.
  static PortalResponse call(GDBusConnection* bus, const char* interface, const char* method,
                             GVariant* arguments, std::chrono::milliseconds timeout,
                             const std::function<void()>& taken = {},
                             std::function<void(const PortalResponse&)> lateAnswer = {},
                             const std::function<bool()>& giveUp = {});
  // Every wait in progress or to come gives up (the app quits). Any thread.
  static void abandonWaits();

  // The portal's back-end for the desktop named by XDG_CURRENT_DESKTOP (GNOME, KDE): the
  // process that holds the sessions made through the portal. Empty for other desktops.
  static std::string desktopBackend();
  // The unique name now holding `name` on `bus`; empty when none does or the bus does not
  // say. A session's back-end is the owner at its creation: when the owner changes, the
  // session went with the old one, and the portal says nothing of it.
  static std::string nameOwner(GDBusConnection* bus, const std::string& name);

  static constexpr auto kLateAnswerWait = std::chrono::minutes(15);
  static constexpr const char* destination = "org.freedesktop.portal.Desktop";
  static constexpr const char* objectPath = "/org/freedesktop/portal/desktop";
};

}  // namespace lumo
