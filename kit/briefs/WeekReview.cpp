#include "kit/briefs/WeekReview.hpp"

#include <limits>
#include "kit/base/Error.hpp"

namespace lumo {
namespace {

const Json& required(const Json& j, const char* key) {
  if (!j.is_object()) throw Error("week review: not an object");
  const auto it = j.find(key);
  if (it == j.end()) throw Error(std::string("week review: missing ") + key);
  return *it;
}

std::int64_t count(const Json& value, const char* key) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <=
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  throw Error(std::string("week review: ") + key + " is not a 64-bit integer");
}

std::int64_t requiredCount(const Json& j, const char* key) { return count(required(j, key), key); }

std::string requiredText(const Json& j, const char* key) {
  const Json& value = required(j, key);
  if (!value.is_string()) throw Error(std::string("week review: ") + key + " is not text");
  return value.get<std::string>();
}

}  // namespace

std::int64_t WeekReview::SpaceRollup::receipts() const {
  return draftsInserted + surfacedForgotten + commitmentsCleared + callsCaptured + promisesCaught +
         promisesKept + catchesFixed;
}

std::string WeekReview::headline() const {
  std::string out = "Lumo's week \u2014 " + std::to_string(totalReceipts) + " receipt";
  if (totalReceipts != 1) out += "s";
  if (!spaces.empty()) {
    out += " across " + std::to_string(spaces.size()) + " space";
    if (spaces.size() != 1) out += "s";
  }
  return out;
}

void to_json(Json& j, const WeekReview::SpaceRollup& r) {
  j = Json{{"space", r.space},
           {"display", r.display},
           {"draftsInserted", r.draftsInserted},
           {"surfacedForgotten", r.surfacedForgotten},
           {"commitmentsCleared", r.commitmentsCleared},
           {"callsCaptured", r.callsCaptured},
           {"callCommitments", r.callCommitments},
           {"promisesCaught", r.promisesCaught},
           {"promisesKept", r.promisesKept},
           {"catchesFixed", r.catchesFixed}};
}

void to_json(Json& j, const WeekReview& r) {
  j = Json{{"since", r.since},
           {"until", r.until},
           {"draftsInserted", r.draftsInserted},
           {"surfacedForgotten", r.surfacedForgotten},
           {"commitmentsCleared", r.commitmentsCleared},
           {"callsCaptured", r.callsCaptured},
           {"callCommitments", r.callCommitments},
           {"promisesCaught", r.promisesCaught},
           {"promisesKept", r.promisesKept},
           {"catchesFixed", r.catchesFixed},
           {"totalReceipts", r.totalReceipts},
           {"spaces", r.spaces}};
  putOptional(j, "oldestEvidenceDays", r.oldestEvidenceDays);
}

void from_json(const Json& j, WeekReview::SpaceRollup& r) {
  WeekReview::SpaceRollup out;
  out.space = requiredText(j, "space");
  out.display = requiredText(j, "display");
  out.draftsInserted = requiredCount(j, "draftsInserted");
  out.surfacedForgotten = requiredCount(j, "surfacedForgotten");
  out.commitmentsCleared = requiredCount(j, "commitmentsCleared");
  out.callsCaptured = requiredCount(j, "callsCaptured");
  out.callCommitments = requiredCount(j, "callCommitments");
  out.promisesCaught = requiredCount(j, "promisesCaught");
  out.promisesKept = requiredCount(j, "promisesKept");
  out.catchesFixed = requiredCount(j, "catchesFixed");
  r = std::move(out);
}

void from_json(const Json& j, WeekReview& r) {
  WeekReview out;
  out.since = requiredText(j, "since");
  out.until = requiredText(j, "until");
  out.draftsInserted = requiredCount(j, "draftsInserted");
  out.surfacedForgotten = requiredCount(j, "surfacedForgotten");
  if (const auto it = j.find("oldestEvidenceDays"); it != j.end() && !it->is_null())
    out.oldestEvidenceDays = count(*it, "oldestEvidenceDays");
  out.commitmentsCleared = requiredCount(j, "commitmentsCleared");
  out.callsCaptured = requiredCount(j, "callsCaptured");
  out.callCommitments = requiredCount(j, "callCommitments");
  out.promisesCaught = requiredCount(j, "promisesCaught");
  out.promisesKept = requiredCount(j, "promisesKept");
  out.catchesFixed = requiredCount(j, "catchesFixed");
  out.totalReceipts = requiredCount(j, "totalReceipts");
  const Json& spaces = required(j, "spaces");
  if (!spaces.is_array()) throw Error("week review: spaces is not a list");
  for (const auto& element : spaces) out.spaces.push_back(element.get<WeekReview::SpaceRollup>());
  r = std::move(out);
}

}  // namespace lumo
