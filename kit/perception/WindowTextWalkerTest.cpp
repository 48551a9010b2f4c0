#include "kit/perception/WindowTextWalker.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "kit/base/Text.hpp"
#include "kit/perception/test/TreeNode.hpp"

namespace lumo {
namespace {

using test::label;
using test::TreeNode;
using test::TreeNodeView;

std::optional<std::string> walk(const TreeNode& root, std::size_t chars = 1500,
                                std::size_t nodes = 350) {
  TreeNodeView view(root);
  return WindowTextWalker::windowText(view, chars, nodes);
}

TEST(WindowTextWalker, ReadsDepthFirstOwnTextsBeforeChildrenOnceEach) {
  TreeNode window = label("Invoice 42");
  TreeNode pane;
  pane.value = "  Total due: 300 EUR \n";
  pane.description = "Invoice 42";  // repeated: kept at its first place only
  pane.children = {label("Line one"), label("x"), label(std::string(401, 'a')),
                   label(std::string(400, 'b'))};
  window.children = {pane, label("Footer")};
  EXPECT_EQ(walk(window),
            "Invoice 42\nTotal due: 300 EUR\nLine one\n" + std::string(400, 'b') + "\nFooter");
}

TEST(WindowTextWalker, ControlsAndSecureFieldsAreSkippedWithTheirSubtrees) {
  TreeNode window = label("Sign in");
  for (auto role : {NodeRole::button, NodeRole::menu, NodeRole::toolbar, NodeRole::tabGroup,
                    NodeRole::image, NodeRole::checkBox, NodeRole::secureText}) {
    TreeNode control = label("control text");
    control.role = role;
    control.value = "hunter22";
    TreeNode inner = label("nested inside a control");
    control.children = {
        TreeNode{NodeRole::other, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {inner}}};
    window.children.push_back(control);
  }
  window.children.push_back(label("Welcome back"));
  EXPECT_EQ(walk(window), "Sign in\nWelcome back");
}

TEST(WindowTextWalker, NodeAndDepthLimits) {
  // A flat window of 10,000 labels stops after 350 elements (the window is one of them).
  TreeNode wide;
  for (int i = 0; i < 10000; ++i) wide.children.push_back(label("item " + std::to_string(i)));
  int reads = 0;
  for (auto& c : wide.children) c.reads = &reads;
  const auto flat = walk(wide, 100000);
  EXPECT_EQ(text::splitLines(*flat).size(), 349u);
  EXPECT_EQ(reads, 349 * 3);

  // A chain 40 deep: the window's own text is level 0, level 28 is the last read.
  TreeNode deep = label("level 40");
  for (int level = 39; level >= 0; --level) {
    TreeNode parent = label("level " + std::to_string(level));
    parent.children = {deep};
    deep = parent;
  }
  const auto lines = text::splitLines(*walk(deep));
  EXPECT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines.back(), "level 28");
}

TEST(WindowTextWalker, CharacterCapAndEmptyWindows) {
  TreeNode window;
  for (int i = 0; i < 20; ++i) window.children.push_back(label(std::string(300, 'a' + i)));
  const auto text = walk(window);
  EXPECT_EQ(text::characterCount(*text), 1500u);
  EXPECT_FALSE(text::endsWith(*text, "\n"));

  TreeNode blank;
  blank.children = {label("   \n "), label("x")};
  EXPECT_EQ(walk(blank), std::nullopt);
}

TEST(WindowTextWalker, AnExpiredWalkKeepsWhatItRead) {
  TreeNode window = label("First");
  window.children = {label("Second"), label("Third")};
  TreeNodeView view(window);
  int asked = 0;
  const auto text = WindowTextWalker::windowText(view, 1500, 350, [&] { return ++asked > 2; });
  EXPECT_EQ(text, "First\nSecond");
}

// A spreadsheet's table as the bus shows it: billions of cells, each answered until the
// sample's time runs out, none after (the reader's budget answers every read empty then).
class SheetTable final : public AccessibleNode {
 public:
  SheetTable(int cellsInTime, int& asked) : cellsInTime_(cellsInTime), asked_(asked) {}
  NodeRole role() override { return NodeRole::other; }
  std::optional<std::string> value() override { return std::nullopt; }
  std::optional<std::string> title() override { return "Budget"; }
  std::optional<std::string> description() override { return std::nullopt; }
  std::optional<std::string> selectedText() override { return std::nullopt; }
  std::size_t childCount() override { return 2147483647; }
  std::unique_ptr<AccessibleNode> child(std::size_t i) override {
    ++asked_;
    if (expired()) return nullptr;
    return std::make_unique<test::TreeNodeView>(
        cells_.emplace_back(label("cell " + std::to_string(i))));
  }
  bool expired() const { return asked_ > cellsInTime_; }

 private:
  int cellsInTime_;
  int& asked_;
  std::deque<TreeNode> cells_;
};

TEST(WindowTextWalker, ATableOfBillionsEndsWhenItsTimeRunsOut) {
  for (const int cellsInTime : {0, 3, 40}) {
    int asked = 0;
    SheetTable table(cellsInTime, asked);
    const auto text =
        WindowTextWalker::windowText(table, 100000, 350, [&] { return table.expired(); });
    std::string expected = "Budget";
    for (int i = 0; i < cellsInTime; ++i) expected += "\ncell " + std::to_string(i);
    EXPECT_EQ(text, expected) << cellsInTime << " cells in time";
    // The cell that did not come ends the walk; none is asked for after it.
    EXPECT_EQ(asked, cellsInTime + 1) << cellsInTime << " cells in time";
  }
}

TEST(WindowTextWalker, FocusedFieldAndSelection) {
  TreeNode field;
  field.value = "  draft reply ";
  field.selection = "reply";
  TreeNodeView view(field);
  EXPECT_EQ(WindowTextWalker::fieldText(view), "  draft reply ");
  EXPECT_EQ(WindowTextWalker::selectedText(view), "reply");

  field.role = NodeRole::secureText;
  EXPECT_EQ(WindowTextWalker::fieldText(view), std::nullopt);
  EXPECT_EQ(WindowTextWalker::selectedText(view), std::nullopt);

  TreeNode blank;
  blank.value = " \n";
  TreeNodeView blankView(blank);
  EXPECT_EQ(WindowTextWalker::fieldText(blankView), std::nullopt);
}

}  // namespace
}  // namespace lumo
