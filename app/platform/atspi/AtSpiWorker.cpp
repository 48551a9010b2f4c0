#include "app/platform/atspi/AtSpiWorker.hpp"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/platform/atspi/AtSpiMainContext.hpp"

namespace lumo {
namespace {

// libatspi aborts the process when it is set up without a session bus (its connection is
// null), so the bus is asked first; without one there is no accessibility at all. Asked
// through libdbus, which libatspi itself speaks, on a private connection closed at once:
// GIO's shared bus would keep its worker thread and state for the life of the process.
bool sessionBusAnswers() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  if (!bus) return false;
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return true;
}

}  // namespace

struct AtSpiWorker::Impl {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;
  std::thread::id threadId;
  std::atomic<bool> ready{false};

  ~Impl() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
};

AtSpiWorker::AtSpiWorker() : impl_(std::make_unique<Impl>()) {
  std::promise<void> started;
  auto done = started.get_future();
  impl_->thread = std::thread([impl = impl_.get(), &started] {
    // Named, so a count of the process's wakes by thread tells this one from the others.
    ::pthread_setname_np(::pthread_self(), "lumo-atspi");
    impl->threadId = std::this_thread::get_id();
    g_main_context_push_thread_default(impl->context);
    // Before atspi_init: every connection the library sets up, its bus included, is served
    // by this thread's context from the start, never by the default one (see
    // AtSpiMainContext.hpp).
    setAtSpiConnectionContext(impl->context);
    // Read timeouts: one query of an application that stopped answering costs at most
    // this long (milliseconds); walks and samples add their own overall budget.
    const bool ok = sessionBusAnswers() && atspi_init() >= 0;  // 1: already initialised
    if (ok) {
      atspi_set_main_context(impl->context);
      atspi_set_timeout(500, 2000);
    }
    impl->ready = ok;
    started.set_value();
    g_main_loop_run(impl->loop);
    if (ok) atspi_exit();
    setAtSpiConnectionContext(nullptr);
    g_main_context_pop_thread_default(impl->context);
  });
  done.wait();
}

AtSpiWorker::~AtSpiWorker() {
  g_main_context_invoke(
      impl_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop);
  impl_->thread.join();
}

void AtSpiWorker::post(std::function<void()> job) { postAt(G_PRIORITY_DEFAULT, std::move(job)); }

void AtSpiWorker::postFirst(std::function<void()> job) { postAt(G_PRIORITY_HIGH, std::move(job)); }

void AtSpiWorker::postAt(int priority, std::function<void()> job) {
  auto* heap = std::make_unique<std::function<void()>>(std::move(job)).release();
  auto* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap,
      [](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      });
  g_source_attach(source, impl_->context);
  g_source_unref(source);
}

bool AtSpiWorker::isReady() const { return impl_->ready; }

bool AtSpiWorker::isWorkerThread() const { return std::this_thread::get_id() == impl_->threadId; }

void AtSpiJobScope::post(std::function<void()> job) {
  AtSpiWorker::shared().post([state = state_, job = std::move(job)] {
    {
      std::lock_guard lock(state->mutex);
      if (!state->open) return;
      state->running = true;
    }
    job();
    {
      std::lock_guard lock(state->mutex);
      state->running = false;
    }
    state->idle.notify_all();
  });
}

void AtSpiJobScope::close() {
  std::unique_lock lock(state_->mutex);
  state_->open = false;
  state_->idle.wait(lock, [&] { return !state_->running; });
}

AtSpiWorker& AtSpiWorker::shared() {
  static AtSpiWorker worker;
  return worker;
}

}  // namespace lumo
