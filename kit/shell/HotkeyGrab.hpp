#pragma once
// How the summon shortcut becomes an X11 key grab: the stored key code (a hardware key
// position of the original layout) picks a key symbol from a fixed ANSI table, and the
// modifiers become X11 modifier masks. The app turns the symbol into this display's key
// code and grabs it once per Caps Lock / Num Lock combination.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "kit/shell/HotkeyConfig.hpp"

namespace lumo {

struct HotkeyGrabPlan;

struct HotkeyGrab {
  // X11 core modifier masks (protocol constants).
  static constexpr std::uint16_t shiftMask = 1;
  static constexpr std::uint16_t lockMask = 2;
  static constexpr std::uint16_t controlMask = 4;
  static constexpr std::uint16_t mod1Mask = 8;   // Alt
  static constexpr std::uint16_t mod2Mask = 16;  // Num Lock

  std::uint32_t keysym = 0;
  std::uint16_t modifiers = 0;

  bool operator==(const HotkeyGrab&) const = default;

  // The grab for a shortcut, or the reason there is none: a key code beyond 32 bits or
  // outside the table, or no command, option or control (a bare or shift-only grab would
  // take the key away from every other application).
  static HotkeyGrabPlan plan(const HotkeyConfig& config);

  // The key symbol of a key position, when the table has one.
  static std::optional<std::uint32_t> keysymForKeyCode(std::int64_t keyCode);

  // The modifier sets to grab, so the shortcut works whatever the lock keys say.
  std::vector<std::uint16_t> modifierVariants() const;
};

struct HotkeyGrabPlan {
  std::optional<HotkeyGrab> grab;
  std::string refusal;  // why there is no grab
};

}  // namespace lumo
