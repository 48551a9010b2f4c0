#pragma once
#include <functional>
#include <memory>

namespace lumo {

// The one thread that talks to the accessibility bus. libatspi is not thread-safe and
// runs on a GLib main context; this thread owns a context of its own (Qt dispatches the
// default one, which must never run accessibility work), so every libatspi call in the
// process happens here, through post().
class AtSpiWorker {
 public:
  AtSpiWorker();
  ~AtSpiWorker();  // finishes the job in progress, drops the queued ones, ends the thread
  AtSpiWorker(const AtSpiWorker&) = delete;
  AtSpiWorker& operator=(const AtSpiWorker&) = delete;

  // Runs `job` on the worker thread, after the jobs posted before it.
  void post(std::function<void()> job);
  // False when the accessibility bus could not be reached (jobs still run; their reads
  // answer empty).
  bool isReady() const;
  // True on the worker thread.
  bool isWorkerThread() const;

  static AtSpiWorker& shared();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
