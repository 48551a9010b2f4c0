#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Files.hpp"

namespace lumo {

// A rectangle in the compositor's global layout, in logical pixels.
struct LayoutRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const LayoutRect&) const = default;
};

// Sway's IPC socket ($SWAYSOCK): where windows are on the layout, which no Wayland client
// can see of another's. Each call opens its own connection, so calls may run on any thread.
namespace SwayIpc {

// One application window as sway's tree shows it.
struct Window {
  std::int64_t id = 0;  // sway's container id
  int pid = 0;
  std::optional<std::string> title;
  bool focused = false;
  bool floating = false;  // placed at its own size, over the tiles
  bool xwayland = false;  // an X client's, drawn through XWayland
  LayoutRect content;     // the window's own surface, without borders and title bar
  LayoutRect outer;       // with them
  bool operator==(const Window&) const = default;
};

// Sends one message (type and payload) and returns the reply's payload; none when sway
// does not answer within a few seconds, with `error` saying why.
std::optional<std::string> request(const std::string& socketPath, std::uint32_t type,
                                   const std::string& payload, std::string* error = nullptr);

// The process's windows on a visible workspace, the focused one first, then in the tree's
// order; tiled and floating alike. Empty when sway does not answer.
std::vector<Window> windowsOf(const std::string& socketPath, int pid);
// Every process's windows on a visible workspace, in the tree's order.
std::vector<Window> visibleWindows(const std::string& socketPath);

// Runs one command ("[pid=12] focus"); true when sway says every part of it succeeded.
bool command(const std::string& socketPath, const std::string& command);

// Asks sway to float every window the process maps from now on, at its own size, instead
// of tiling it. False when sway refused or does not answer.
bool floatWindowsOf(const std::string& socketPath, int pid);

// What has the keyboard: a window (its process; 0 when sway knows none, as for an X client
// that names none), or no window at all (an empty workspace).
struct Focus {
  bool window = false;
  int pid = 0;
  bool operator==(const Focus&) const = default;
};
// None when sway does not answer.
std::optional<Focus> focus(const std::string& socketPath);

// A connection subscribed to sway's window and workspace events: readable whenever one
// came; readEvent takes it off. Invalid when sway does not answer.
UniqueFd subscribeToFocus(const std::string& socketPath);
// Takes one event off a subscribed connection; false when the connection broke.
bool readEvent(int fd);

}  // namespace SwayIpc
}  // namespace lumo
