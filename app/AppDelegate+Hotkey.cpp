// The summon hot key: Ctrl+Alt+K by default, from anywhere, opens the day card. On Wayland
// no client may grab keys; the desktop's own binding runs `lumo --summon` instead.
#include "app/AppDelegate.hpp"
#include "app/island/KeyForwardingPanel.hpp"
#include "app/onboarding/CeremonyPanel.hpp"
#include "app/onboarding/OnboardingController.hpp"
#include "app/platform/hotkey/X11Hotkey.hpp"
#include "app/platform/session/DesktopSession.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

HotkeyConfig AppDelegate::summonHotkeyConfig() const {
  return HotkeyConfig::load(
      [this] { return defaults().optionalString(HotkeyConfig::defaultsKey); });
}

void AppDelegate::registerSummonHotkey() {
  // An X11 grab on a Wayland session would hear the key only over XWayland windows.
  if (DesktopSession::detect().isWayland()) {
    log("hotkey", "Wayland session: the desktop's shortcut runs `lumo --summon`");
    return;
  }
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

void AppDelegate::summonFromCommand() {
  log("summon", "asked by `lumo --summon`");
  // The first-run ceremony is what there is to show until it ends.
  if (onboarding_ && onboarding_->panel().isVisible()) {
    log("summon", "the first-run ceremony stays in front");
    onboarding_->panel().window()->raise();
    return;
  }
  presentDay(90, true);
}

}  // namespace lumo
