#pragma once
#include <optional>
#include <string>

namespace lumo {

// The snapshot of the assistant's activity that the live notch takes on every refresh.
struct NotchSignals {
  bool callActive = false;
  int callMinutes = 0;
  std::optional<std::string> handPhrase;
  bool distilling = false;
  int needsYou = 0;
  bool operator==(const NotchSignals&) const = default;
};

// The collapsed notch's state. `minutes` for a call, `text` for a hand, `count` for needsYou.
struct NotchCollapsed {
  enum class Kind { needsYou, call, hand, idle, reading };
  Kind kind = Kind::idle;
  int number = 0;
  std::string text;

  bool isWorking() const {
    return kind == Kind::call || kind == Kind::hand || kind == Kind::reading;
  }
  std::string label() const;
  bool operator==(const NotchCollapsed&) const = default;
};

struct NotchStatusModel {
  // Pending items alone leave the notch idle: the needsYou case is never produced here.
  static NotchCollapsed collapsed(const NotchSignals& state);
  // callCaught: how many segments of the live call have been transcribed so far.
  static std::optional<std::string> nowLine(const NotchSignals& state, int callCaught);
};

}  // namespace lumo
