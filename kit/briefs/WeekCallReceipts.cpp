/*
 * Turns a week's call records into display rows. It picks the calls in the window, sorts them
 * newest first, and writes each as weekday, space name, length and outcome. One weekday formatter
 * serves all rows of a call to rows(), and a weekday that can't be worked out is left out of the
 * text rather than failing the row.
 */
#include "kit/briefs/WeekCallReceipts.hpp"

#include <unicode/smpdtfmt.h>
#include <algorithm>
#include <memory>
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/base/Zones.hpp"

namespace lumo {
namespace {

// "Mon" … "Sun" in the zone, from one formatter made for this call.
class Weekdays {
 public:
  explicit Weekdays(const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    // The fixed locale keeps the names in English whatever the machine's language.
    format_ = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("EEE"),
                                                      icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) {
      // A null formatter is the failure mark: of() then returns an empty text.
      format_.reset();
      return;
    }
    // ICU takes ownership of the zone, hence the release().
    format_->adoptTimeZone(zones::named(timeZone).release());
  }

  std::string of(const std::string& stamp) const {
    const auto at = parseInternetDateTime(stamp);
    if (!at || !format_) return {};
    icu::UnicodeString out;
    format_->format(zones::toUDate(*at), out);
    std::string utf8;
    return out.toUTF8String(utf8);
  }

 private:
  std::unique_ptr<icu::SimpleDateFormat> format_;
};

}  // namespace

std::vector<WeekCallReceipt> WeekCallReceipts::rows(
    const std::vector<CallRecord>& calls, const std::string& since, const std::string& until,
    const std::function<std::string(const std::string&)>& displayName,
    const std::string& timeZone) {
  // Points into `calls`, so no record is copied.
  std::vector<const CallRecord*> kept;
  for (const auto& call : calls)
    if (call.startedAt >= since && call.startedAt < until) kept.push_back(&call);
  // Stable, so calls with the same start text keep their input order.
  std::stable_sort(kept.begin(), kept.end(), [](const CallRecord* a, const CallRecord* b) {
    return a->startedAt > b->startedAt;
  });

  std::vector<WeekCallReceipt> rows;
  if (kept.empty()) return rows;
  const Weekdays weekdays(timeZone);
  for (const CallRecord* call : kept) {
    const std::string weekday = weekdays.of(call->startedAt);
    const std::string display =
        call->artifact.spaceID ? displayName(*call->artifact.spaceID) : "Unresolved";
    const auto n = static_cast<std::int64_t>(call->artifact.commitmentsMine.size() +
                                             call->artifact.commitmentsTheirs.size());
    const std::string outcome =
        n == 0 ? "captured"
               : "caught " + std::to_string(n) + (n == 1 ? " commitment" : " commitments");
    // Only the sentence gets the isolated name; the row's display field keeps it as given.
    const std::string shown = text::isolatedIfRightToLeft(display);
    std::string text = weekday.empty() ? shown : weekday + " \u00B7 " + shown;
    // Whole minutes only, never hours: a long call reads "97m".
    const std::int64_t seconds = call->durationSeconds();
    // 59 seconds or less reads "<1m", 60 reads "1m", and 5879 reads "97m" because the division
    // drops the remainder.
    text += " \u00B7 " + (seconds > 59 ? std::to_string(seconds / 60) + "m" : std::string("<1m")) +
            " \u2014 " + outcome;
    rows.push_back({call->startedAt, display, std::move(text), n});
  }
  return rows;
}

}  // namespace lumo
