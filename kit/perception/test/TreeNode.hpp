/*
 * Presents an in-memory tree through the AccessibleNode interface. A view borrows its node and
 * makes child views on demand, so the tree must outlive them all.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "kit/perception/AccessibleNode.hpp"

namespace lumo::test {

// An accessibility tree held in memory, for walks without an application.
struct TreeNode {
  NodeRole role = NodeRole::other;
  std::optional<std::string> value, title, description, selection;
  std::vector<TreeNode> children;
  // Not inherited by children: each node to be counted needs the pointer set, and several may
  // share one counter.
  int* reads = nullptr;  // counts every attribute read, when set
};

// Views a TreeNode through the accessibility seam.
class TreeNodeView final : public AccessibleNode {
 public:
  explicit TreeNodeView(const TreeNode& node) : node_(node) {}
  NodeRole role() override { return node_.role; }
  std::optional<std::string> value() override { return read(node_.value); }
  std::optional<std::string> title() override { return read(node_.title); }
  std::optional<std::string> description() override { return read(node_.description); }
  std::optional<std::string> selectedText() override { return read(node_.selection); }
  std::size_t childCount() override { return node_.children.size(); }
  std::unique_ptr<AccessibleNode> child(std::size_t i) override {
    // An index past the last child throws std::out_of_range; the child is referred to in place,
    // not copied.
    return std::make_unique<TreeNodeView>(node_.children.at(i));
  }

 private:
  std::optional<std::string> read(const std::optional<std::string>& v) {
    // Counts absent values too; role and childCount bypass this helper and stay uncounted.
    if (node_.reads) ++*node_.reads;
    return v;
  }
  const TreeNode& node_;
};

inline TreeNode label(std::string text) {
  TreeNode n;
  n.title = std::move(text);
  return n;
}

}  // namespace lumo::test
