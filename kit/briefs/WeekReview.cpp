/*
 * Writes and reads the week review as JSON and builds its headline. One table of keys and member
 * pointers drives both directions for the week and for each space's rollup, so the two can't drift
 * apart. Decoding fills a fresh value and assigns it last, which leaves the target unchanged if
 * anything throws.
 */
#include "kit/briefs/WeekReview.hpp"

#include <array>
#include <utility>
#include "kit/base/Error.hpp"
#include "kit/base/StrictJson.hpp"

namespace lumo {

std::int64_t WeekReview::SpaceRollup::receipts() const {
  return draftsInserted + surfacedForgotten + commitmentsCleared + callsCaptured + promisesCaught +
         promisesKept + catchesFixed;
}

std::string WeekReview::headline() const {
  std::string out = "Lumo's week \u2014 " + std::to_string(totalReceipts) + " receipt";
  if (totalReceipts != 1) out += "s";
  // Receipts without a space can leave this list empty while the total is above zero; the clause
  // is then dropped.
  if (!spaces.empty()) {
    out += " across " + std::to_string(spaces.size()) + " space";
    if (spaces.size() != 1) out += "s";
  }
  return out;
}

namespace {

// The eight counters the week and each space's rollup both carry, under the same keys.
template <class T>
constexpr std::array<std::pair<const char*, std::int64_t T::*>, 8> counters() {
  // A counter added here must exist in both structs, and the array size must grow with it.
  return {{{"draftsInserted", &T::draftsInserted},
           {"surfacedForgotten", &T::surfacedForgotten},
           {"commitmentsCleared", &T::commitmentsCleared},
           {"callsCaptured", &T::callsCaptured},
           {"callCommitments", &T::callCommitments},
           {"promisesCaught", &T::promisesCaught},
           {"promisesKept", &T::promisesKept},
           {"catchesFixed", &T::catchesFixed}}};
}

template <class T>
void putCounters(Json& j, const T& from) {
  for (const auto& [key, field] : counters<T>()) j[key] = from.*field;
}

template <class T>
void readCounters(const Json& j, T& into) {
  for (const auto& [key, field] : counters<T>()) into.*field = strict::requiredInt(j, key);
}

}  // namespace

void to_json(Json& j, const WeekReview::SpaceRollup& r) {
  // Assigning replaces the whole of j, so it must come before putCounters, which adds to the
  // object.
  j = Json{{"space", r.space}, {"display", r.display}};
  putCounters(j, r);
}

void to_json(Json& j, const WeekReview& r) {
  j = Json{{"since", r.since},
           {"until", r.until},
           {"totalReceipts", r.totalReceipts},
           {"spaces", r.spaces}};
  putCounters(j, r);
  putOptional(j, "oldestEvidenceDays", r.oldestEvidenceDays);
}

void from_json(const Json& j, WeekReview::SpaceRollup& r) {
  WeekReview::SpaceRollup out;
  out.space = strict::requiredString(j, "space");
  out.display = strict::requiredString(j, "display");
  readCounters(j, out);
  r = std::move(out);
}

void from_json(const Json& j, WeekReview& r) {
  WeekReview out;
  out.since = strict::requiredString(j, "since");
  out.until = strict::requiredString(j, "until");
  readCounters(j, out);
  // A missing key and an explicit null both mean "no age"; any other value must be an integer.
  if (const auto it = j.find("oldestEvidenceDays"); it != j.end() && !it->is_null())
    out.oldestEvidenceDays = strict::integer(*it, "oldestEvidenceDays");
  out.totalReceipts = strict::requiredInt(j, "totalReceipts");
  const Json& spaces = strict::member(j, "spaces");
  // Without this check, null would pass as an empty list and an object's values would be read as
  // rollups.
  if (!spaces.is_array()) throw Error("week review: spaces is not a list");
  for (const auto& element : spaces) out.spaces.push_back(element.get<WeekReview::SpaceRollup>());
  r = std::move(out);
}

}  // namespace lumo
