#include "app/drafting/QtTaskRunner.hpp"

#include <QMetaObject>

namespace lumo {

QtTaskRunner::QtTaskRunner(int maxThreads, QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(maxThreads);
  pool_.setObjectName("lumo-tasks");
}

QtTaskRunner::~QtTaskRunner() { pool_.waitForDone(); }

void QtTaskRunner::runInBackground(std::function<void()> work) {
  ++*pending_;
  pool_.start([pending = pending_, work = std::move(work)] {
    work();
    --*pending;
  });
}

void QtTaskRunner::runOnMain(std::function<void()> fn) {
  ++*pending_;
  // Queued even from the GUI thread: callers rely on it running after they return. A call
  // dropped with the runner leaves the count behind with it.
  QMetaObject::invokeMethod(
      this,
      [pending = pending_, fn = std::move(fn)] {
        fn();
        --*pending;
      },
      Qt::QueuedConnection);
}

}  // namespace lumo
