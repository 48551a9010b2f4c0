#include "app/platform/diagnostics/MetricKitDiagnosticsSubscriber.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/shell/DiagnosticPayloads.hpp"

namespace lumo {

namespace fs = std::filesystem;

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

std::atomic<int> recordFd{-1};

// Only async-signal-safe calls: write(2), backtrace (warmed up at install, so it does not
// load anything now) and backtrace_symbols_fd; then the default action ends the process.
void onFatalSignal(int signal) {
  const int fd = recordFd.exchange(-1);
  if (fd >= 0) {
    char line[32] = "signal ";
    int at = 7;
    char digits[12];
    int n = 0;
    for (int value = signal; value > 0 && n < 11; value /= 10) digits[n++] = char('0' + value % 10);
    while (n > 0 && at < 30) line[at++] = digits[--n];
    line[at++] = '\n';
    (void)!::write(fd, line, static_cast<size_t>(at));
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

}  // namespace

MetricKitDiagnosticsSubscriber::MetricKitDiagnosticsSubscriber(const Workspace& workspace)
    : dir_(workspace.agentDir() / "diagnostics") {
  std::error_code ec;
  fs::create_directories(dir_, ec);
}

MetricKitDiagnosticsSubscriber::~MetricKitDiagnosticsSubscriber() = default;

bool MetricKitDiagnosticsSubscriber::install() {
  if (installed_) return true;
  record_ = dir_ / DiagnosticPayloads::crashMarkerName(static_cast<int>(::getpid()));
  const int fd =
      ::open(record_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // Loads the unwinder now, not inside the handler. No frame is walked: that would keep
  // this executable's unwind tables resident (~0.2 MB), which only a throw reads otherwise.
  void* warm[1];
  ::backtrace(warm, 0);

  // The handler runs on a stack of its own, so a stack overflow is recorded too. Mapped,
  // so its pages take no memory until a handler runs on them.
  static const std::size_t altStackSize = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
  static void* const altStack = ::mmap(nullptr, altStackSize, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (altStack != MAP_FAILED) {
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = altStackSize;
    ::sigaltstack(&stack, nullptr);
  }

  if (const int previous = recordFd.exchange(fd); previous >= 0) ::close(previous);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  ::sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
  installed_ = true;
  return true;
}

void MetricKitDiagnosticsSubscriber::finishCleanly() {
  if (!installed_) return;
  if (const int fd = recordFd.exchange(-1); fd >= 0) ::close(fd);
  std::error_code ec;
  fs::remove(record_, ec);
  installed_ = false;
}

std::vector<fs::path> MetricKitDiagnosticsSubscriber::collectLeftovers(
    const std::function<bool(int)>& running, const std::string& appVersion) const {
  const int self = static_cast<int>(::getpid());
  return DiagnosticPayloads::collectCrashRecords(
      dir_, [&](int pid) { return pid == self || running(pid); }, std::chrono::system_clock::now(),
      appVersion);
}

}  // namespace lumo
