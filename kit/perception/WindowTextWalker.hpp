#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include "kit/perception/AccessibleNode.hpp"

namespace lumo {

// Gathers the visible text of a window from its accessibility tree, bounded so one sample
// of a huge window stays cheap: depth first, each element's value, title and description
// before its children; controls (menus, toolbars, buttons, images…) and secure fields are
// skipped with their whole subtree; a text repeated by several elements is kept once.
struct WindowTextWalker {
  static constexpr std::size_t maxChars = 1500;
  static constexpr std::size_t maxNodes = 350;
  static constexpr int maxDepth = 28;             // levels below the window
  static constexpr std::size_t minTextChars = 2;  // per attribute, inclusive
  static constexpr std::size_t maxTextChars = 400;

  // The kept texts joined by "\n", at most `chars` characters; nullopt when nothing was
  // kept. `expired` is asked before each element: once it answers true (out of time, or
  // the application stopped answering) the walk ends with what it has read.
  static std::optional<std::string> windowText(AccessibleNode& window, std::size_t chars = maxChars,
                                               std::size_t nodes = maxNodes,
                                               const std::function<bool()>& expired = {});

  // The focused element's value as read, when it is not blank; never a secure field's.
  static std::optional<std::string> fieldText(AccessibleNode& focused);
  // The focused element's selection as read, when it is not blank; never a secure field's.
  static std::optional<std::string> selectedText(AccessibleNode& focused);

  static bool skipsSubtree(NodeRole role);
};

}  // namespace lumo
