#pragma once
// One global shortcut on X11: the key is grabbed on the root window (once per Caps Lock /
// Num Lock combination) and its presses arrive through Qt's native event filter.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <vector>
#include "kit/shell/HotkeyConfig.hpp"

namespace lumo {

class X11Hotkey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit X11Hotkey(QObject* parent = nullptr);
  ~X11Hotkey() override;

  // Replaces any earlier grab. False, silently, when another client holds the chord;
  // false with one log line when the shortcut cannot be grabbed here (no X11, a key
  // outside the table, no command/option/control).
  bool registerHotkey(const HotkeyConfig& config);
  void unregisterHotkey();
  bool isRegistered() const { return !grabbed_.empty(); }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void activated();

 private:
  struct Grab {
    std::uint8_t keycode;
    std::uint16_t modifiers;
  };
  std::vector<Grab> grabbed_;
  std::uint16_t modifiers_ = 0;
  bool filtering_ = false;
};

}  // namespace lumo
