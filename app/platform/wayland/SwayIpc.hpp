#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  LayoutRect content;  // the window's own surface, without borders and title bar
  bool operator==(const Window&) const = default;
};

// Sends one message (type and payload) and returns the reply's payload; none when sway
// does not answer within a few seconds, with `error` saying why.
std::optional<std::string> request(const std::string& socketPath, std::uint32_t type,
                                   const std::string& payload, std::string* error = nullptr);

// The process's windows on a visible workspace, the focused one first, then in the tree's
// order; tiled and floating alike. Empty when sway does not answer.
std::vector<Window> windowsOf(const std::string& socketPath, int pid);

}  // namespace SwayIpc
}  // namespace lumo
