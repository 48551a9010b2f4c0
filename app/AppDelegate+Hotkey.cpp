// The summon hot key: Ctrl+Alt+K by default, from anywhere, opens the day card. On Wayland
// no client may grab keys: on KDE the GlobalShortcuts portal delivers the key; elsewhere the
// desktop's own binding runs `lumo --summon` instead.
#include "app/AppDelegate.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/HudCard.hpp"
#include "app/cards/InterstitialCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/KeyForwardingPanel.hpp"
#include "app/island/NotchIsland.hpp"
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
  const DesktopSession session = DesktopSession::detect();
  if (session.isWayland() && session.desktop == DesktopSession::Desktop::kde) {
    if (portalShortcuts_) return;
    // Named the same every launch: KDE keeps the key the operator gives it in its settings
    // (5.27 binds none itself). Pressed, it does what `lumo --summon` does.
    portalShortcuts_ = std::make_unique<PortalShortcuts>(
        "lumo_summon",
        std::vector<PortalShortcuts::Shortcut>{
            {"summon", "Show Lumo's day", summonHotkeyConfig().shortcutText()}},
        [this](const std::string&) {
          QMetaObject::invokeMethod(
              this,
              [this] {
                log("hotkey", "the desktop's shortcut portal says the summon key was pressed");
                summonFromCommand();
              },
              Qt::QueuedConnection);
        });
    log("hotkey", "KDE session: registering the summon shortcut through the desktop portal");
    return;
  }
  if (session.isWayland()) {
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

bool AppDelegate::keyboardToPushedCard() {
  if (!island_) return false;
  NotchIsland& drawer = island_->drawer();
  // A day card Lumo pushed is summoned over as before: the summon rebuilds it with its
  // first row chosen. So is the space's arrival whisper: its rows are the day card's, and
  // the day card is what the person left their field for, so the draft goes back there.
  const DayCardPresenter* day = island_->dayCard();
  const HudCard* dayCard = day ? day->presentedDayCard() : nullptr;
  const PresentedSurface* hosted = drawer.hostedCard();
  if (!drawer.holdsPushedCard() ||
      (dayCard && hosted == static_cast<const PresentedSurface*>(dayCard)) ||
      dynamic_cast<const InterstitialCard*>(hosted))
    return false;
  // A card Lumo put up by itself can be worked by keys too: the summon key gives it the
  // keyboard, and a second press opens the day card.
  log("summon", "the card on show takes the keyboard; the next summon opens the day card");
  drawer.takeKeyboard();
  return true;
}

void AppDelegate::summonFromHotkey() {
  log("hotkey", "summoned");
  if (keyboardToPushedCard()) return;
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
  if (keyboardToPushedCard()) return;
  presentDay(90, true);
}

}  // namespace lumo
