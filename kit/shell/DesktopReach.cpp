#include "kit/shell/DesktopReach.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

std::string desktopName(DesktopFacts::Desktop desktop) {
  switch (desktop) {
    case DesktopFacts::Desktop::x11:
      return "X11";
    case DesktopFacts::Desktop::wlroots:
      return "Wayland (wlroots)";
    case DesktopFacts::Desktop::gnome:
      return "Wayland (GNOME)";
    case DesktopFacts::Desktop::kde:
      return "Wayland (KDE)";
    case DesktopFacts::Desktop::other:
      break;
  }
  return "Wayland";
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

}  // namespace

std::optional<HealthItem> DesktopReach::healthItem(const DesktopFacts& facts) {
  if (!facts.wayland() && facts.trayHost) return std::nullopt;
  std::vector<std::string> live;
  std::vector<std::string> missing;
  if (facts.accessibility) live.push_back("accessibility");
  if (facts.keys && facts.keysRefused) {
    missing.push_back(
        "you refused the desktop's prompt for keys, so replies are copied for "
        "you to paste");
  } else if (facts.keys && facts.keysUnanswered) {
    // The dialog of a request given up may still show and do nothing: never "answer it".
    missing.push_back(
        "keys are stopped: the desktop's keys prompt got no answer in time, so replies are "
        "copied for you to paste; to resume, choose Ask for keys again and the desktop "
        "prompts at the next key");
  } else if (facts.keysStalled) {
    missing.push_back(
        "keys are stopped: the desktop's keys portal stopped answering; they come back by "
        "themselves once it answers");
  } else if (facts.keys) {
    live.push_back("keys through " + *facts.keys);
  } else if (facts.keysPending) {
    missing.push_back(
        "the desktop's portal has not said yet whether keys can be pressed; "
        "asked again shortly");
  } else {
    missing.push_back("no way to press keys, so replies are copied for you to paste");
  }
  if (facts.capture && facts.captureState == DesktopFacts::Capture::live) {
    // XWayland holds X clients' own pixels; a native window's are nowhere but on the screen.
    const bool gnome = facts.desktop == DesktopFacts::Desktop::gnome;
    const std::string through =
        (gnome ? "screen text of X clients through " : "screen text through ") + *facts.capture;
    switch (facts.captureReads) {
      case DesktopFacts::Reads::working:
        live.push_back(through);
        break;
      case DesktopFacts::Reads::notYet:
        missing.push_back(through + " has read no window yet");
        break;
      case DesktopFacts::Reads::failing:
        missing.push_back(through +
                          " is failing: its last read got no pixels; Lumo tries again at its "
                          "next read");
        break;
    }
    if (gnome) missing.push_back("native windows' screen text is read through accessibility only");
  } else if (facts.capture && facts.captureState == DesktopFacts::Capture::permissionPending &&
             facts.desktop == DesktopFacts::Desktop::kde) {
    // KWin asks nobody: it answers programs whose installed launcher names the interface.
    missing.push_back("screen text waits until KWin reads Lumo's launcher");
  } else if (facts.capture && facts.captureState == DesktopFacts::Capture::permissionRequested) {
    // A stalled desktop shows nothing yet: never ask the person to answer it.
    missing.push_back(
        "screen text waits for the desktop to put up its screenshot dialog; Lumo asks again "
        "if it never does");
  } else if (facts.capture && facts.captureState == DesktopFacts::Capture::permissionAsking) {
    // The desktop took the request, but a stalled shell may show its dialog late or never:
    // said so, never as an order to answer a dialog that may not be there.
    missing.push_back(
        "screen text waits until the desktop's screenshot dialog is answered; if none is on "
        "screen, Lumo asks again later");
  } else if (facts.capture && facts.captureState == DesktopFacts::Capture::permissionStalled) {
    // The answer given on a dialog the stalled desktop shows may be lost: never "answer it".
    missing.push_back(
        "screen text waits: the desktop stopped answering while its screenshot dialog was "
        "due, so a dialog it shows may do nothing; Lumo closes the request and asks again with "
        "a fresh dialog shortly after the desktop answers again");
  } else if (facts.capture && facts.captureState == DesktopFacts::Capture::permissionRefused) {
    missing.push_back(
        "screen text is stopped: you refused screenshots in the desktop's dialog; to resume, "
        "remove the refusal (`flatpak permission-remove screenshot screenshot`) and Lumo asks "
        "again at its next screen read");
  } else if (facts.capture && facts.captureState == DesktopFacts::Capture::permissionPending) {
    // No dialog is up now: the person is told what happens, never to answer one.
    missing.push_back(
        "screen text is stopped until the desktop allows screenshots; Lumo shows the "
        "desktop's dialog again at a later screen read");
  } else {
    missing.push_back("no screen capture, so only accessibility text is read");
  }
  if (facts.desktop == DesktopFacts::Desktop::kde) {
    if (facts.summonKey && facts.summonKeyBound) {
      live.push_back("summon key through " + *facts.summonKey);
    } else if (facts.summonKey && facts.summonKeyStalled) {
      missing.push_back("the summon key is not bound: the " + *facts.summonKey +
                        " stopped answering; Lumo asks it again shortly");
    } else if (facts.summonKey) {
      missing.push_back("the summon key waits for the " + *facts.summonKey + " to bind it");
    } else {
      missing.push_back(std::string("no shortcut portal, so the summon key is a shortcut of "
                                    "your own running `") +
                        summonCommand + "`");
    }
  }
  if (facts.trayHost) {
    live.push_back("tray icon");
  } else {
    missing.push_back(std::string("no tray, so Lumo shows no icon: open it with `") +
                      summonCommand + "`, its shortcut or the Lumo launcher");
  }
  HealthItem item;
  item.id = HealthCheckID::desktop;
  item.title = "Desktop";
  item.state = missing.empty() ? HealthState::ok : HealthState::degraded;
  if (facts.keys && (facts.keysRefused || facts.keysUnanswered))
    item.fix = HealthFixAction::askForKeys;
  item.detail =
      desktopName(facts.desktop) + ": " + (live.empty() ? "nothing live" : joined(live, ", "));
  if (!missing.empty()) item.detail += "; " + joined(missing, "; ");
  return item;
}

std::string DesktopReach::accessibilityNote(const DesktopFacts& facts) {
  if (!facts.wayland()) return {};
  return "Apps built with Qt that are already open must be restarted before Lumo can see "
         "them.";
}

std::string DesktopReach::noTrayNote(const DesktopFacts& facts) {
  if (facts.trayHost) return {};
  std::string note =
      "This desktop has no tray, so Lumo shows no icon there. Open your day with the Lumo "
      "launcher or a shortcut that runs " +
      std::string(summonCommand) + ".";
  if (facts.desktop == DesktopFacts::Desktop::wlroots) {
    note += " The README gives the line for your compositor's config.";
  } else if (facts.desktop == DesktopFacts::Desktop::gnome && !facts.customShortcutSettings) {
    note += " The README says how to add the shortcut in Settings.";
  }
  return note;
}

std::string DesktopReach::summonCommandFor(const std::string& executable) {
  std::string quoted = "'";
  for (const char c : executable) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "' --summon";
}

bool DesktopReach::offersShortcut(const DesktopFacts& facts) {
  return facts.desktop == DesktopFacts::Desktop::gnome && facts.customShortcutSettings;
}

std::string DesktopReach::gnomeAccelerator(const HotkeyConfig& hotkey) {
  using M = HotkeyConfig::Modifiers;
  std::string accelerator;
  if (hotkey.modifiers.has(M::control) || hotkey.modifiers.has(M::command)) {
    accelerator += "<Control>";
  }
  if (hotkey.modifiers.has(M::option)) accelerator += "<Alt>";
  if (hotkey.modifiers.has(M::shift)) accelerator += "<Shift>";
  return accelerator + text::toLower(hotkey.keyLabel);
}

}  // namespace lumo
