/*
 * Turns a commitment's link to its call into display values: a transcript chip, a short date, a
 * time offset, and the line shown when there are no segments. The functions keep no state, and
 * input they cannot use gives an absent value, an empty chip or "0:00" rather than an error. The
 * line for an empty transcript builds on the empty-state decision, so the two cannot disagree.
 */
#include "kit/calls/CallProvenance.hpp"

#include <cmath>
#include <cstdio>
#include "kit/base/Time.hpp"
#include "kit/calls/CaptureHealth.hpp"

namespace lumo {

std::string CallProvenance::timestamp(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return "0:00";
  // Casting a double beyond the integer's range is undefined, so the value is capped first.
  // Fractions are cut off, not rounded: 65.9 becomes 65 and prints as "1:05".
  const auto s = static_cast<std::int64_t>(std::min(seconds, 9.0e15));
  char out[48];
  if (s < 3600)
    std::snprintf(out, sizeof out, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  else
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60));
  return out;
}

CallProvenance::ChipDecision CallProvenance::chip(const std::optional<std::string>& originCallFile,
                                                  std::optional<std::int64_t> originSegmentIndex,
                                                  bool fileResolvable) {
  // Without a file that can be opened the segment index is dropped as well. A missing index alone
  // still gives a chip, one that names the file only.
  if (!originCallFile || originCallFile->empty() || !fileResolvable) return ChipDecision::none();
  return {originCallFile, originSegmentIndex};
}

std::optional<std::string> CallProvenance::shortDate(std::string_view name) {
  if (name.size() <= 9) return std::nullopt;
  const auto day = name.substr(0, 10);
  // This check must come before the parsing below: stoi throws on text without digits, and the
  // month is used as an array index. "2026-07-15" gives month 7, so months[6], "Jul".
  if (!isDayKey(day)) return std::nullopt;
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int month = std::stoi(std::string(day.substr(5, 2)));
  const int dayOfMonth = std::stoi(std::string(day.substr(8, 2)));
  return std::string(months[month - 1]) + " " + std::to_string(dayOfMonth);
}

std::optional<CallProvenance::EmptyState> CallProvenance::emptyState(std::int64_t segmentCount,
                                                                     bool transcriptOmitted) {
  if (segmentCount != 0) return std::nullopt;
  return transcriptOmitted ? EmptyState::omitted : EmptyState::empty;
}

std::optional<std::string> CallProvenance::emptyLine(
    std::int64_t segmentCount, bool transcriptOmitted,
    const std::optional<std::string>& captureHealth) {
  const auto state = emptyState(segmentCount, transcriptOmitted);
  if (!state) return std::nullopt;
  if (*state == EmptyState::omitted) return omittedCopy;
  // Capture health is added only when nothing was heard; a withheld transcript returns above
  // without it.
  if (!captureHealth || captureHealth->empty()) return emptyCopy;
  return std::string(emptyCopy) + " \u2014 " + *captureHealth;
}

std::optional<std::string> CallProvenance::channelLine(
    const std::optional<std::string>& captureHealth) {
  if (!captureHealth) return std::nullopt;
  const auto channels = CaptureChannels::parse(*captureHealth);
  return channels ? channels->summaryNote() : std::nullopt;
}

}  // namespace lumo
