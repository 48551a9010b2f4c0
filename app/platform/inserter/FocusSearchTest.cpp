#include "app/platform/inserter/FocusSearch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace lumo {
namespace {

// A tree as a table: each node's children, or none where the application did not answer.
struct TableTree {
  std::map<int, std::optional<std::vector<int>>> children_;
  std::set<int> focused_, inactive_;
  int released = 0, handed = 0;

  std::map<int, int> wide_;  // nodes with this many children, numbered from 1,000,000 up
  std::size_t mostAsked = 0;

  std::optional<std::vector<int>> children(int node, std::size_t most) {
    mostAsked = std::max(mostAsked, most);
    if (const auto w = wide_.find(node); w != wide_.end()) {
      std::vector<int> out;
      for (int i = 0; i < w->second && out.size() < most; ++i) out.push_back(1000000 + i);
      handed += static_cast<int>(out.size());
      return out;
    }
    const auto it = children_.find(node);
    if (it == children_.end()) return std::vector<int>{};
    std::optional<std::vector<int>> out = it->second;
    if (out && out->size() > most) out->resize(most);
    if (out) handed += static_cast<int>(out->size());
    return out;
  }
  bool focused(int node) { return focused_.count(node) > 0; }
  bool descends(int node) { return inactive_.count(node) == 0; }
  void release(int) { ++released; }
};

TEST(FocusSearch, ChildrenThatDidNotComeFailTheSearchInsteadOfReadingAsALeaf) {
  struct Case {
    std::string name;
    std::map<int, std::optional<std::vector<int>>> children;
    std::set<int> focused, inactive;
    std::optional<int> found;
  };
  // Node 1 is the application; 10 and 20 its windows.
  const std::vector<Case> cases = {
      {"the focused field of the one window", {{1, {{10}}}, {10, {{11, 12}}}}, {12}, {}, 12},
      {"breadth first: the shallower one",
       {{1, {{10}}}, {10, {{11, 12}}}, {11, {{13}}}},
       {12, 13},
       {},
       12},
      {"an inactive window's focus is not where the operator types",
       {{1, {{10, 20}}}, {10, {{11}}}, {20, {{21}}}},
       {11, 21},
       {10},
       21},
      {"a window whose children did not come: no guess from the next one",
       {{1, {{10, 20}}}, {10, std::nullopt}, {20, {{21}}}},
       {21},
       {},
       std::nullopt},
      {"a branch that did not come below the one searched first",
       {{1, {{10}}}, {10, {{11, 12}}}, {11, std::nullopt}, {12, {{13}}}},
       {13},
       {},
       std::nullopt},
      {"the application itself did not answer", {{1, std::nullopt}}, {}, {}, std::nullopt},
      {"nothing focused", {{1, {{10}}}, {10, {{11}}}}, {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    TableTree tree{c.children, c.focused, c.inactive};
    const auto found = searchFocused(std::vector<int>{1}, 100, tree);
    EXPECT_EQ(found, c.found) << c.name;
    // Every node handed out is released, but the one found (the caller's).
    EXPECT_EQ(tree.released, tree.handed + 1 - (found ? 1 : 0)) << c.name;
  }
}

TEST(FocusSearch, AsksForNoMoreChildrenThanItCanSearch) {
  // Node 11 is a spreadsheet's table (two billion cells on the bus); the focused field 12
  // lies beside it, or is its first cell, or lies past the search's reach.
  struct Case {
    std::string name;
    std::map<int, std::optional<std::vector<int>>> children;
    std::set<int> focused;
    std::optional<int> found;
  };
  const std::vector<Case> cases = {
      {"the field beside the table", {{1, {{10}}}, {10, {{11, 12}}}}, {12}, 12},
      {"the table's first cell", {{1, {{10}}}, {10, {{11}}}}, {1000000}, 1000000},
      {"a cell past the search's reach", {{1, {{10}}}, {10, {{11}}}}, {1000000 + 500}, {}},
  };
  for (const auto& c : cases) {
    TableTree tree{c.children, c.focused, {}};
    tree.wide_[11] = 2000000000;
    const auto found = searchFocused(std::vector<int>{1}, 100, tree);
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_LE(tree.mostAsked, 100u) << c.name;
    EXPECT_LE(tree.handed, 100) << c.name;
    EXPECT_EQ(tree.released, tree.handed + 1 - (found ? 1 : 0)) << c.name;
  }
}

}  // namespace
}  // namespace lumo
