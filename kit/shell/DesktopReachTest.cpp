#include "kit/shell/DesktopReach.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Desktop = DesktopFacts::Desktop;
using Capture = DesktopFacts::Capture;

DesktopFacts swayWithEverything() {
  DesktopFacts facts;
  facts.desktop = Desktop::wlroots;
  facts.trayHost = true;
  facts.accessibility = true;
  facts.keys = "virtual keyboard";
  facts.capture = "screencopy";
  facts.captureState = Capture::live;
  facts.captureReads = DesktopFacts::Reads::working;
  return facts;
}

TEST(DesktopReach, HealthNamesWhatIsLiveAndWhatIsMissing) {
  struct Case {
    std::string name;
    DesktopFacts facts;
    std::optional<HealthState> state;  // none: no item
    std::string detail;
  };
  DesktopFacts x11;
  x11.keys = "XTest";
  x11.capture = "X11 capture";
  x11.captureState = Capture::live;
  x11.captureReads = DesktopFacts::Reads::working;
  DesktopFacts x11NoTray = x11;
  x11NoTray.trayHost = false;
  DesktopFacts swayNoTray = swayWithEverything();
  swayNoTray.trayHost = false;
  DesktopFacts gnome;
  gnome.desktop = Desktop::gnome;
  gnome.trayHost = false;
  gnome.accessibility = true;
  gnome.keys = "RemoteDesktop portal";
  gnome.capture = "Screenshot portal";
  gnome.captureState = Capture::permissionPending;
  DesktopFacts gnomeAsking = gnome;
  gnomeAsking.captureState = Capture::permissionAsking;
  DesktopFacts gnomeRequested = gnome;
  gnomeRequested.captureState = Capture::permissionRequested;
  DesktopFacts gnomeStalled = gnome;
  gnomeStalled.captureState = Capture::permissionStalled;
  DesktopFacts gnomeRefused = gnome;
  gnomeRefused.captureState = Capture::permissionRefused;
  DesktopFacts kde;
  kde.desktop = Desktop::kde;
  kde.accessibility = true;
  kde.capture = "KWin ScreenShot2";
  kde.captureState = Capture::live;
  kde.captureReads = DesktopFacts::Reads::working;
  kde.summonKey = "GlobalShortcuts portal";
  kde.summonKeyBound = true;
  DesktopFacts kdeBare = kde;
  kdeBare.captureState = Capture::permissionPending;
  kdeBare.summonKey.reset();
  DesktopFacts kdePortalStarting = kde;
  kdePortalStarting.keysPending = true;
  // The portal silent at launch: no key path known, and it stopped answering.
  DesktopFacts kdeKeysStalledAtLaunch = kdePortalStarting;
  kdeKeysStalledAtLaunch.keysStalled = true;
  // Silent mid-session: the key path is known, its keys go unanswered.
  DesktopFacts kdeKeysStalledMidSession = kde;
  kdeKeysStalledMidSession.keys = "RemoteDesktop portal";
  kdeKeysStalledMidSession.keysStalled = true;
  DesktopFacts gnomeKeysRefused = gnome;
  gnomeKeysRefused.keysRefused = true;
  DesktopFacts gnomeKeysUnanswered = gnome;
  gnomeKeysUnanswered.keysUnanswered = true;
  gnomeKeysUnanswered.trayHost = true;
  // The person's way back stays on offer while the portal is silent too.
  DesktopFacts gnomeKeysUnansweredAndStalled = gnomeKeysUnanswered;
  gnomeKeysUnansweredAndStalled.keysStalled = true;
  DesktopFacts gnomeXWayland = gnome;
  gnomeXWayland.capture = "XWayland";
  gnomeXWayland.captureState = Capture::live;
  gnomeXWayland.captureReads = DesktopFacts::Reads::working;
  DesktopFacts gnomeUnread = gnomeXWayland;
  gnomeUnread.captureReads = DesktopFacts::Reads::notYet;
  DesktopFacts gnomeFailing = gnomeXWayland;
  gnomeFailing.captureReads = DesktopFacts::Reads::failing;
  DesktopFacts kdeUnbound = kde;
  kdeUnbound.summonKeyBound = false;
  DesktopFacts kdeStalled = kdeUnbound;
  kdeStalled.summonKeyStalled = true;
  kdeStalled.captureReads = DesktopFacts::Reads::failing;
  DesktopFacts swayAccessibleOnly = swayWithEverything();
  swayAccessibleOnly.capture.reset();
  swayAccessibleOnly.captureState = Capture::none;
  DesktopFacts bare;
  bare.desktop = Desktop::other;
  const std::vector<Case> cases = {
      {"x11 with a tray", x11, std::nullopt, ""},
      {"x11 without a tray", x11NoTray, HealthState::degraded,
       "X11: keys through XTest, screen text through X11 capture; no tray, so Lumo shows no "
       "icon: open it with `lumo --summon`, its shortcut or the Lumo launcher"},
      {"sway with everything", swayWithEverything(), HealthState::ok,
       "Wayland (wlroots): accessibility, keys through virtual keyboard, screen text through "
       "screencopy, tray icon"},
      {"sway without a tray", swayNoTray, HealthState::degraded,
       "Wayland (wlroots): accessibility, keys through virtual keyboard, screen text through "
       "screencopy; no tray, so Lumo shows no icon: open it with `lumo --summon`, its "
       "shortcut or the Lumo launcher"},
      {"gnome before the screenshot permission, no dialog up", gnome, HealthState::degraded,
       "Wayland (GNOME): accessibility, keys through RemoteDesktop portal; screen text is "
       "stopped until the desktop allows screenshots; Lumo shows the desktop's dialog again at "
       "a later screen read; no tray, so Lumo shows no icon: open it with `lumo --summon`, its "
       "shortcut or the Lumo launcher"},
      {"gnome while its screenshot dialog is up", gnomeAsking, HealthState::degraded,
       "Wayland (GNOME): accessibility, keys through RemoteDesktop portal; screen text waits "
       "until the desktop's screenshot dialog is answered; if none is on screen, Lumo asks "
       "again later; no tray, so Lumo shows no icon: open it with `lumo --summon`, its "
       "shortcut or the Lumo launcher"},
      {"gnome stalled at the screenshot request", gnomeRequested, HealthState::degraded,
       "Wayland (GNOME): accessibility, keys through RemoteDesktop portal; screen text waits "
       "for the desktop to put up its screenshot dialog; Lumo asks again if it never does; no "
       "tray, so Lumo shows no icon: open it with `lumo --summon`, its shortcut or the Lumo "
       "launcher"},
      {"gnome stalled with its screenshot dialog due", gnomeStalled, HealthState::degraded,
       "Wayland (GNOME): accessibility, keys through RemoteDesktop portal; screen text waits: "
       "the desktop stopped answering while its screenshot dialog was due, so a dialog it "
       "shows may do nothing; Lumo closes the request and asks again with a fresh dialog "
       "shortly after the desktop answers again; no tray, so Lumo shows no icon: open it with "
       "`lumo --summon`, its shortcut or the Lumo launcher"},
      {"gnome after screenshots were refused", gnomeRefused, HealthState::degraded,
       "Wayland (GNOME): accessibility, keys through RemoteDesktop portal; screen text is "
       "stopped: you refused screenshots in the desktop's dialog; to resume, remove the "
       "refusal (`flatpak permission-remove screenshot screenshot`) and Lumo asks again at its "
       "next screen read; no tray, so Lumo shows no icon: open it with `lumo --summon`, its "
       "shortcut or the Lumo launcher"},
      {"kde with its back-ends", kde, HealthState::degraded,
       "Wayland (KDE): accessibility, screen text through KWin ScreenShot2, summon key through "
       "GlobalShortcuts portal, tray icon; no way to press keys, so replies are copied for you "
       "to paste"},
      {"gnome after the keys prompt was refused", gnomeKeysRefused, HealthState::degraded,
       "Wayland (GNOME): accessibility; you refused the desktop's prompt for keys, so replies "
       "are copied for you to paste; screen text is stopped until the desktop allows "
       "screenshots; Lumo shows the desktop's dialog again at a later screen read; no tray, so "
       "Lumo shows no icon: open it with `lumo --summon`, its shortcut or the Lumo launcher"},
      {"gnome after the keys prompt went unanswered", gnomeKeysUnanswered, HealthState::degraded,
       "Wayland (GNOME): accessibility, tray icon; keys are stopped: the desktop's keys prompt "
       "got no answer in time, so replies are copied for you to paste; to resume, choose Ask "
       "for keys again and the desktop prompts at the next key; screen text is stopped until "
       "the desktop allows screenshots; Lumo shows the desktop's dialog again at a later "
       "screen read"},
      {"gnome after the keys prompt went unanswered, the portal silent",
       gnomeKeysUnansweredAndStalled, HealthState::degraded,
       "Wayland (GNOME): accessibility, tray icon; keys are stopped: the desktop's keys prompt "
       "got no answer in time, so replies are copied for you to paste; to resume, choose Ask "
       "for keys again and the desktop prompts at the next key; screen text is stopped until "
       "the desktop allows screenshots; Lumo shows the desktop's dialog again at a later "
       "screen read"},
      {"kde while the portal starts", kdePortalStarting, HealthState::degraded,
       "Wayland (KDE): accessibility, screen text through KWin ScreenShot2, summon key through "
       "GlobalShortcuts portal, tray icon; the desktop's portal has not said yet whether keys "
       "can be pressed; asked again shortly"},
      {"kde while the keys portal is stopped at launch", kdeKeysStalledAtLaunch,
       HealthState::degraded,
       "Wayland (KDE): accessibility, screen text through KWin ScreenShot2, summon key through "
       "GlobalShortcuts portal, tray icon; keys are stopped: the desktop's keys portal stopped "
       "answering; they come back by themselves once it answers"},
      {"kde while the keys portal is stopped mid-session", kdeKeysStalledMidSession,
       HealthState::degraded,
       "Wayland (KDE): accessibility, screen text through KWin ScreenShot2, summon key through "
       "GlobalShortcuts portal, tray icon; keys are stopped: the desktop's keys portal stopped "
       "answering; they come back by themselves once it answers"},
      {"kde before KWin reads the launcher, without the portal", kdeBare, HealthState::degraded,
       "Wayland (KDE): accessibility, tray icon; no way to press keys, so replies are copied for "
       "you to paste; screen text waits until KWin reads Lumo's launcher; no shortcut portal, "
       "so the summon key is a shortcut of your own running `lumo --summon`"},
      {"gnome reading X clients through XWayland", gnomeXWayland, HealthState::degraded,
       "Wayland (GNOME): accessibility, keys through RemoteDesktop portal, screen text of X "
       "clients through XWayland; native windows' screen text is read through accessibility "
       "only; no tray, so Lumo shows no icon: open it with `lumo --summon`, its shortcut or the "
       "Lumo launcher"},
      {"gnome before its first read", gnomeUnread, HealthState::degraded,
       "Wayland (GNOME): accessibility, keys through RemoteDesktop portal; screen text of X "
       "clients through XWayland has read no window yet; native windows' screen text is read "
       "through accessibility only; no tray, so Lumo shows no icon: open it with `lumo "
       "--summon`, its shortcut or the Lumo launcher"},
      {"gnome whose last read failed", gnomeFailing, HealthState::degraded,
       "Wayland (GNOME): accessibility, keys through RemoteDesktop portal; screen text of X "
       "clients through XWayland is failing: its last read got no pixels; Lumo tries again at "
       "its next read; native windows' screen text is read through accessibility only; no "
       "tray, so Lumo shows no icon: open it with `lumo --summon`, its shortcut or the Lumo "
       "launcher"},
      {"kde before its shortcut session is bound", kdeUnbound, HealthState::degraded,
       "Wayland (KDE): accessibility, screen text through KWin ScreenShot2, tray icon; no way "
       "to press keys, so replies are copied for you to paste; the summon key waits for the "
       "GlobalShortcuts portal to bind it"},
      {"kde with its portal and capture stalled", kdeStalled, HealthState::degraded,
       "Wayland (KDE): accessibility, tray icon; no way to press keys, so replies are copied "
       "for you to paste; screen text through KWin ScreenShot2 is failing: its last read got "
       "no pixels; Lumo tries again at its next read; the summon key is not bound: the "
       "GlobalShortcuts portal stopped answering; Lumo asks it again shortly"},
      {"sway with no window's own pixels", swayAccessibleOnly, HealthState::degraded,
       "Wayland (wlroots): accessibility, keys through virtual keyboard, tray icon; no screen "
       "capture, so only accessibility text is read"},
      {"nothing at all", bare, HealthState::degraded,
       "Wayland: tray icon; no way to press keys, so replies are copied for you to paste; no "
       "screen capture, so only accessibility text is read"},
  };
  for (const auto& c : cases) {
    const auto item = DesktopReach::healthItem(c.facts);
    ASSERT_EQ(item.has_value(), c.state.has_value()) << c.name;
    if (!item) continue;
    EXPECT_EQ(item->id, HealthCheckID::desktop) << c.name;
    EXPECT_EQ(item->title, "Desktop") << c.name;
    EXPECT_EQ(item->state, *c.state) << c.name;
    EXPECT_EQ(item->detail, c.detail) << c.name;
    // Only a refused or unanswered keys prompt has a one-click fix (asking again); nothing
    // missing on the desktop is an outage.
    EXPECT_EQ(item->fix, c.facts.keysRefused || c.facts.keysUnanswered
                             ? std::optional(HealthFixAction::askForKeys)
                             : std::nullopt)
        << c.name;
  }
}

TEST(DesktopReach, OnboardingSaysHowToReachLumoWithoutATray) {
  DesktopFacts x11;
  EXPECT_EQ(DesktopReach::accessibilityNote(x11), "");
  EXPECT_EQ(DesktopReach::noTrayNote(x11), "");
  EXPECT_FALSE(DesktopReach::offersShortcut(x11));

  DesktopFacts sway = swayWithEverything();
  EXPECT_NE(DesktopReach::accessibilityNote(sway).find("already open must be restarted"),
            std::string::npos);
  EXPECT_EQ(DesktopReach::noTrayNote(sway), "");
  sway.trayHost = false;
  EXPECT_EQ(DesktopReach::noTrayNote(sway),
            "This desktop has no tray, so Lumo shows no icon there. Open your day with the Lumo "
            "launcher or a shortcut that runs lumo --summon. The README gives the line for your "
            "compositor's config.");
  EXPECT_FALSE(DesktopReach::offersShortcut(sway));

  DesktopFacts gnome;
  gnome.desktop = Desktop::gnome;
  gnome.trayHost = false;
  EXPECT_FALSE(DesktopReach::offersShortcut(gnome));
  EXPECT_NE(DesktopReach::noTrayNote(gnome).find("The README says how"), std::string::npos);
  gnome.customShortcutSettings = true;
  EXPECT_TRUE(DesktopReach::offersShortcut(gnome));
  EXPECT_EQ(DesktopReach::noTrayNote(gnome).find("README"), std::string::npos);
}

// The desktop runs the shortcut's command with its own PATH and a shell's quoting: the
// executable goes by its path, whole, whatever it holds.
TEST(DesktopReach, TheShortcutRunsTheExecutableByItsQuotedPath) {
  struct Case {
    std::string executable, command;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/lumo", "'/usr/bin/lumo' --summon"},
      {"/home/ana/Lumo Apps/lumo", "'/home/ana/Lumo Apps/lumo' --summon"},
      {"/home/o'neil/$HOME/`x`/lumo", "'/home/o'\\''neil/$HOME/`x`/lumo' --summon"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DesktopReach::summonCommandFor(c.executable), c.command) << c.executable;
}

TEST(DesktopReach, GnomeAcceleratorsFollowTheSummonShortcut) {
  struct Case {
    std::string stored, accelerator;
  };
  const std::vector<Case> cases = {
      {"3:40:K", "<Control><Alt>k"},
      {"12:2:S", "<Control><Shift>s"},
      {"2:49:Space", "<Alt>space"},
  };
  for (const auto& c : cases) {
    const auto hotkey = HotkeyConfig::decode(c.stored);
    ASSERT_TRUE(hotkey) << c.stored;
    EXPECT_EQ(DesktopReach::gnomeAccelerator(*hotkey), c.accelerator) << c.stored;
  }
  EXPECT_EQ(DesktopReach::gnomeAccelerator(HotkeyConfig::summonDefault()), "<Control><Alt>k");
}

}  // namespace
}  // namespace lumo
