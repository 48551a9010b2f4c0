#pragma once
// The summon shortcut, stored as "<modifiers>:<keyCode>:<label>" under "lumo.summonHotkey".
// Key codes are the hardware key positions of the original keyboard layout (40 is K); the
// app's key grab maps them to key symbols (HotkeyGrab).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

struct HotkeyConfig {
  // An option set; bits other than these four mean nothing and are ignored everywhere.
  struct Modifiers {
    std::int64_t rawValue = 0;

    static constexpr std::int64_t command = 1;
    static constexpr std::int64_t option = 2;
    static constexpr std::int64_t control = 4;
    static constexpr std::int64_t shift = 8;

    bool has(std::int64_t member) const { return (rawValue & member) != 0; }
    bool operator==(const Modifiers&) const = default;
  };

  static constexpr const char* defaultsKey = "lumo.summonHotkey";

  std::int64_t keyCode = 0;
  std::string keyLabel;
  Modifiers modifiers;

  bool operator==(const HotkeyConfig&) const = default;

  // Key code 40, label "K", command + option: "3:40:K".
  static HotkeyConfig summonDefault();

  std::string encoded() const;
  // Three pieces split at the first two colons (the label may hold colons); both numbers
  // decimal with an optional sign, within 64 bits; a non-empty label. Else nullopt.
  static std::optional<HotkeyConfig> decode(std::string_view text);
  // The stored setting, or the default when there is none or it does not decode.
  static HotkeyConfig load(const std::function<std::optional<std::string>()>& read);

  // "⌃⌥⇧⌘" order, then the upper-cased label: "⌥⌘K".
  std::string displayString() const;
  // The same shortcut as Linux menus write it: "Ctrl+Alt+K". Command and control both
  // stand for the Control key here.
  std::string shortcutText() const;
};

}  // namespace lumo
