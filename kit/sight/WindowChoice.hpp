#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// One on-screen, normal-layer window of a process, as listed (front-most first).
struct ListedWindow {
  std::uint32_t id = 0;
  std::optional<std::string> title;
  double width = 0, height = 0;  // in points (a pixel on X11)
};

// Which of a process's listed windows a read takes.
namespace WindowChoice {

// The largest by area; among equal areas the first listed. None when the list is empty or
// the choice is not wider and taller than one point.
std::optional<ListedWindow> forText(const std::vector<ListedWindow>& windows);
// The first window titled exactly `focusedTitle` when one is given and not empty, else the
// largest; the same one-point rule.
std::optional<ListedWindow> forRows(const std::vector<ListedWindow>& windows,
                                    const std::optional<std::string>& focusedTitle);

}  // namespace WindowChoice
}  // namespace lumo
