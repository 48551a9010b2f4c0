#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace lumo {

// One recognised stretch of speech, tagged with the channel it came from and placed on the
// call's timeline (seconds since the call started).
struct CallSegment {
  // The two capture channels: the operator's microphone and the computer's own audio output.
  enum class Speaker { me, them };
  static constexpr std::array<Speaker, 2> allSpeakers = {Speaker::me, Speaker::them};

  Speaker speaker = Speaker::them;
  std::string text;
  double tStart = 0;
  double tEnd = 0;

  bool operator==(const CallSegment&) const = default;
};

// "me" or "them".
std::string_view toString(CallSegment::Speaker speaker);
// Exactly "me" or "them"; nullopt for any other text.
std::optional<CallSegment::Speaker> parseSpeaker(std::string_view raw);

void to_json(nlohmann::json& j, CallSegment::Speaker speaker);
// Throws nlohmann::json::exception for anything but "me" or "them".
void from_json(const nlohmann::json& j, CallSegment::Speaker& speaker);
// All four keys are written and all four are required on reading: a missing key or a
// mistyped value throws nlohmann::json::exception.
void to_json(nlohmann::json& j, const CallSegment& segment);
void from_json(const nlohmann::json& j, CallSegment& segment);

}  // namespace lumo
