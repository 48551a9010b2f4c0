/*
 * Turns speakers and segments into JSON and back, with one pair of speaker texts shared by both
 * directions; reading takes exact values or throws, so bad data does not turn into defaults.
 */
#include "kit/calls/CallSegment.hpp"

#include <nlohmann/json.hpp>

namespace lumo {

std::string_view speakerRawValue(CallSegment::Speaker speaker) {
  return speaker == CallSegment::Speaker::me ? "me" : "them";
}

std::optional<CallSegment::Speaker> speakerFromRawValue(std::string_view raw) {
  if (raw == "me") return CallSegment::Speaker::me;
  if (raw == "them") return CallSegment::Speaker::them;
  return std::nullopt;
}

void to_json(nlohmann::json& j, CallSegment::Speaker speaker) { j = speakerRawValue(speaker); }

void from_json(const nlohmann::json& j, CallSegment::Speaker& speaker) {
  // get_ref throws when the value is not a string, so the lookup sees real text.
  const auto parsed = speakerFromRawValue(j.get_ref<const std::string&>());
  if (!parsed) throw nlohmann::json::other_error::create(501, "unknown speaker", &j);
  speaker = *parsed;
}

void to_json(nlohmann::json& j, const CallSegment& segment) {
  j = nlohmann::json::object();
  j["speaker"] = segment.speaker;
  j["text"] = segment.text;
  j["tStart"] = segment.tStart;
  j["tEnd"] = segment.tEnd;
}

namespace {

double requiredNumber(const nlohmann::json& j, const char* key) {
  const auto& value = j.at(key);
  // Integers and floating-point numbers both pass; a quoted "0" or a null throws, as at() does for
  // a missing key.
  if (!value.is_number()) throw nlohmann::json::type_error::create(302, "not a number", &value);
  return value.get<double>();
}

}  // namespace

void from_json(const nlohmann::json& j, CallSegment& segment) {
  // Reading into a local first means a throw on a later key leaves the caller's segment as it was.
  CallSegment read;
  read.speaker = j.at("speaker").get<CallSegment::Speaker>();
  read.text = j.at("text").get_ref<const std::string&>();
  read.tStart = requiredNumber(j, "tStart");
  read.tEnd = requiredNumber(j, "tEnd");
  segment = std::move(read);
}

}  // namespace lumo
