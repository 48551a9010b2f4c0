#include "kit/calls/CallSegment.hpp"

#include <nlohmann/json.hpp>

namespace lumo {

std::string_view speakerRawValue(CallSegment::Speaker speaker) {
  return speaker == CallSegment::Speaker::me ? "me" : "them";
}

void to_json(nlohmann::json& j, const CallSegment& s) {
  j = nlohmann::json{{"speaker", speakerRawValue(s.speaker)},
                     {"text", s.text},
                     {"tStart", s.tStart},
                     {"tEnd", s.tEnd}};
}

void from_json(const nlohmann::json& j, CallSegment& s) {
  const auto& speaker = j.at("speaker").get_ref<const std::string&>();
  if (speaker == "me")
    s.speaker = CallSegment::Speaker::me;
  else if (speaker == "them")
    s.speaker = CallSegment::Speaker::them;
  else
    throw nlohmann::json::type_error::create(302, "speaker is neither me nor them", &j);
  s.text = j.at("text").get<std::string>();
  const auto& start = j.at("tStart");
  const auto& end = j.at("tEnd");
  if (!start.is_number() || !end.is_number())
    throw nlohmann::json::type_error::create(302, "segment times must be numbers", &j);
  s.tStart = start.get<double>();
  s.tEnd = end.get<double>();
}

namespace {
std::string joinLines(const std::vector<CallSegment>& segments, bool labelled) {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& s = segments[i];
    if (i) out += '\n';
    if (labelled) out += s.speaker == CallSegment::Speaker::me ? "you: " : "them: ";
    out += s.text;
  }
  return out;
}
}  // namespace

std::string TranscriptBuffer::attributedBlock() const { return joinLines(segments, true); }
std::string TranscriptBuffer::plainTranscript() const { return joinLines(segments, false); }

}  // namespace lumo
