/*
 * Lays out the drawer's live content as a flat list, where a section's caption is added only if
 * the section has something to show.
 */
#include "kit/ui-models/NotchLiveLayout.hpp"

namespace lumo {

std::vector<NotchLiveItem> notchLiveItems(const std::optional<std::string>& nowLine,
                                          const std::vector<NotchBriefRow>& rows) {
  using K = NotchLiveItem::Kind;
  std::vector<NotchLiveItem> items;
  if (nowLine) {
    items.push_back({K::caption, "NOW"});
    items.push_back({K::now, *nowLine});
  }
  if (!rows.empty()) {
    items.push_back({K::caption, "NEEDS YOU TODAY"});
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The index lets a row item be traced back to its entry in rows; captions take up places, so
      // positions differ.
      items.push_back({K::row, rows[i].line(), static_cast<int>(i)});
    }
  } else if (!nowLine) {
    items.push_back({K::caughtUp, "You're all caught up."});
  }
  items.push_back({K::footer, "Show my day →"});
  return items;
}

}  // namespace lumo
