#include "app/platform/reach/DesktopProbe.hpp"

// glib's headers before Qt's: Qt's `signals` macro would break a glib field of that name.
#include <gio/gio.h>

#include <QCoreApplication>
#include <QFuture>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>

#include <xcb/xcb.h>

#include "app/platform/kde/KWinWindowCapture.hpp"
#include "app/platform/kde/PortalShortcuts.hpp"
#include "app/platform/portal/RemoteDesktop.hpp"
#include "app/platform/session/DesktopSession.hpp"
#include "app/platform/sight/ScreenCaptureSight.hpp"
#include "app/platform/wayland/WaylandConnection.hpp"

namespace lumo {

namespace {

// A portal that has not answered by then is still starting (the keys are pending).
constexpr auto kPortalWait = std::chrono::seconds(3);
constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomBinding =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kCustomPaths = "custom-keybindings";
constexpr const char* kCustomFolder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, GObjectDeleter>;
struct SchemaDeleter {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct StrvDeleter {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

// Both schemas are installed: the list of custom shortcuts and the shortcut itself.
bool customShortcutSchemas() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  std::unique_ptr<GSettingsSchema, SchemaDeleter> list(
      g_settings_schema_source_lookup(source, kMediaKeys, TRUE));
  std::unique_ptr<GSettingsSchema, SchemaDeleter> one(
      g_settings_schema_source_lookup(source, kCustomBinding, TRUE));
  return list && one && g_settings_schema_has_key(list.get(), kCustomPaths);
}

std::vector<std::string> customPaths(GSettings* list) {
  std::unique_ptr<gchar*, StrvDeleter> raw(g_settings_get_strv(list, kCustomPaths));
  std::vector<std::string> paths;
  for (gchar** p = raw.get(); p && *p; ++p) paths.emplace_back(*p);
  return paths;
}

std::string stringAt(GSettings* settings, const char* key) {
  std::unique_ptr<gchar, GFreeDeleter> value(g_settings_get_string(settings, key));
  return value ? value.get() : "";
}

// The path of the custom shortcut running `command`; empty when none does.
std::string pathRunning(GSettings* list, const std::string& command) {
  for (const auto& path : customPaths(list)) {
    // Only paths of the usual form: a stray entry must not become a settings path.
    if (!path.starts_with("/") || !path.ends_with("/")) continue;
    Settings one(g_settings_new_with_path(kCustomBinding, path.c_str()));
    if (stringAt(one.get(), "command") == command) return path;
  }
  return {};
}

// Keys through the RemoteDesktop portal where it offers a keyboard. A portal that has not
// answered yet may still be starting its desktop's back-end: the keys are pending, not
// missing; and stopped while the portal gives no answer, here or to Lumo's keys.
void readKeys(DesktopFacts& facts) {
  const auto offered = RemoteDesktop::offersKeyboard(QDBusConnection::sessionBus(), kPortalWait);
  if (offered.value_or(false)) facts.keys = "RemoteDesktop portal";
  facts.keysPending = !offered;
  facts.keysRefused = RemoteDesktop::refusedThisRun();
  facts.keysUnanswered = RemoteDesktop::unansweredThisRun();
  facts.keysStalled = RemoteDesktop::stoppedAnswering();
}

// What this process's screen-text captures last came to.
DesktopFacts::Reads captureReads() {
  switch (ScreenCaptureSight::captures().state(CaptureRecord::Clock::now())) {
    case CaptureRecord::State::working:
      return DesktopFacts::Reads::working;
    case CaptureRecord::State::failing:
      return DesktopFacts::Reads::failing;
    case CaptureRecord::State::notYet:
      break;
  }
  return DesktopFacts::Reads::notYet;
}

// XWayland answers on the session's X display.
bool xwaylandAnswers() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool ok = !xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  return ok;
}

// The facts of a wlroots compositor: what its globals offer.
void readWlroots(DesktopFacts& facts, const std::vector<std::string>& globals) {
  facts.desktop = DesktopFacts::Desktop::wlroots;
  const auto has = [&globals](const char* name) {
    return std::find(globals.begin(), globals.end(), name) != globals.end();
  };
  if (has("zwp_virtual_keyboard_manager_v1")) facts.keys = "virtual keyboard";
  // Sway 1.7 copies whole outputs only, with notification and launcher surfaces its IPC
  // does not list: no window's own pixels, so windows are read through accessibility.
}

// The compositor's globals on wlroots, followed on one connection the main thread keeps:
// its registry reports each global added or removed, so the minute's read asks nothing
// and starts no worker (one a minute woke the process four more times). The connection
// is opened on a worker (its first answer is a bounded round trip) and dropped when it
// breaks; the next read opens another. Main thread only.
class FollowedGlobals {
 public:
  static FollowedGlobals& instance() {
    static auto* followed = new FollowedGlobals;  // lives as long as the process
    return *followed;
  }
  bool following() const { return connection_ != nullptr; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& global : connection_->globals()) out.push_back(global.interface);
    return out;
  }
  // Keeps `connection` when it answered; false when it did not.
  bool adopt(std::shared_ptr<WaylandConnection> connection) {
    if (!connection || !connection->isConnected() || connection->fd() < 0) return false;
    drop();
    connection_ = std::move(connection);
    notifier_ = new QSocketNotifier(connection_->fd(), QSocketNotifier::Read, qApp);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
      if (!connection_->dispatchAvailable()) drop();
    });
    return true;
  }

 private:
  void drop() {
    if (notifier_) {
      notifier_->setEnabled(false);
      // Its connection goes with it, once its own signal has returned.
      QObject::connect(notifier_, &QObject::destroyed, [kept = connection_] {});
      notifier_->deleteLater();
    }
    notifier_ = nullptr;
    connection_.reset();
  }
  std::shared_ptr<WaylandConnection> connection_;
  QSocketNotifier* notifier_ = nullptr;
};

// readInBackground on wlroots: from the followed globals at once, or from a connection
// opened on a worker, which is then kept.
void readWlrootsInBackground(bool accessibility, bool trayHost, QObject* context,
                             std::function<void(const DesktopFacts&)> done) {
  DesktopFacts facts;
  facts.accessibility = accessibility;
  facts.trayHost = trayHost;
  facts.captureReads = captureReads();
  FollowedGlobals& followed = FollowedGlobals::instance();
  if (followed.following()) {
    readWlroots(facts, followed.names());
    QMetaObject::invokeMethod(
        context, [facts, done = std::move(done)] { done(facts); }, Qt::QueuedConnection);
    return;
  }
  (void)QtConcurrent::run(
      [] { return std::make_shared<WaylandConnection>(std::string{}, std::chrono::seconds(2)); })
      .then(context,
            [facts, done = std::move(done)](std::shared_ptr<WaylandConnection> connection) mutable {
              std::vector<std::string> globals;
              for (const auto& global : connection->globals()) globals.push_back(global.interface);
              FollowedGlobals::instance().adopt(std::move(connection));
              readWlroots(facts, globals);
              done(facts);
            });
}

}  // namespace

std::vector<std::string> DesktopProbe::waylandGlobals() {
  std::vector<std::string> names;
  const WaylandConnection connection({}, std::chrono::seconds(2));
  for (const auto& global : connection.globals()) names.push_back(global.interface);
  return names;
}

DesktopFacts DesktopProbe::read(bool accessibility) {
  return read(accessibility, QSystemTrayIcon::isSystemTrayAvailable());
}

DesktopFacts DesktopProbe::readWithoutAsking(bool accessibility) {
  const DesktopSession session = DesktopSession::detect();
  if (!session.isWayland()) return read(accessibility);  // nothing there asks the bus
  DesktopFacts facts;
  facts.accessibility = accessibility;
  facts.trayHost = QSystemTrayIcon::isSystemTrayAvailable();
  switch (session.desktop) {
    case DesktopSession::Desktop::wlroots:
      facts.desktop = DesktopFacts::Desktop::wlroots;
      break;
    case DesktopSession::Desktop::gnome:
      facts.desktop = DesktopFacts::Desktop::gnome;
      facts.customShortcutSettings = customShortcutSchemas();
      facts.keysPending = true;
      break;
    case DesktopSession::Desktop::kde:
      facts.desktop = DesktopFacts::Desktop::kde;
      facts.keysPending = true;
      break;
    case DesktopSession::Desktop::other:
      facts.desktop = DesktopFacts::Desktop::other;
      break;
  }
  return facts;
}

void DesktopProbe::readInBackground(bool accessibility, QObject* context,
                                    std::function<void(const DesktopFacts&)> done) {
  const bool trayHost = QSystemTrayIcon::isSystemTrayAvailable();
  // On X11 nothing is asked of the desktop (the facts are this process's own): answered
  // from the event loop, without a worker thread started, run and ended for it each minute.
  if (!DesktopSession::detect().isWayland()) {
    QMetaObject::invokeMethod(
        context, [facts = read(accessibility, trayHost), done = std::move(done)] { done(facts); },
        Qt::QueuedConnection);
    return;
  }
  if (DesktopSession::detect().desktop == DesktopSession::Desktop::wlroots) {
    readWlrootsInBackground(accessibility, trayHost, context, std::move(done));
    return;
  }
  (void)QtConcurrent::run([accessibility, trayHost] {
    return read(accessibility, trayHost);
  }).then(context, [done = std::move(done)](const DesktopFacts& facts) { done(facts); });
}

DesktopFacts DesktopProbe::read(bool accessibility, bool trayHost) {
  const DesktopSession session = DesktopSession::detect();
  DesktopFacts facts;
  facts.accessibility = accessibility;
  facts.trayHost = trayHost;
  if (!session.isWayland()) {
    facts.keys = "XTest";
    facts.capture = "X11 capture";
    facts.captureState = DesktopFacts::Capture::live;
    facts.captureReads = captureReads();
    return facts;
  }
  // What this app's own back-ends can use: on wlroots our virtual keyboard; on GNOME the
  // buffers XWayland keeps of X clients; on KDE KWin's ScreenShot2 and the GlobalShortcuts
  // portal. On GNOME and KDE keys go through
  // the RemoteDesktop portal where it offers a keyboard (it asks the operator at the first key).
  switch (session.desktop) {
    case DesktopSession::Desktop::wlroots:
      readWlroots(facts, waylandGlobals());
      break;
    case DesktopSession::Desktop::gnome: {
      facts.desktop = DesktopFacts::Desktop::gnome;
      facts.customShortcutSettings = customShortcutSchemas();
      readKeys(facts);
      // X clients' own buffers on XWayland; native windows are read through accessibility.
      if (xwaylandAnswers()) {
        facts.capture = "XWayland";
        facts.captureState = DesktopFacts::Capture::live;
      }
      break;
    }
    case DesktopSession::Desktop::kde: {
      facts.desktop = DesktopFacts::Desktop::kde;
      readKeys(facts);
      KWinWindowCapture kwin;
      if (kwin.isConnected()) {
        facts.capture = "KWin ScreenShot2";
        facts.captureState = kwin.mayCapture() ? DesktopFacts::Capture::live
                                               : DesktopFacts::Capture::permissionPending;
      }
      // Bound only when Lumo's own session is, and the portal answers now: a portal that
      // answers a property says nothing of a session it never made.
      const auto own = PortalShortcuts::sessionState();
      const bool answers = PortalShortcuts::available();
      if (answers || own) facts.summonKey = "GlobalShortcuts portal";
      facts.summonKeyBound = answers && own == PortalShortcuts::State::bound;
      facts.summonKeyStalled = !answers || own == PortalShortcuts::State::failed;
      break;
    }
    case DesktopSession::Desktop::other:
      facts.desktop = DesktopFacts::Desktop::other;
      break;
  }
  facts.captureReads = captureReads();
  return facts;
}

bool DesktopProbe::addGnomeShortcut(const std::string& name, const std::string& command,
                                    const std::string& accelerator) {
  if (!customShortcutSchemas()) return false;
  Settings list(g_settings_new(kMediaKeys));
  std::string path = pathRunning(list.get(), command);
  // One an earlier Lumo added with the bare command, which runs only with Lumo on PATH.
  if (path.empty()) path = pathRunning(list.get(), DesktopReach::summonCommand);
  const bool isNew = path.empty();
  auto paths = customPaths(list.get());
  if (isNew) {
    const std::set<std::string> taken(paths.begin(), paths.end());
    for (int n = 0; path.empty(); ++n) {
      const std::string candidate = kCustomFolder + std::string("custom") + std::to_string(n) + "/";
      if (!taken.count(candidate)) path = candidate;
    }
  }
  Settings one(g_settings_new_with_path(kCustomBinding, path.c_str()));
  bool ok = g_settings_set_string(one.get(), "name", name.c_str()) &&
            g_settings_set_string(one.get(), "command", command.c_str()) &&
            g_settings_set_string(one.get(), "binding", accelerator.c_str());
  if (ok && isNew) {
    paths.push_back(path);
    std::vector<const gchar*> raw;
    for (const auto& p : paths) raw.push_back(p.c_str());
    raw.push_back(nullptr);
    ok = g_settings_set_strv(list.get(), kCustomPaths, raw.data());
  }
  g_settings_sync();
  return ok;
}

std::string DesktopProbe::gnomeShortcutFor(const std::string& command) {
  if (!customShortcutSchemas()) return {};
  Settings list(g_settings_new(kMediaKeys));
  const std::string path = pathRunning(list.get(), command);
  if (path.empty()) return {};
  Settings one(g_settings_new_with_path(kCustomBinding, path.c_str()));
  return stringAt(one.get(), "binding");
}

}  // namespace lumo
