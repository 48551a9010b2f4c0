#include "kit/ui-models/InspectorChoices.hpp"

#include <map>

namespace lumo {

std::vector<SpaceChoice> InspectorChoices::candidates(const std::vector<SpaceRow>& rows,
                                                      const std::string& excludedId) {
  std::map<std::string, int> uses;
  for (const auto& row : rows) ++uses[row.display];
  std::vector<SpaceChoice> choices;
  for (const auto& row : rows) {
    if (row.id == excludedId) continue;
    const bool twin = uses[row.display] > 1;
    choices.push_back({twin ? row.display + " (" + row.id + ")" : row.display, row.id});
  }
  return choices;
}

}  // namespace lumo
