#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

// The kinds of element the window-text walk tells apart: controls whose subtree holds
// no reading text, the secure (password) field, and everything else.
enum class NodeRole {
  other,
  menuBar,
  menuBarItem,
  menu,
  menuItem,
  toolbar,
  scrollBar,
  tabGroup,
  button,
  popUpButton,
  menuButton,
  radioButton,
  checkBox,
  slider,
  image,
  disclosureTriangle,
  incrementor,
  secureText,
};

// One element of an application's accessibility tree, read lazily. The app implements it
// over AT-SPI; a query that fails or times out answers empty.
class AccessibleNode {
 public:
  virtual ~AccessibleNode() = default;
  virtual NodeRole role() = 0;
  virtual std::optional<std::string> value() = 0;  // text contents, else a value's text
  virtual std::optional<std::string> title() = 0;  // the accessible name
  virtual std::optional<std::string> description() = 0;
  virtual std::optional<std::string> selectedText() = 0;
  virtual std::size_t childCount() = 0;
  virtual std::unique_ptr<AccessibleNode> child(std::size_t index) = 0;
};

}  // namespace lumo
