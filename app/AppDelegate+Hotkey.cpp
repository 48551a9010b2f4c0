// The summon hot key: Ctrl+Alt+K by default, from anywhere, opens the day card.
#include "app/AppDelegate.hpp"
#include "app/platform/hotkey/X11Hotkey.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

HotkeyConfig AppDelegate::summonHotkeyConfig() const {
  return HotkeyConfig::load(
      [this] { return defaults().optionalString(HotkeyConfig::defaultsKey); });
}

void AppDelegate::registerSummonHotkey() {
  if (!hotkey_) {
    hotkey_ = new X11Hotkey(this);
    connect(hotkey_, &X11Hotkey::activated, this, &AppDelegate::summonFromHotkey,
            Qt::QueuedConnection);
  }
  hotkey_->registerHotkey(summonHotkeyConfig());
}

void AppDelegate::summonFromHotkey() {
  log("hotkey", "summoned");
  presentDay(90, true);
}

}  // namespace lumo
