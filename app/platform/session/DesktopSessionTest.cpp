/*
 * Runs fromValues() over a table of environment values and checks the kind and desktop that come
 * back. The strings are passed in directly, so the session the test runs in has no influence.
 * Expectations do not stop the loop, so one failing row does not hide the rows after it.
 */
#include "app/platform/session/DesktopSession.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(DesktopSessionTest, TheEnvironmentPicksTheSideAndTheDesktop) {
  using Kind = DesktopSession::Kind;
  using Desktop = DesktopSession::Desktop;
  // Rows are filled by position, so the four strings must stay in the parameter order of
  // fromValues().
  struct Case {
    const char *type, *display, *desktops, *swaySock;
    Kind kind;
    Desktop desktop;
  } cases[] = {
      {"x11", "", "openbox", "", Kind::x11, Desktop::other},
      {"", "", "", "", Kind::x11, Desktop::other},
      {"wayland", "", "GNOME", "", Kind::wayland, Desktop::gnome},
      {"", "wayland-0", "ubuntu:GNOME", "", Kind::wayland, Desktop::gnome},
      {"wayland", "wayland-0", "KDE", "", Kind::wayland, Desktop::kde},
      {"wayland", "wayland-1", "sway", "", Kind::wayland, Desktop::wlroots},
      {"", "/run/user/1000/wayland-1", "", "/run/user/1000/sway-ipc.sock", Kind::wayland,
       Desktop::wlroots},
      // An X11 session that also runs a nested compositor stays on X11.
      {"x11", "wayland-1", "XFCE", "", Kind::x11, Desktop::other},
      {"tty", "wayland-0", "", "", Kind::wayland, Desktop::other},
  };
  for (const Case& c : cases) {
    DesktopSession session = DesktopSession::fromValues(c.type, c.display, c.desktops, c.swaySock);
    EXPECT_EQ(session.kind, c.kind) << c.type << " " << c.display << " " << c.desktops;
    EXPECT_EQ(session.desktop, c.desktop) << c.desktops;
  }
}

}  // namespace
}  // namespace lumo
