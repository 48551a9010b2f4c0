#include "kit/perception/WindowTextWalker.hpp"

#include <unordered_set>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

struct Walk {
  std::size_t maxChars, maxNodes;
  const std::function<bool()>& expired;
  std::string output;
  std::size_t chars = 0;  // characters in output
  std::size_t nodes = 0;
  std::unordered_set<std::string> taken;
  bool stopped = false;

  void take(const std::optional<std::string>& attribute) {
    // Fewer bytes than the shortest text: no need to count characters.
    if (!attribute || chars >= maxChars || attribute->size() < WindowTextWalker::minTextChars) {
      return;
    }
    const auto length = text::characterCount(*attribute);
    if (length < WindowTextWalker::minTextChars || length > WindowTextWalker::maxTextChars) return;
    auto trimmed = text::trimWhitespace(*attribute);
    if (trimmed.empty()) return;
    const auto [kept, isNew] = taken.insert(std::move(trimmed));
    if (!isNew) return;
    chars += text::characterCount(*kept) + 1;
    output += *kept;
    output += '\n';
  }

  void visit(AccessibleNode& node, int depth) {
    if (stopped || nodes >= maxNodes) return;
    if (chars >= maxChars || depth > WindowTextWalker::maxDepth) return;
    if (expired && expired()) {
      stopped = true;
      return;
    }
    ++nodes;
    const auto role = node.role();
    if (WindowTextWalker::skipsSubtree(role) || role == NodeRole::secureText) return;
    take(node.value());
    take(node.title());
    take(node.description());
    // A spreadsheet's table counts its children in billions. A child that does not come
    // (the time ran out, the application stopped answering) ends the walk here: counting on
    // through the rest would spin for minutes without reading one of them.
    const auto count = node.childCount();
    for (std::size_t i = 0; i < count && !stopped && nodes < maxNodes && chars < maxChars; ++i) {
      auto child = node.child(i);
      if (child) {
        visit(*child, depth + 1);
      } else if (expired && expired()) {
        stopped = true;
      }
    }
  }
};

std::optional<std::string> nonBlank(AccessibleNode& focused,
                                    std::optional<std::string> (AccessibleNode::*read)()) {
  if (focused.role() == NodeRole::secureText) return std::nullopt;
  auto value = (focused.*read)();
  if (!value || text::trimWhitespace(*value).empty()) return std::nullopt;
  return value;
}

}  // namespace

bool WindowTextWalker::skipsSubtree(NodeRole role) {
  return role != NodeRole::other && role != NodeRole::secureText;
}

std::optional<std::string> WindowTextWalker::windowText(AccessibleNode& window, std::size_t chars,
                                                        std::size_t nodes,
                                                        const std::function<bool()>& expired) {
  Walk walk{chars, nodes, expired};
  walk.taken.reserve(3 * nodes);
  walk.output.reserve(chars + WindowTextWalker::maxTextChars * 4);
  walk.visit(window, 0);
  auto result = text::trimWhitespace(walk.output);
  if (result.empty()) return std::nullopt;
  // The running count bounds the result's length: most walks need no cut.
  if (walk.chars <= chars) return result;
  return text::prefix(result, chars);
}

std::optional<std::string> WindowTextWalker::fieldText(AccessibleNode& focused) {
  return nonBlank(focused, &AccessibleNode::value);
}

std::optional<std::string> WindowTextWalker::selectedText(AccessibleNode& focused) {
  return nonBlank(focused, &AccessibleNode::selectedText);
}

}  // namespace lumo
