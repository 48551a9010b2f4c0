#include "app/drafting/QtTaskRunner.hpp"

#include <QMetaObject>

namespace lumo {

QtTaskRunner::QtTaskRunner(int maxThreads, QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(maxThreads);
  pool_.setObjectName("lumo-tasks");
}

QtTaskRunner::~QtTaskRunner() { pool_.waitForDone(); }

void QtTaskRunner::runInBackground(std::function<void()> work) { pool_.start(std::move(work)); }

void QtTaskRunner::runOnMain(std::function<void()> fn) {
  // Queued even from the GUI thread: callers rely on it running after they return.
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

}  // namespace lumo
