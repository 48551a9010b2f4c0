#include "kit/shell/HotkeyGrab.hpp"

#include <array>
#include <limits>
#include <utility>

namespace lumo {

namespace {

// Key positions of the ANSI layout and the key symbol each carries unshifted.
constexpr std::array<std::pair<int, std::uint32_t>, 70> kAnsiKeys{{
    {0, 'a'},      {1, 's'},      {2, 'd'},      {3, 'f'},      {4, 'h'},      {5, 'g'},
    {6, 'z'},      {7, 'x'},      {8, 'c'},      {9, 'v'},      {11, 'b'},     {12, 'q'},
    {13, 'w'},     {14, 'e'},     {15, 'r'},     {16, 'y'},     {17, 't'},     {18, '1'},
    {19, '2'},     {20, '3'},     {21, '4'},     {22, '6'},     {23, '5'},     {24, '='},
    {25, '9'},     {26, '7'},     {27, '-'},     {28, '8'},     {29, '0'},     {30, ']'},
    {31, 'o'},     {32, 'u'},     {33, '['},     {34, 'i'},     {35, 'p'},     {36, 0xff0d},
    {37, 'l'},     {38, 'j'},     {39, '\''},    {40, 'k'},     {41, ';'},     {42, '\\'},
    {43, ','},     {44, '/'},     {45, 'n'},     {46, 'm'},     {47, '.'},     {48, 0xff09},
    {49, ' '},     {50, '`'},     {51, 0xff08},  {53, 0xff1b},  {96, 0xffc2},  {97, 0xffc3},
    {98, 0xffc4},  {99, 0xffc0},  {100, 0xffc5}, {101, 0xffc6}, {103, 0xffc8}, {109, 0xffc7},
    {111, 0xffc9}, {118, 0xffc1}, {120, 0xffbf}, {122, 0xffbe}, {123, 0xff51}, {124, 0xff53},
    {125, 0xff54}, {126, 0xff52}, {115, 0xff50}, {119, 0xff57},
}};

}  // namespace

std::optional<std::uint32_t> HotkeyGrab::keysymForKeyCode(std::int64_t keyCode) {
  for (const auto& [code, keysym] : kAnsiKeys) {
    if (code == keyCode) return keysym;
  }
  return std::nullopt;
}

HotkeyGrabPlan HotkeyGrab::plan(const HotkeyConfig& config) {
  if (config.keyCode < 0 || config.keyCode > std::numeric_limits<std::uint32_t>::max()) {
    return {std::nullopt, "key code " + std::to_string(config.keyCode) + " is out of range"};
  }
  const auto keysym = keysymForKeyCode(config.keyCode);
  if (!keysym) {
    return {std::nullopt, "key code " + std::to_string(config.keyCode) + " has no known key"};
  }
  using M = HotkeyConfig::Modifiers;
  const auto& mods = config.modifiers;
  if (!mods.has(M::command) && !mods.has(M::option) && !mods.has(M::control)) {
    return {std::nullopt, "the shortcut has no command, option or control key"};
  }
  std::uint16_t mask = 0;
  if (mods.has(M::command) || mods.has(M::control)) mask |= controlMask;
  if (mods.has(M::option)) mask |= mod1Mask;
  if (mods.has(M::shift)) mask |= shiftMask;
  return {HotkeyGrab{*keysym, mask}, {}};
}

std::vector<std::uint16_t> HotkeyGrab::modifierVariants() const {
  return {modifiers, std::uint16_t(modifiers | lockMask), std::uint16_t(modifiers | mod2Mask),
          std::uint16_t(modifiers | lockMask | mod2Mask)};
}

}  // namespace lumo
