#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/drafting/SwapComposer.hpp"

namespace lumo {

// What the space-switch card says: the space, where the operator left off, up to two
// things owed there and how many more, the hint, and the spoken label.
struct InterstitialLines {
  std::string display;
  std::optional<std::string> leftOff;  // "Left off: …"
  std::vector<std::string> owed;       // "You owe here: … · due …"
  std::optional<std::string> more;     // "+N more you owe here"
  std::optional<std::string> footnote;
  std::string accessibilityLabel;

  static InterstitialLines from(const SwapPayload& payload, const std::string& today,
                                const std::optional<std::string>& footnote,
                                const std::string& ctaTitle);
};

}  // namespace lumo
