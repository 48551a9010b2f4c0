#pragma once
#include <map>
#include <optional>
#include <string>

#include "kit/base/StyledText.hpp"
#include "kit/base/Time.hpp"
#include "kit/briefs/AccomplishmentLedger.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

class Defaults;

// The accomplishment cards (away, weekly, evening receipt): their windows, headlines,
// payload and lines.
struct LedgerCards {
  static constexpr const char* lastShownKey = "lumo.ledger.lastShown";
  static constexpr const char* weeklyHeadline = "This week, Lumo:";
  static constexpr const char* defaultEmptyLine =
      "Nothing new \u2014 Lumo had nothing to do while you were away.";
  static constexpr std::size_t shownEntries = 6;

  // The stored stamp as it is, else 24 hours before now.
  static std::string windowStart(const Defaults& defaults, TimePoint now);
  static std::string awayHeadline(int localHour);
  // Reads the insert log, the usage ledger and the resolution ledger once each.
  static AccomplishmentPayload payload(const Workspace& workspace,
                                       const std::map<std::string, std::string>& readyDrafts,
                                       const std::string& since, const std::string& until,
                                       const std::string& headline);

  struct RowText {
    std::string glyph;
    PaletteColor color;
    std::string text;
  };
  static RowText rowText(const LedgerEntry& entry);
  // Headline, then ". " and each shown line; ". Nothing new." when empty; the toggle last.
  static std::string accessibilityLabel(const AccomplishmentPayload& payload,
                                        const std::optional<std::string>& toggle);
};

}  // namespace lumo
