/*
 * Converts a note line to and from JSON, refusing unknown origins so that a bad value cannot pass
 * as one of the two known ones.
 */
#include "kit/calls/FusedLine.hpp"

#include "kit/base/Json.hpp"

namespace lumo {

void to_json(nlohmann::json& j, const FusedLine& line) {
  j = nlohmann::json{{"text", line.text},
                     {"origin", line.origin == FusedLine::Origin::human ? "human" : "ai"}};
  putOptional(j, "sourceSegmentIndex", line.sourceSegmentIndex);
}

void from_json(const nlohmann::json& j, FusedLine& line) {
  line.text = j.at("text").get<std::string>();
  // at() throws on a missing key and get_ref on a non-string. By then line.text is already
  // assigned, so a caller that catches the exception should discard the line.
  const auto& origin = j.at("origin").get_ref<const std::string&>();
  if (origin == "human")
    line.origin = FusedLine::Origin::human;
  else if (origin == "ai")
    line.origin = FusedLine::Origin::ai;
  else
    throw nlohmann::json::type_error::create(302, "origin is neither human nor ai", &j);
  line.sourceSegmentIndex = getOptional<std::int64_t>(j, "sourceSegmentIndex");
}

}  // namespace lumo
