/*
 * Wraps the text unchanged, with zero and empty for the rest.
 */
#include "kit/ui-models/BriefItem.hpp"

namespace lumo {

StyledText attributedBody(const std::string& text) { return StyledText{text, 0, {}}; }

}  // namespace lumo
