#include "kit/hands/InsertVerify.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

std::string InsertVerify::normalized(std::string_view text) {
  return text::join(text::splitWords(text::nfc(text)), " ");
}

bool InsertVerify::pasteLanded(const std::optional<std::string>& fieldText,
                               std::string_view expected) {
  if (!fieldText) return false;
  const std::string needle = normalized(expected);
  if (needle.empty()) return true;
  return normalized(*fieldText).find(needle) != std::string::npos;
}

bool InsertVerify::targetMatches(const InsertTarget& captured, const InsertTarget& current) {
  if (captured.pid && current.pid && *captured.pid != *current.pid) return false;
  if (captured.window && current.window && *captured.window != *current.window) return false;
  if (captured.appBundleID != current.appBundleID) return false;
  if (captured.windowTitle == current.windowTitle) return true;
  // The same window, known by its id on both sides, whose title one read did not get (a
  // title from another source than the window's own, such as XWayland's, may come a read
  // later or miss one): not another window. A title that changed is.
  return captured.window && current.window && (!captured.windowTitle || !current.windowTitle);
}

std::optional<std::string> InsertGate::resolvedSpace(const SwitchDecision& decision, double floor) {
  if (const auto* stay = decision.as<SwitchDecision::Stay>()) return stay->spaceID;
  if (const auto* to = decision.as<SwitchDecision::SwitchTo>()) {
    if (to->confidence >= floor) return to->spaceID;
  }
  return std::nullopt;
}

}  // namespace lumo
