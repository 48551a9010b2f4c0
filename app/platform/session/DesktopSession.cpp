/*
 * Turns four environment strings into a session kind and a desktop family. detect() only reads the
 * variables; fromValues() decides from its arguments alone, so any combination can be tried
 * without changing the environment. Kind and desktop are settled independently, so an X11 session
 * can still carry a desktop name.
 */
#include "app/platform/session/DesktopSession.hpp"

#include <cctype>
#include <cstdlib>

namespace lumo {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The environment's names are ASCII.
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Compares whole entries, so "gnome" does not match "gnome-classic". In "ubuntu:gnome" the first
// colon is at 6, so entry 0 to 6 fails and the search resumes at 7. Case matters here: the caller
// lowers the list first.
bool listNames(const std::string& desktops, const std::string& name) {
  std::size_t start = 0;
  while (start <= desktops.size()) {
    std::size_t end = desktops.find(':', start);
    if (end == std::string::npos) end = desktops.size();
    if (desktops.compare(start, end - start, name) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

DesktopSession DesktopSession::detect() {
  return fromValues(env("XDG_SESSION_TYPE"), env("WAYLAND_DISPLAY"), env("XDG_CURRENT_DESKTOP"),
                    env("SWAYSOCK"));
}

DesktopSession DesktopSession::fromValues(const std::string& sessionType,
                                          const std::string& waylandDisplay,
                                          const std::string& currentDesktop,
                                          const std::string& swaySock) {
  DesktopSession session;
  const std::string type = lowered(sessionType);
  // An explicit "x11" beats a set display name; any other type, such as "tty" or an empty one,
  // lets the display name decide.
  if (type == "wayland" || (type != "x11" && !waylandDisplay.empty())) session.kind = Kind::wayland;
  const std::string desktops = lowered(currentDesktop);
  if (listNames(desktops, "gnome"))
    session.desktop = Desktop::gnome;
  else if (listNames(desktops, "kde"))
    session.desktop = Desktop::kde;
  else if (listNames(desktops, "sway") || listNames(desktops, "wlroots") ||
           listNames(desktops, "hyprland") || listNames(desktops, "river") || !swaySock.empty())
    session.desktop = Desktop::wlroots;
  return session;
}

const char* toString(DesktopSession::Desktop desktop) {
  switch (desktop) {
    case DesktopSession::Desktop::wlroots:
      return "wlroots";
    case DesktopSession::Desktop::gnome:
      return "gnome";
    case DesktopSession::Desktop::kde:
      return "kde";
    case DesktopSession::Desktop::other:
      break;
  }
  return "other";
}

}  // namespace lumo
