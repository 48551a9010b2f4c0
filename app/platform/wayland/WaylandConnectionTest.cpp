/*
 * Checks the connection against a live test compositor: listing globals, choosing a bind version,
 * and reporting a protocol error. Those tests skip themselves when no test display is set. The
 * last one needs no compositor, as it connects to a path that does not exist.
 */
#include "app/platform/wayland/WaylandConnection.hpp"

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <cstdlib>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace lumo {
namespace {

// An unset variable and an empty one both give an empty string, which the macro below takes as a
// reason to skip.
std::string testDisplay() {
  const char* d = std::getenv("LUMO_TEST_WAYLAND_DISPLAY");
  return d ? d : "";
}

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in the test body,
// before a connection is made.
#define REQUIRE_COMPOSITOR()                                                          \
  if (testDisplay().empty())                                                          \
  GTEST_SKIP() << "LUMO_TEST_WAYLAND_DISPLAY is unset: run under scripts/run-tests, " \
                  "which starts the test compositor"

TEST(WaylandConnection, ListsTheGlobalsOurDescriptionsName) {
  REQUIRE_COMPOSITOR();
  WaylandConnection c(testDisplay());
  ASSERT_TRUE(c.isConnected()) << c.error();
  // Our own descriptions carry the compositor's interface names and versions.
  for (const wl_interface* i :
       {&wl_seat_interface, &wl_shm_interface, &wl_output_interface,
        &zwp_virtual_keyboard_manager_v1_interface, &zwlr_screencopy_manager_v1_interface}) {
    const auto g = c.global(i->name);
    ASSERT_TRUE(g) << i->name;
    EXPECT_GE(g->version, 1u) << i->name;
  }
  EXPECT_GE(c.global("zwlr_screencopy_manager_v1")->version, 3u);
  EXPECT_TRUE(c.roundtrip());
}

TEST(WaylandConnection, BindsWithinTheOfferedVersion) {
  REQUIRE_COMPOSITOR();
  WaylandConnection c(testDisplay());
  ASSERT_TRUE(c.isConnected()) << c.error();
  // The maximum of 99 is meant to exceed what is offered, so the bound version has to equal the
  // announced one.
  auto* seat = c.bind<wl_seat>(wl_seat_interface, 1, 99);
  ASSERT_NE(seat, nullptr) << c.error();
  EXPECT_EQ(wl_seat_get_version(seat), c.global("wl_seat")->version);
  EXPECT_TRUE(c.roundtrip()) << c.error();
  wl_seat_destroy(seat);

  // The version check fails before any request is sent, so the compositor sees nothing and the
  // connection stays usable.
  EXPECT_EQ(c.bind(wl_seat_interface, 999, 999), nullptr);
  EXPECT_NE(c.error().find("older than 999"), std::string::npos) << c.error();
  EXPECT_TRUE(c.isConnected());
}

TEST(WaylandConnection, NamesARefusedRequest) {
  REQUIRE_COMPOSITOR();
  WaylandConnection c(testDisplay());
  ASSERT_TRUE(c.isConnected()) << c.error();
  auto* seat = c.bind<wl_seat>(wl_seat_interface, 1, 1);
  auto* manager =
      c.bind<zwp_virtual_keyboard_manager_v1>(zwp_virtual_keyboard_manager_v1_interface, 1, 1);
  ASSERT_TRUE(seat && manager) << c.error();
  // A key before any keymap is a protocol error: the connection reports it, never hangs.
  auto* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  // The call only queues the request. The refusal arrives during the roundtrip below, which is why
  // that is where the failure is expected.
  zwp_virtual_keyboard_v1_key(keyboard, 0, 28, WL_KEYBOARD_KEY_STATE_PRESSED);
  EXPECT_FALSE(c.roundtrip());
  EXPECT_FALSE(c.isConnected());
  EXPECT_NE(c.error().find("zwp_virtual_keyboard_v1"), std::string::npos) << c.error();
  // The seat is still in the list of globals, but a broken connection binds nothing.
  EXPECT_EQ(c.bind(wl_seat_interface, 1, 1), nullptr);
  // Proxies are client-side objects and still need destroying after a fatal error, before c
  // disconnects at the end of the scope.
  zwp_virtual_keyboard_v1_destroy(keyboard);
  zwp_virtual_keyboard_manager_v1_destroy(manager);
  wl_seat_destroy(seat);
}

// The path is absolute, so the result does not depend on the runtime directory or on a running
// compositor. With no display at all, roundtrip() and bind() have to return early instead of
// passing a null display to the library.
TEST(WaylandConnection, WithoutACompositorSaysWhy) {
  WaylandConnection c("/nonexistent/wayland-lumo-test");
  EXPECT_FALSE(c.isConnected());
  EXPECT_NE(c.error().find("/nonexistent/wayland-lumo-test"), std::string::npos) << c.error();
  EXPECT_FALSE(c.roundtrip());
  EXPECT_EQ(c.bind(wl_seat_interface, 1, 1), nullptr);
}

}  // namespace
}  // namespace lumo
