#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace lumo {

// Diagnostic lines on standard output: "lumo ⟫ <area>: <message>". No levels.
// Each line is written with one call so lines from threads never interleave.
void log(std::string_view area, std::string_view message);
// The variant without an area word: "lumo ⟫ <message>".
void log(std::string_view message);

// Diverts log lines (without the trailing newline) to `sink` while alive; for tests that
// assert what was logged. Not nestable across threads: install it before starting workers.
class ScopedLogCapture {
 public:
  explicit ScopedLogCapture(std::function<void(const std::string&)> sink);
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

 private:
  std::function<void(const std::string&)> previous_;
};

}  // namespace lumo
