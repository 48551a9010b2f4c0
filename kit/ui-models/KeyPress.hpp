#pragma once
#include <string>

namespace lumo {

// A key as the cards see it: what the key is, never a platform key code.
struct KeyPress {
  // `menu`: the keyboard's menu key, or Shift+F10, which open a menu where a pointer would
  // right-click.
  enum class Key { other, returnKey, escape, up, down, left, right, tab, backspace, space, menu };
  enum Modifier : unsigned { none = 0, shift = 1, control = 2, alt = 4, meta = 8 };

  Key key = Key::other;
  std::string text;  // what the key types, when it types something
  unsigned modifiers = none;

  static KeyPress escape() { return {Key::escape, "\x1b", none}; }
  static KeyPress returnKey() { return {Key::returnKey, "\r", none}; }
  bool operator==(const KeyPress&) const = default;
};

}  // namespace lumo
