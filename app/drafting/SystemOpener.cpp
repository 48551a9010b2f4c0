#include "app/drafting/SystemOpener.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/platform/session/DesktopSession.hpp"
#include "app/platform/session/DesktopWindows.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/platform/x11/X11Ewmh.hpp"
#include "app/platform/x11/X11Focus.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/model/Environment.hpp"

namespace lumo {

struct SystemOpener::Impl {
  DesktopEntryIndex index;
  std::shared_ptr<DesktopWindows> desktop;
  xcb_connection_t* connection = nullptr;
  std::optional<X11Ewmh> ewmh;

  std::vector<std::uint32_t> clients() const {
    std::vector<std::uint32_t> out;
    if (!ewmh) {
      // No window manager to ask (a Wayland session): the desktop's own list.
      if (desktop)
        for (const auto& w : desktop->clientWindows()) out.push_back(w.id);
      return out;
    }
    if (auto list = ewmh->clients(connection)) out.assign(list->begin(), list->end());
    return out;
  }
};

namespace {

struct GErrorOwner {
  GError* error = nullptr;
  ~GErrorOwner() {
    if (error) g_error_free(error);
  }
};

// A launch context whose environment lacks the model keys: an application Lumo opens a
// file with has no use for the operator's key.
struct ScrubbedLaunchContext {
  GAppLaunchContext* context = g_app_launch_context_new();
  ScrubbedLaunchContext() {
    for (const auto& name : modelKeyVariables())
      g_app_launch_context_unsetenv(context, name.c_str());
  }
  ~ScrubbedLaunchContext() { g_object_unref(context); }
  ScrubbedLaunchContext(const ScrubbedLaunchContext&) = delete;
  ScrubbedLaunchContext& operator=(const ScrubbedLaunchContext&) = delete;
};

}  // namespace

SystemOpener::SystemOpener(DesktopEntryIndex index, std::shared_ptr<DesktopWindows> desktop)
    : impl_(std::make_unique<Impl>()) {
  impl_->index = std::move(index);
  impl_->desktop = std::move(desktop);
  // On Wayland the X server holds only XWayland clients: the desktop seam speaks there.
  if (std::getenv("DISPLAY") && !DesktopSession::detect().isWayland()) {
    impl_->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(impl_->connection)) {
      xcb_disconnect(impl_->connection);
      impl_->connection = nullptr;
    } else {
      impl_->ewmh = X11Ewmh::intern(impl_->connection);
    }
  }
}

SystemOpener::~SystemOpener() {
  if (impl_->connection) xcb_disconnect(impl_->connection);
}

bool SystemOpener::openFile(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  const bool ok = openUri(uri);
  g_free(uri);
  return ok;
}

bool SystemOpener::openUri(const std::string& uri) {
  GErrorOwner e;
  ScrubbedLaunchContext launch;
  const bool ok = g_app_info_launch_default_for_uri(uri.c_str(), launch.context, &e.error);
  if (!ok)
    // GIO's message may name the file: its error code only.
    log("drafting", "could not open a file (error " +
                        (e.error ? std::to_string(e.error->code) : std::string("?")) + ")");
  return ok;
}

bool SystemOpener::launch(const std::string& desktopID) {
  if (desktopID.empty() || desktopID.find('/') != std::string::npos) return false;
  GDesktopAppInfo* info = g_desktop_app_info_new((desktopID + ".desktop").c_str());
  if (!info) return false;
  GErrorOwner e;
  ScrubbedLaunchContext context;
  const bool ok = g_app_info_launch(G_APP_INFO(info), nullptr, context.context, &e.error);
  g_object_unref(info);
  return ok;
}

std::optional<std::uint32_t> SystemOpener::activeWindow() const {
  if (!impl_->ewmh) return impl_->desktop ? impl_->desktop->activeWindow() : std::nullopt;
  return impl_->ewmh->active(impl_->connection);
}

std::optional<int> SystemOpener::keyboardProcess() const {
  const DesktopSession session = DesktopSession::detect();
  if (!session.isWayland()) return std::nullopt;
  if (session.desktop == DesktopSession::Desktop::gnome ||
      session.desktop == DesktopSession::Desktop::kde) {
    // XWayland's window manager (mutter, KWin) names the X window with the keyboard on the
    // root, and none while a native window has it. Asked at a summon only: a connection of
    // its own for the question, whichever platform Qt draws on.
    // Asked on the summon's (main) thread, so bounded: XWayland may be stopped while the
    // compositor and its own windows live on.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return std::nullopt;
    return x11KeyboardProcess(display, std::chrono::milliseconds(1000));
  }
  const char* sway = std::getenv("SWAYSOCK");
  if (session.desktop != DesktopSession::Desktop::wlroots || !sway || !*sway) return std::nullopt;
  const auto focus = SwayIpc::focus(sway);
  if (!focus || !focus->window) return std::nullopt;
  return focus->pid;
}

bool SystemOpener::hasWindow(std::uint32_t window) const {
  const auto clients = impl_->clients();
  return std::find(clients.begin(), clients.end(), window) != clients.end();
}

bool SystemOpener::requestActivation(std::uint32_t window) {
  if (impl_->ewmh) {
    // A pager's request, which focus-stealing prevention honours.
    impl_->ewmh->requestActivation(impl_->connection, window, XCB_WINDOW_NONE);
    xcb_flush(impl_->connection);
    return true;
  }
  // Without a window manager to ask, the desktop raises the window's process, where it
  // can (sway); elsewhere nothing brings the window back.
  const auto pid = impl_->desktop ? impl_->desktop->windowPid(window) : std::nullopt;
  return pid && impl_->desktop->activateProcess(*pid);
}

bool SystemOpener::awaitActive(std::uint32_t window, int waitMs) {
  const QDeadlineTimer deadline(waitMs);
  const auto* app = QCoreApplication::instance();
  const bool onMain = !app || QThread::currentThread() == app->thread();
  while (activeWindow() != window) {
    if (deadline.hasExpired()) return false;
    // The desktop's news of the new front arrives as events of the main thread (sway's
    // focus among them): taken here when waiting there (no input meanwhile), else the main
    // thread takes them while this one polls.
    if (onMain) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QThread::msleep(20);
  }
  return true;
}

bool SystemOpener::activateWindow(std::uint32_t window, int waitMs) {
  return requestActivation(window) && awaitActive(window, waitMs);
}

bool SystemOpener::activateApp(const std::optional<std::string>& bundleID,
                               const std::optional<std::string>& appName) {
  const auto clients = impl_->clients();
  const auto identify = [&](std::uint32_t w) -> std::optional<AppIdentity> {
    if (!impl_->desktop) return std::nullopt;
    const auto d = impl_->desktop->describe(w);
    return impl_->index.identify(d.gtkApplicationID, d.wmInstance, d.wmClass);
  };
  if (bundleID && !bundleID->empty()) {
    for (auto w : clients) {
      const auto id = identify(w);
      if (id && id->id == *bundleID) return activateWindow(w);
    }
    if (impl_->index.byId(*bundleID)) return launch(*bundleID);
  }
  if (appName && !appName->empty()) {
    const std::string wanted = text::foldCase(*appName);
    for (auto w : clients) {
      const auto d = impl_->desktop ? impl_->desktop->describe(w) : DesktopWindow{};
      const auto id = identify(w);
      const bool byClass = d.wmClass && text::foldCase(*d.wmClass) == wanted;
      const bool byName = id && id->name && text::foldCase(*id->name) == wanted;
      if (byClass || byName) return activateWindow(w);
    }
  }
  return false;
}

}  // namespace lumo
