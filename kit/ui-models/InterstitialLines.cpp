#include "kit/ui-models/InterstitialLines.hpp"

#include "kit/base/Text.hpp"
#include "kit/drafting/WhisperComposer.hpp"

namespace lumo {

InterstitialLines InterstitialLines::from(const SwapPayload& payload, const std::string& today,
                                          const std::optional<std::string>& footnote,
                                          const std::string& ctaTitle) {
  InterstitialLines lines;
  // The title set apart too: a right-to-left name stays at the card's start.
  lines.display = text::isolatedIfRightToLeft(payload.display);
  lines.footnote = footnote;
  std::string spoken = payload.display;
  const auto whisper = WhisperComposer::derive(payload, today);
  if (whisper.leftOff) {
    lines.leftOff = "Left off: " + text::isolatedIfRightToLeft(*whisper.leftOff);
    spoken += ". " + *lines.leftOff;
  }
  for (const auto& c : whisper.owedHere) {
    // The person's words set apart from the card's English around them.
    lines.owed.push_back("You owe here: " + text::isolatedIfRightToLeft(c.description) +
                         (c.dueDate ? " \u00b7 due " + *c.dueDate : ""));
    spoken += ". You owe here: " + c.description;
  }
  const long long more = whisper.owedCount - static_cast<long long>(whisper.owedHere.size());
  if (more > 0) lines.more = "+" + std::to_string(more) + " more you owe here";
  lines.accessibilityLabel = spoken + ", " + ctaTitle + ".";
  return lines;
}

}  // namespace lumo
