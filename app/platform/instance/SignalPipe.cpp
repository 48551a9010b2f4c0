/*
 * Turns Unix signals into events of the Qt loop. After install, the handler writes a byte to one
 * non-blocking pipe, and the notifier made by listen runs the callback, which has to drain the
 * pipe or it fires again.
 */
#include "app/platform/instance/SignalPipe.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace lumo {

namespace {

// The write end of the pipe of each signal: the handler gets only the signal's number.
int writeFds[NSIG] = {};

void onSignal(int signal) {
  // write may change errno under the code the signal interrupted.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(writeFds[signal], &byte, 1);
  errno = saved;
}

}  // namespace

void SignalPipe::install(std::initializer_list<int> numbers) {
  if (fds_[0] >= 0) return;
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : numbers) {
    // Set before the handler is active: a signal arriving earlier would write to descriptor 0.
    writeFds[signal] = fds_[1];
    ::sigaction(signal, &action, nullptr);
  }
}

bool SignalPipe::listen(std::function<void()> readable) const {
  if (fds_[0] < 0 || !QCoreApplication::instance()) return false;
  auto* notifier =
      new QSocketNotifier(fds_[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, std::move(readable));
  return true;
}

bool SignalPipe::drain() const {
  char buffer[64];
  bool any = false;
  while (::read(fds_[0], buffer, sizeof buffer) > 0) any = true;
  return any;
}

}  // namespace lumo
