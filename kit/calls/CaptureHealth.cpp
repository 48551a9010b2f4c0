#include "kit/calls/CaptureHealth.hpp"

#include <nlohmann/json.hpp>

namespace lumo {

std::string_view captureSideRawValue(CaptureSide side) {
  switch (side) {
    case CaptureSide::mic:
      return "mic";
    case CaptureSide::system:
      return "system";
    case CaptureSide::both:
      break;
  }
  return "both";
}

std::optional<CaptureSide> captureSideFromRawValue(std::string_view raw) {
  for (auto side : {CaptureSide::mic, CaptureSide::system, CaptureSide::both})
    if (captureSideRawValue(side) == raw) return side;
  return std::nullopt;
}

void to_json(nlohmann::json& j, CaptureSide side) { j = captureSideRawValue(side); }

void from_json(const nlohmann::json& j, CaptureSide& side) {
  const auto parsed = captureSideFromRawValue(j.get_ref<const std::string&>());
  if (!parsed) throw nlohmann::json::type_error::create(302, "not a capture side", &j);
  side = *parsed;
}

std::optional<CaptureSide> CaptureHealth::deadSide() const {
  if (isHealthy()) return std::nullopt;
  return side_;
}

std::optional<std::string> CaptureHealth::warningTitle() const {
  if (isHealthy()) return std::nullopt;
  switch (side_) {
    case CaptureSide::mic:
      return "Lumo can\u2019t hear your side of this call";
    case CaptureSide::system:
      return "Lumo can\u2019t hear the other side of this call";
    case CaptureSide::both:
      break;
  }
  return "Lumo can\u2019t hear this call";
}

std::optional<std::string> CaptureHealth::fix() const {
  if (isHealthy()) return std::nullopt;
  // Linux grants every program the sound server: silence comes from the devices, so the
  // fix names the desktop's sound settings.
  switch (side_) {
    case CaptureSide::mic:
      return "Open Settings \u203a Sound \u203a Input, choose your microphone and unmute it.";
    case CaptureSide::system:
      return "Open Settings \u203a Sound \u203a Output and play the call through the default "
             "output device.";
    case CaptureSide::both:
      break;
  }
  return "Open Settings \u203a Sound: choose and unmute your microphone under Input, and play "
         "the call through the default output device under Output.";
}

std::optional<std::string> CaptureHealth::fixDeepLink() const {
  if (isHealthy()) return std::nullopt;
  if (side_ == CaptureSide::system)
    return "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
  return "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
}

std::optional<std::string> CaptureHealth::warningDetail() const {
  if (isHealthy()) return std::nullopt;
  const char* opening = kind_ == Kind::noFrames ? "No audio is reaching Lumo"
                                                : "Audio is reaching Lumo but it\u2019s silent";
  return std::string(opening) + ". " + *fix();
}

std::string CaptureHealth::provenanceLine(const ChannelFrames& mic, const ChannelFrames& system) {
  const auto channel = [](const char* name, const ChannelFrames& frames) {
    std::string out =
        std::string(name) + " delivered " + std::to_string(frames.received) + " frames";
    if (frames.received != 0) out += ", " + std::to_string(frames.nonSilent) + " non-silent";
    return out;
  };
  return channel("tap", system) + "; " + channel("mic", mic);
}

CaptureHealth CaptureHealthMonitor::evaluate(double elapsed, std::int64_t utterancesAssembled,
                                             const ChannelFrames& mic,
                                             const ChannelFrames& system) const {
  if (utterancesAssembled >= 1) return CaptureHealth::healthy();
  if (elapsed < grace) return CaptureHealth::healthy();
  const bool micSignal = mic.hasSignal(), systemSignal = system.hasSignal();
  if (micSignal && systemSignal) return CaptureHealth::healthy();
  if (micSignal)
    return system.received <= 0 ? CaptureHealth::noFrames(CaptureSide::system)
                                : CaptureHealth::noAudio(CaptureSide::system);
  if (systemSignal)
    return mic.received <= 0 ? CaptureHealth::noFrames(CaptureSide::mic)
                             : CaptureHealth::noAudio(CaptureSide::mic);
  return (mic.received <= 0 && system.received <= 0) ? CaptureHealth::noFrames(CaptureSide::both)
                                                     : CaptureHealth::noAudio(CaptureSide::both);
}

}  // namespace lumo
