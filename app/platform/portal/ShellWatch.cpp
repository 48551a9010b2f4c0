/*
 * Asks GNOME Shell for one property over and over on a background thread and turns timeouts and
 * later replies into stalled_ and back_. Callers read these through stalled() and sinceBack(),
 * with mutex_ guarding both and stop_. The question itself goes out without the lock, so a slow
 * shell does not hold up the readers.
 */
#include "app/platform/portal/ShellWatch.hpp"

#include "app/platform/portal/PortalRequest.hpp"

namespace lumo {

ShellWatch::ShellWatch(std::string busAddress)
    : thread_([this, address = std::move(busAddress)] { run(address); }) {}

ShellWatch::~ShellWatch() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // The notify cuts only the pause short; a question already out is waited for, up to kAnswerWait.
  thread_.join();
}

bool ShellWatch::stalled() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

std::optional<ShellWatch::Clock::duration> ShellWatch::sinceBack() const {
  std::lock_guard lock(mutex_);
  if (stalled_ || !back_) return std::nullopt;
  return Clock::now() - *back_;
}

void ShellWatch::run(std::string busAddress) {
  std::string error;
  const BusPtr bus = PortalRequest::openBus(busAddress, error);
  // Without a bus the thread ends here, and stalled() stays false.
  if (!bus) return;
  for (;;) {
    GError* raw = nullptr;
    // A property the shell's own script answers, on the loop its dialogs run on.
    const VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"), nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(std::chrono::milliseconds(kAnswerWait).count()), nullptr, &raw));
    const bool timedOut = !reply && raw && g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    if (raw) g_error_free(raw);
    std::unique_lock lock(mutex_);
    if (timedOut) {
      stalled_ = true;
    } else if (stalled_) {
      // Any answer, an error included: the shell reads its bus again.
      stalled_ = false;
      back_ = Clock::now();
    }
    if (wake_.wait_for(lock, kEvery, [this] { return stop_; })) return;
  }
}

}  // namespace lumo
