#include "kit/base/Log.hpp"

#include "kit/base/Text.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

namespace lumo {
namespace {

std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

std::function<void(const std::string&)>& logSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

void writeLine(std::string line) {
  std::lock_guard lock(logMutex());
  if (auto& sink = logSink()) {
    sink(line);
    return;
  }
  line += '\n';
  // One write per line so concurrent writers never interleave within a line; a short
  // write to a pipe is finished rather than dropped.
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or broken stdout must not take the process down
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

constexpr std::string_view kPrefix = "lumo \u27EB ";

}  // namespace

void log(std::string_view area, std::string_view message) {
  std::string line;
  line.reserve(kPrefix.size() + area.size() + 2 + message.size() + 1);
  // Messages quote names and replies from outside: no control character reaches the
  // operator's terminal.
  line.append(kPrefix).append(area).append(": ").append(text::withoutControls(message));
  writeLine(std::move(line));
}

void log(std::string_view message) {
  std::string line;
  line.reserve(kPrefix.size() + message.size() + 1);
  line.append(kPrefix).append(text::withoutControls(message));
  writeLine(std::move(line));
}

ScopedLogCapture::ScopedLogCapture(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(logMutex());
  previous_ = std::exchange(logSink(), std::move(sink));
}

ScopedLogCapture::~ScopedLogCapture() {
  std::lock_guard lock(logMutex());
  logSink() = std::move(previous_);
}

}  // namespace lumo
