#include "kit/shell/HotkeyConfig.hpp"

#include <charconv>

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// An optional "+" or "-" and then decimal digits only, in the signed 64-bit range.
std::optional<std::int64_t> parseInteger(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  bool negative = false;
  if (piece.front() == '+' || piece.front() == '-') {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  constexpr std::uint64_t maxPositive = std::uint64_t(INT64_MAX);
  if (!negative && magnitude > maxPositive) return std::nullopt;
  if (negative && magnitude > maxPositive + 1) return std::nullopt;
  return negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
}

}  // namespace

HotkeyConfig HotkeyConfig::summonDefault() {
  return {40, "K", Modifiers{Modifiers::command | Modifiers::option}};
}

std::string HotkeyConfig::encoded() const {
  return std::to_string(modifiers.rawValue) + ":" + std::to_string(keyCode) + ":" + keyLabel;
}

std::optional<HotkeyConfig> HotkeyConfig::decode(std::string_view text) {
  const auto first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto mods = parseInteger(text.substr(0, first));
  const auto code = parseInteger(text.substr(first + 1, second - first - 1));
  const auto label = text.substr(second + 1);
  if (!mods || !code || label.empty()) return std::nullopt;
  return HotkeyConfig{*code, std::string(label), Modifiers{*mods}};
}

HotkeyConfig HotkeyConfig::load(const std::function<std::optional<std::string>()>& read) {
  const auto stored = read ? read() : std::nullopt;
  if (!stored) return summonDefault();
  return decode(*stored).value_or(summonDefault());
}

std::string HotkeyConfig::displayString() const {
  std::string out;
  if (modifiers.has(Modifiers::control)) out += "⌃";
  if (modifiers.has(Modifiers::option)) out += "⌥";
  if (modifiers.has(Modifiers::shift)) out += "⇧";
  if (modifiers.has(Modifiers::command)) out += "⌘";
  return out + text::toUpper(keyLabel);
}

std::string HotkeyConfig::shortcutText() const {
  std::string out;
  if (modifiers.has(Modifiers::command) || modifiers.has(Modifiers::control)) out += "Ctrl+";
  if (modifiers.has(Modifiers::option)) out += "Alt+";
  if (modifiers.has(Modifiers::shift)) out += "Shift+";
  return out + text::toUpper(keyLabel);
}

}  // namespace lumo
