#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/Time.hpp"
#include "kit/obligations/BriefItem.hpp"

namespace lumo {

class BriefActions;
class DraftingHost;

// "Block time": a one-event iCalendar file for a 30-minute hold starting an hour from the
// action, handed to the calendar application for the operator to save or discard. Nothing
// is booked. The file is private (0600, in the operator's runtime folder) because it holds
// a commitment and a company name.
class CalendarHold {
 public:
  static constexpr int startAfterSeconds = 3600;
  static constexpr int lengthSeconds = 1800;

  CalendarHold(DraftingHost& host, BriefActions& actions) : host_(host), actions_(actions) {}

  // Writes and opens a hold for the item; the item's evidence when either fails.
  void blockTime(const BriefItem& item);

  // The twelve lines, LF-separated, no final LF. Line breaks in the description and the
  // company become blanks and "\", ";", "," are escaped, so captured text can never add a
  // property or a component.
  static std::string text(const std::string& uid, const std::string& description,
                          const std::string& company, TimePoint start, TimePoint stamp);
  // iCalendar TEXT of one line.
  static std::string escapeText(std::string_view text);
  // "20250304T091500Z".
  static std::string basicUtc(TimePoint t);
  // $XDG_RUNTIME_DIR/lumo (0700), else a 0700 folder of ours under the temp folder; none
  // when neither can be made private.
  static std::optional<std::filesystem::path> privateFolder();
  // Creates `<folder>/lumo-block-<uid>.ics` 0600, never following or replacing anything.
  static std::optional<std::filesystem::path> write(const std::filesystem::path& folder,
                                                    const std::string& uid,
                                                    const std::string& text);

 private:
  DraftingHost& host_;
  BriefActions& actions_;
};

}  // namespace lumo
