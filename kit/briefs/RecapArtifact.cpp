/*
 * Converts status recaps to and from JSON and condenses one into a preview card. Writing nests
 * through the overloads for the period and the items, and reading mirrors it, with the strict
 * helpers picking out the keys. The segment travels as its `toString` text, and
 * `recapSegmentFromRaw` searches by that same text, so the two directions cannot drift apart.
 */
#include "kit/briefs/RecapArtifact.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/StrictJson.hpp"
#include "kit/briefs/WeeklyStatusRecap.hpp"

namespace lumo {
namespace {

// The list check comes first because iterating would not object to other kinds: a null would read
// as an empty list and an object would yield its values.
std::vector<RecapItem> items(const Json& j, const char* key) {
  const Json& value = strict::member(j, key);
  if (!value.is_array()) throw Error(std::string("recap: ") + key + " is not a list");
  std::vector<RecapItem> out;
  for (const auto& element : value) out.push_back(element.get<RecapItem>());
  return out;
}

}  // namespace

// These words are the stored form of a segment, so changing one makes recaps already written
// unreadable. A new segment needs its own case here, else it is written as "clientStatus".
std::string toString(RecapSegment segment) {
  switch (segment) {
    case RecapSegment::standup:
      return "standup";
    case RecapSegment::studyReview:
      return "studyReview";
    default:
      return "clientStatus";
  }
}

// The match is exact, case included: "Standup" gives nullopt. Only segments listed in
// `allRecapSegments` can be found.
std::optional<RecapSegment> recapSegmentFromRaw(std::string_view raw) {
  for (const auto segment : allRecapSegments)
    if (toString(segment) == raw) return segment;
  return std::nullopt;
}

std::string label(RecapSegment segment) {
  switch (segment) {
    case RecapSegment::standup:
      return "standup summary";
    case RecapSegment::studyReview:
      return "study review";
    default:
      return "client status";
  }
}

RecapArtifact::PreviewCard RecapArtifact::previewCard() const {
  return {display + " \u2014 " + label(segment),       period.start + " \u2192 " + period.end,
          static_cast<std::int64_t>(delivered.size()), static_cast<std::int64_t>(open.size()),
          static_cast<std::int64_t>(waiting.size()),   WeeklyStatusRecap::render(*this)};
}

void to_json(Json& j, const RecapPeriod& p) { j = Json{{"start", p.start}, {"end", p.end}}; }

void to_json(Json& j, const RecapItem& i) {
  j = Json{{"description", i.description}};
  putOptional(j, "dueDate", i.dueDate);
  putOptional(j, "direction", i.direction);
}

void to_json(Json& j, const RecapArtifact& a) {
  j = Json{{"spaceID", a.spaceID}, {"display", a.display},     {"segment", toString(a.segment)},
           {"period", a.period},   {"delivered", a.delivered}, {"open", a.open},
           {"waiting", a.waiting}, {"touches", a.touches}};
}

void from_json(const Json& j, RecapPeriod& p) {
  p = RecapPeriod{strict::requiredString(j, "start"), strict::requiredString(j, "end")};
}

void from_json(const Json& j, RecapItem& i) {
  i = RecapItem{strict::requiredString(j, "description"), strict::optionalString(j, "dueDate"),
                strict::optionalString(j, "direction")};
}

// Built in a local and moved into `a` at the end, so a throw from any field leaves the caller's
// recap as it was.
void from_json(const Json& j, RecapArtifact& a) {
  RecapArtifact out;
  out.spaceID = strict::requiredString(j, "spaceID");
  out.display = strict::requiredString(j, "display");
  const auto segment = recapSegmentFromRaw(strict::requiredString(j, "segment"));
  if (!segment) throw Error("recap: unknown segment");
  out.segment = *segment;
  out.period = strict::member(j, "period").get<RecapPeriod>();
  out.delivered = items(j, "delivered");
  out.open = items(j, "open");
  out.waiting = items(j, "waiting");
  const Json& touches = strict::member(j, "touches");
  // An unsigned value above INT64_MAX also counts as an integer, and 9223372036854775808 would
  // turn negative in the conversion below. Fractions such as 1.5 fail the first test.
  if (!touches.is_number_integer() ||
      (touches.is_number_unsigned() &&
       touches.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
    throw Error("recap: touches is not a 64-bit integer");
  out.touches = touches.get<std::int64_t>();
  a = std::move(out);
}

}  // namespace lumo
