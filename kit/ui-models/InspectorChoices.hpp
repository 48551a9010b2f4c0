#pragma once
#include <string>
#include <vector>
#include "kit/ui-models/InspectorRows.hpp"

namespace lumo {

// A space the operator may pick as a merge or refile target.
struct SpaceChoice {
  std::string title;  // what the list shows
  std::string id;     // what the chosen index resolves to
  bool operator==(const SpaceChoice&) const = default;
};

struct InspectorChoices {
  // Every space but `excludedId`, in rail order. Names shared by two spaces carry the id
  // ("<display> (<id>)"), so the operator can tell them apart; the pick is by index.
  static std::vector<SpaceChoice> candidates(const std::vector<SpaceRow>& rows,
                                             const std::string& excludedId);
  // The name the rail shows for `row`: its display name, with the id beside it when
  // another row shares that name.
  static std::string railName(const std::vector<SpaceRow>& rows, const SpaceRow& row);
};

}  // namespace lumo
