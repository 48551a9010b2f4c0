#include "kit/sight/WindowChoice.hpp"

namespace lumo::WindowChoice {
namespace {

std::optional<ListedWindow> ifReadable(const ListedWindow& window) {
  if (window.width > 1 && window.height > 1) return window;
  return std::nullopt;
}

}  // namespace

std::optional<ListedWindow> forText(const std::vector<ListedWindow>& windows) {
  const ListedWindow* best = nullptr;
  for (const auto& window : windows) {
    if (!best || window.width * window.height > best->width * best->height) best = &window;
  }
  if (!best) return std::nullopt;
  return ifReadable(*best);
}

std::optional<ListedWindow> forRows(const std::vector<ListedWindow>& windows,
                                    const std::optional<std::string>& focusedTitle) {
  if (focusedTitle && !focusedTitle->empty()) {
    for (const auto& window : windows) {
      if (window.title == focusedTitle) return ifReadable(window);
    }
  }
  return forText(windows);
}

}  // namespace lumo::WindowChoice
