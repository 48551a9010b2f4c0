#pragma once
// A keyboard on the test compositor's seat for as long as it lives: sway makes a window
// active only while its seat has one, and the test desktop has no input devices.
#include <memory>
#include <string>

namespace lumo::test {

class SeatKeyboard {
 public:
  explicit SeatKeyboard(const std::string& waylandSocket);
  ~SeatKeyboard();
  SeatKeyboard(const SeatKeyboard&) = delete;
  SeatKeyboard& operator=(const SeatKeyboard&) = delete;

  bool ok() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo::test
