#include "app/platform/inserter/FocusSearch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace lumo {
namespace {

// A tree as a table: each node's children, or none where the application did not answer;
// `unread_`: nodes whose state did not come.
struct TableTree {
  std::map<int, std::optional<std::vector<int>>> children_;
  std::set<int> focused_, inactive_, unread_;
  int released = 0, handed = 0;
  bool unanswered = false;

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
  std::optional<bool> focused(int node) {
    if (unread_.count(node)) return std::nullopt;
    return focused_.count(node) > 0;
  }
  std::optional<bool> descends(int node) {
    if (unread_.count(node)) return std::nullopt;
    return inactive_.count(node) == 0;
  }
  void release(int) { ++released; }
};

// What did not come fails the search, said in `unanswered`: never read as a leaf, an
// inactive window or an unfocused element.
TEST(FocusSearch, ChildrenOrStatesThatDidNotComeFailTheSearchInsteadOfReadingAsNo) {
  struct Case {
    std::string name;
    std::map<int, std::optional<std::vector<int>>> children;
    std::set<int> focused, inactive;
    std::optional<int> found;
    std::set<int> unread = {};
    bool unanswered = false;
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
       std::nullopt,
       {},
       true},
      {"a branch that did not come below the one searched first",
       {{1, {{10}}}, {10, {{11, 12}}}, {11, std::nullopt}, {12, {{13}}}},
       {13},
       {},
       std::nullopt,
       {},
       true},
      {"the application itself did not answer",
       {{1, std::nullopt}},
       {},
       {},
       std::nullopt,
       {},
       true},
      {"nothing focused", {{1, {{10}}}, {10, {{11}}}}, {}, {}, std::nullopt},
      // A loaded machine's late answer once read as a window with no field: the click's
      // capture named none, and the reply was copied "as no field was pointed at".
      {"a window whose state did not come is not an inactive one",
       {{1, {{10}}}, {10, {{11}}}},
       {11},
       {},
       std::nullopt,
       {10},
       true},
      {"a window whose state did not come: no guess from the next one",
       {{1, {{10, 20}}}, {10, {{11}}}, {20, {{21}}}},
       {11, 21},
       {},
       std::nullopt,
       {10},
       true},
      {"an element whose state did not come: no guess from the one beside it",
       {{1, {{10}}}, {10, {{11, 12}}}},
       {12},
       {},
       std::nullopt,
       {11},
       true},
      {"a state that did not come past the focused element is never asked",
       {{1, {{10}}}, {10, {{11, 12}}}},
       {11},
       {},
       11,
       {12}},
  };
  for (const auto& c : cases) {
    TableTree tree{c.children, c.focused, c.inactive, c.unread};
    const auto found = searchFocused(std::vector<int>{1}, 100, tree);
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(tree.unanswered, c.unanswered) << c.name;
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
