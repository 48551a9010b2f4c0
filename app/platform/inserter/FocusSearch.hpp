#pragma once
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace lumo {

// The typist's search for the element holding the focus, breadth first below `roots`, over
// any tree: AT-SPI in AtSpiField, a small table in the tests. `Tree` answers
//   std::optional<std::vector<Node>> children(Node, std::size_t most)
//                             // at most `most` of them (the rest could never be searched:
//                             // a spreadsheet's table has billions); none: they did not come
//   std::optional<bool> focused(Node)   // holds the focus; none: its state did not come
//   std::optional<bool> descends(Node)  // its children are searched (an inactive window's
//                                       // are not); none: its state did not come
//   void release(Node)        // the search is done with a node it was handed
//   bool unanswered           // set by the search when it ended failed
// A node whose children or state did not come (an application too busy to answer in time)
// ends the search as failed: the focus may be right there, and an element found past it is a
// guess. A window whose state did not come is not therefore inactive, nor a field unfocused.
// The roots are never the answer; the one found is the caller's to release.
template <class Node, class Tree>
std::optional<Node> searchFocused(std::vector<Node> roots, std::size_t limit, Tree& tree) {
  std::deque<Node> queue(roots.begin(), roots.end());
  std::optional<Node> found;
  bool failed = false;
  for (std::size_t seen = 0; !queue.empty() && seen < limit && !found && !failed; ++seen) {
    Node node = queue.front();
    queue.pop_front();
    if (seen >= roots.size()) {
      const std::optional<bool> holds = tree.focused(node);
      if (holds && *holds) {
        found = node;
        continue;
      }
      failed = !holds;
    }
    const std::optional<bool> descends = failed ? false : tree.descends(node);
    failed = failed || !descends;
    if (descends && *descends) {
      const std::size_t taken = seen + 1 + queue.size();
      auto children = tree.children(node, limit > taken ? limit - taken : 0);
      if (!children) failed = true;
      for (auto& child : children.value_or(std::vector<Node>{})) queue.push_back(child);
    }
    tree.release(node);
  }
  for (auto& left : queue) tree.release(left);
  if (failed) tree.unanswered = true;
  return found;
}

}  // namespace lumo
