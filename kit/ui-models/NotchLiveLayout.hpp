#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/ui-models/NotchRowModel.hpp"

namespace lumo {

// One line of the open drawer's live content, top to bottom after the header.
struct NotchLiveItem {
  enum class Kind { caption, now, row, caughtUp, footer };
  Kind kind = Kind::footer;
  std::string text;
  int row = -1;  // index into the rows for a row item
  bool operator==(const NotchLiveItem&) const = default;
};

// The now caption and line when something happens; the rows that need the operator, or
// "all caught up" when there is neither; always the footer last.
std::vector<NotchLiveItem> notchLiveItems(const std::optional<std::string>& nowLine,
                                          const std::vector<NotchBriefRow>& rows);

}  // namespace lumo
