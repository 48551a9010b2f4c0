#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

class Workspace;

// The card's triage chips: a due date and an explicit triaged mark on a commitment.
struct CallTriage {
  enum class Choice { today, thisWeek, noRush };

  struct Resolution {
    std::optional<std::string> due;
    bool triaged = true;
    bool operator==(const Resolution&) const = default;
  };

  static constexpr Choice allChoices[] = {Choice::today, Choice::thisWeek, Choice::noRush};
  // "today", "thisWeek", "noRush".
  static std::string rawValue(Choice choice);
  static std::optional<Choice> fromRawValue(std::string_view raw);

  static Resolution resolve(Choice choice, const std::string& today);
  // Monday to Thursday: that week's Friday; Friday to Sunday: three days on. Day keys are
  // calendar dates; a key that is not one comes back unchanged.
  static std::string upcomingFriday(const std::string& from);
  // Every record with the match's description and direction gets the due date and mark.
  static std::vector<StoredCommitment> setDue(const std::vector<StoredCommitment>& items,
                                              const StoredCommitment& matching,
                                              const std::optional<std::string>& due, bool triaged);

  // The chip's action: the staged commitment first, else the stored one (one locked
  // read-modify-write; a damaged file is never written). Logs what it stamped; returns
  // whether anything changed.
  static bool apply(Choice choice, const std::string& space, const StoredCommitment& commitment,
                    const std::string& today, const Workspace& workspace);
};

}  // namespace lumo
