/*
 * Builds the four kinds of InsertError, each with its display text; a kind that has no code or
 * reason gets 0 or an empty string, so errors of that kind compare equal.
 */
#include "kit/hands/Inserter.hpp"

namespace lumo {

InsertError InsertError::axSetFailed(std::int32_t code) {
  return {Kind::axSetFailed, code, "", "axSetFailed(code: " + std::to_string(code) + ")"};
}

InsertError InsertError::fallbackFailed(const std::string& reason) {
  return {Kind::fallbackFailed, 0, reason, "fallbackFailed(reason: \"" + reason + "\")"};
}

InsertError InsertError::noFocusedElement() {
  return {Kind::noFocusedElement, 0, "", "noFocusedElement"};
}

InsertError InsertError::notEditable() { return {Kind::notEditable, 0, "", "notEditable"}; }

}  // namespace lumo
