#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/hands/Inserter.hpp"

namespace lumo {

// The focused element of another application, as the typist sees it. Roles use the
// accessibility names the rules are written in: "AXTextField", "AXTextArea",
// "AXComboBox", or the platform's own role name for anything else.
class FocusedElement {
 public:
  virtual ~FocusedElement() = default;
  virtual std::optional<std::string> role() = 0;
  virtual std::optional<std::string> subrole() = 0;  // "AXSecureTextField" for passwords
  // The whole text; none when unreadable. Never called for a secure field.
  virtual std::optional<std::string> text() = 0;
  virtual bool canSetSelectedText() = 0;
  // Replaces the selection, or inserts at the caret when nothing is selected.
  virtual bool setSelectedText(const std::string& text) = 0;
  // Selects the first `codePoints` characters (Unicode scalars).
  virtual bool selectRange(std::size_t codePoints) = 0;
};

// One clipboard entry in every format it offers.
struct ClipboardFormat {
  std::string mimeType;
  std::string data;
  bool operator==(const ClipboardFormat&) const = default;
};
using ClipboardContents = std::vector<ClipboardFormat>;

// The desktop the typist works through: the front application, the focused element,
// synthesized keys, the clipboard and a short settle wait. The app implements it over
// X11, AT-SPI, XTest and the Qt clipboard.
class DesktopAccess {
 public:
  virtual ~DesktopAccess() = default;
  // The front application and its focused window (no subrole); none when there is no
  // front window we can see (no X11 display, a Wayland session).
  virtual std::optional<InsertTarget> frontApp() = 0;
  // The element holding the keyboard focus in the front application; never one of ours.
  virtual std::unique_ptr<FocusedElement> focusedElement() = 0;
  // Control+V and BackSpace, down then up. False when no key can be synthesized.
  virtual bool postPaste() = 0;
  virtual bool postDelete() = 0;
  virtual ClipboardContents clipboard() = 0;
  // Replaces the clipboard with `text` marked concealed, so clipboard managers skip it.
  virtual void setConcealedClipboard(const std::string& text) = 0;
  // Replaces the clipboard with exactly these formats (none: an empty clipboard).
  virtual void setClipboard(const ClipboardContents& contents) = 0;
  // About 50 ms in which the target application may react; the app keeps serving the
  // clipboard meanwhile.
  virtual void settle() = 0;
};

}  // namespace lumo
