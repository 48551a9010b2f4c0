#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Which side of a call capture cannot hear.
enum class CaptureSide { mic, system, both };

std::string_view captureSideRawValue(CaptureSide side);
std::optional<CaptureSide> captureSideFromRawValue(std::string_view raw);
void to_json(nlohmann::json& j, CaptureSide side);
// Throws nlohmann::json::exception for any other text.
void from_json(const nlohmann::json& j, CaptureSide& side);

// One channel's audio buffers since the call started.
struct ChannelFrames {
  static constexpr float silenceFloor = 0.0001f;  // a sample above it in magnitude is signal

  std::int64_t received = 0;
  std::int64_t nonSilent = 0;

  bool everDelivered() const { return received > 0; }
  bool hasSignal() const { return nonSilent > 0; }
  bool operator==(const ChannelFrames&) const = default;
};

// What one channel of a call delivered: speech-level signal (live), frames that were all
// silence (silent: a muted or idle monitor), or no frames at all (dead: no device).
enum class ChannelState { live, silent, dead };

std::string_view channelStateRawValue(ChannelState state);
ChannelState channelStateOf(const ChannelFrames& frames);

// Both channels' states. A call whose channels are not both live records them at the head of
// its captureHealth note ("mic live · system dead — <provenance>"), so the summary card and
// the transcript window can say which side was not heard.
struct CaptureChannels {
  ChannelState mic = ChannelState::live;
  ChannelState system = ChannelState::live;

  static CaptureChannels of(const ChannelFrames& mic, const ChannelFrames& system);
  bool bothLive() const { return mic == ChannelState::live && system == ChannelState::live; }
  // "mic live · system dead"
  std::string text() const;
  // The states at the head of a stored captureHealth note; nullopt for a note without
  // them (written before channels were recorded) or any other text.
  static std::optional<CaptureChannels> parse(std::string_view captureHealth);
  // "Only your side is being heard" / "Only the other side is being heard" while the call
  // runs; nullopt when both or neither side is live.
  std::optional<std::string> liveNote() const;
  // The same after the call: "Only your side was heard — nothing came from the other side
  // (no audio device)." Nullopt when both sides were live.
  std::optional<std::string> summaryNote() const;
  bool operator==(const CaptureChannels&) const = default;
};

// The dead-air verdict on a running call: healthy, or which side is deaf and how —
// nothing arrives (noFrames) or only silence arrives (noAudio).
class CaptureHealth {
 public:
  enum class Kind { noFrames, noAudio, healthy };

  static CaptureHealth healthy() { return CaptureHealth(Kind::healthy, CaptureSide::both); }
  static CaptureHealth noFrames(CaptureSide side) { return CaptureHealth(Kind::noFrames, side); }
  static CaptureHealth noAudio(CaptureSide side) { return CaptureHealth(Kind::noAudio, side); }

  Kind kind() const { return kind_; }
  bool isHealthy() const { return kind_ == Kind::healthy; }
  std::optional<CaptureSide> deadSide() const;

  // The warning's texts and its fix; absent when healthy. The deep links are the fix
  // action's identifiers; the app maps them to the sound settings.
  std::optional<std::string> warningTitle() const;
  std::optional<std::string> warningDetail() const;
  std::optional<std::string> fix() const;
  std::optional<std::string> fixDeepLink() const;

  // "tap delivered <n> frames, <m> non-silent; mic delivered 0 frames": both channels'
  // counters, the system tap first.
  static std::string provenanceLine(const ChannelFrames& mic, const ChannelFrames& system);

  bool operator==(const CaptureHealth& other) const {
    return kind_ == other.kind_ && (kind_ == Kind::healthy || side_ == other.side_);
  }

 private:
  CaptureHealth(Kind kind, CaptureSide side) : kind_(kind), side_(side) {}
  Kind kind_;
  CaptureSide side_;
};

// The dead-air judge: never judges inside the grace, and any assembled utterance proves
// capture works.
struct CaptureHealthMonitor {
  static constexpr double defaultGrace = 100;  // what the app and the capture controller use

  double grace = defaultGrace;

  CaptureHealth evaluate(double elapsed, std::int64_t utterancesAssembled, const ChannelFrames& mic,
                         const ChannelFrames& system) const;
};

}  // namespace lumo
