#pragma once
// How the operator reaches Lumo on this desktop and what the desktop lets it do: the health
// item naming the live back-ends and what is missing, and the onboarding's notes and
// shortcut offer. The app gathers the facts; everything said is decided here.
#include <optional>
#include <string>
#include <vector>
#include "kit/shell/HealthEngine.hpp"
#include "kit/shell/HotkeyConfig.hpp"

namespace lumo {

// The facts of the session, each read by the app from the desktop itself.
struct DesktopFacts {
  enum class Desktop { x11, wlroots, gnome, kde, other };
  // permissionPending: not given, and no dialog is up now; permissionRequested: Lumo asked,
  // and the desktop has not taken the request up (no dialog shows yet); permissionAsking:
  // the desktop's dialog is up, waiting for the person; permissionStalled: the desktop
  // stopped answering with the request out, so a dialog it shows may do nothing;
  // permissionRefused: the person said no.
  enum class Capture {
    live,
    permissionPending,
    permissionRequested,
    permissionAsking,
    permissionStalled,
    permissionRefused,
    none
  };

  Desktop desktop = Desktop::x11;  // x11 for every X11 session; the compositor on Wayland
  bool trayHost = true;            // something shows tray icons (XEmbed or StatusNotifierItem)
  bool accessibility = false;      // the accessibility bus answers and is switched on
  // The back-end that presses keys in other windows, by name; none: no key path.
  std::optional<std::string> keys;
  // No key path known yet: the desktop's portal has not answered (it may still be starting).
  bool keysPending = false;
  // The operator refused the desktop's keys prompt this run: no key path until asked again.
  bool keysRefused = false;
  // The desktop's keys prompt got no answer within its bound this run: keys are stopped
  // until asked again.
  bool keysUnanswered = false;
  // The desktop's keys portal did not answer when last asked, and has not since: keys are
  // stopped until it does, and come back by themselves then.
  bool keysStalled = false;
  // The back-end that reads a window's pixels, by name, and whether it may yet.
  std::optional<std::string> capture;
  Capture captureState = Capture::none;
  // What the last captures through `capture` came to: it is said to work only after a
  // recent one got a window's pixels.
  enum class Reads { notYet, working, failing };
  Reads captureReads = Reads::notYet;
  // The back-end that hands Lumo the summon key from anywhere, by name, on a desktop that
  // offers clients one (KDE's GlobalShortcuts portal); elsewhere the desktop's own binding
  // runs the summon command and this stays none.
  std::optional<std::string> summonKey;
  // Lumo's own session with `summonKey` has the key bound, and the back-end answers now.
  bool summonKeyBound = false;
  // The back-end did not answer when last asked: Lumo asks it again with a bounded back-off.
  bool summonKeyStalled = false;
  // GNOME's custom-shortcut settings are installed, so the onboarding can add one.
  bool customShortcutSettings = false;

  bool wayland() const { return desktop != Desktop::x11; }
  bool operator==(const DesktopFacts&) const = default;
};

struct DesktopReach {
  // The command every desktop shortcut and the launcher run, as the README says it.
  static constexpr const char* summonCommand = "lumo --summon";
  // The same for a shortcut the desktop runs itself: `executable` (an absolute path; a
  // desktop's PATH rarely holds Lumo's folder) quoted as a shell reads it, so a space or
  // quote in the path stays part of it.
  static std::string summonCommandFor(const std::string& executable);

  // The desktop health item: every Wayland session, and an X11 session without a tray
  // (it has nothing else to report). Degraded while something is missing, never broken:
  // Lumo keeps working on what it has.
  static std::optional<HealthItem> healthItem(const DesktopFacts& facts);

  // The accessibility step's added line on Wayland: Qt applications read the switch only
  // when they start. Empty elsewhere.
  static std::string accessibilityNote(const DesktopFacts& facts);
  // Said at the end of the ceremony when there is no tray: how to reach Lumo instead.
  // Empty when the tray shows the mark.
  static std::string noTrayNote(const DesktopFacts& facts);
  // Whether the ceremony offers to add GNOME's custom shortcut running summonCommand.
  static bool offersShortcut(const DesktopFacts& facts);
  // The shortcut as GNOME's keybinding settings write it: "<Control><Alt>k".
  static std::string gnomeAccelerator(const HotkeyConfig& hotkey);
};

}  // namespace lumo
