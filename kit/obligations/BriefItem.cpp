/*
 * Turns a citation into a chip caption such as "Mail · Jul 16", and wraps a row's text unstyled.
 */
#include "kit/obligations/BriefItem.hpp"

#include "kit/base/Time.hpp"

namespace lumo {

std::string captionFrom(const JournalCitation& citation) {
  const auto date = shortMonthDay(citation.at);
  return date ? citation.app + " \u00b7 " + *date : citation.app;
}

StyledText attributedBody(const std::string& text) { return StyledText{text, 0, {}}; }

}  // namespace lumo
