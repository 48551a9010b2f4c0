/*
 * Turns the frame counters of a call's two channels into a judgement of what was heard, and into
 * the texts that report it. The counters take two paths. channelStateOf reduces each channel to a
 * state, which CaptureChannels writes as a note and reads back, while
 * CaptureHealthMonitor::evaluate weighs both channels against elapsed time and utterances and
 * returns a CaptureHealth holding the warning's wording. Nothing is remembered between calls, so
 * the caller passes running totals each time.
 */
#include "kit/calls/CaptureHealth.hpp"

#include <nlohmann/json.hpp>

namespace lumo {

// The last enumerator leaves the switch and is answered by the final return, so every path returns
// a value. With no default label, a compiler can warn when an enumerator is added but not handled.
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
  // Searches through the writer above, so the spellings exist once and the match is exact. A new
  // side must also join this list, or its text can be written but not read back.
  for (auto side : {CaptureSide::mic, CaptureSide::system, CaptureSide::both})
    if (captureSideRawValue(side) == raw) return side;
  return std::nullopt;
}

void to_json(nlohmann::json& j, CaptureSide side) { j = captureSideRawValue(side); }

void from_json(const nlohmann::json& j, CaptureSide& side) {
  // get_ref throws a type_error when the value is not a string, so a number or null fails before
  // the lookup. `side` is assigned only after a successful match.
  const auto parsed = captureSideFromRawValue(j.get_ref<const std::string&>());
  if (!parsed) throw nlohmann::json::type_error::create(302, "not a capture side", &j);
  side = *parsed;
}

std::string_view channelStateRawValue(ChannelState state) {
  switch (state) {
    case ChannelState::live:
      return "live";
    case ChannelState::silent:
      return "silent";
    case ChannelState::dead:
      break;
  }
  return "dead";
}

ChannelState channelStateOf(const ChannelFrames& frames) {
  // Signal is tested first, then delivery: {4000, 120} is live, {4000, 0} is silent and {0, 0} is
  // dead.
  if (frames.hasSignal()) return ChannelState::live;
  return frames.everDelivered() ? ChannelState::silent : ChannelState::dead;
}

CaptureChannels CaptureChannels::of(const ChannelFrames& mic, const ChannelFrames& system) {
  return {channelStateOf(mic), channelStateOf(system)};
}

namespace {

// Both separators are part of the note format that parse splits on, so changing one makes notes
// already stored unreadable. They hold non-ASCII characters, hence offsets come from size() and
// not from a count of visible characters.
constexpr std::string_view kChannelsSeparator = " \u00b7 ";
constexpr std::string_view kNoteSeparator = " \u2014 ";

std::optional<ChannelState> parseState(std::string_view raw) {
  for (auto state : {ChannelState::live, ChannelState::silent, ChannelState::dead})
    if (channelStateRawValue(state) == raw) return state;
  return std::nullopt;
}

std::optional<ChannelState> parseChannel(std::string_view part, std::string_view name) {
  // The length test must come first: it guarantees that part[name.size()] exists and that at least
  // one character follows the space. For "mic", the four characters of "mic " are too short, while
  // "mic live" leaves "live" to parse.
  if (part.size() <= name.size() + 1 || part.substr(0, name.size()) != name ||
      part[name.size()] != ' ')
    return std::nullopt;
  return parseState(part.substr(name.size() + 1));
}

// Why a side that was not live said nothing.
std::string_view reason(ChannelState state) {
  return state == ChannelState::dead ? "no audio device delivered anything"
                                     : "its audio was silent the whole call";
}

}  // namespace

std::string CaptureChannels::text() const {
  return "mic " + std::string(channelStateRawValue(mic)) + std::string(kChannelsSeparator) +
         "system " + std::string(channelStateRawValue(system));
}

std::optional<CaptureChannels> CaptureChannels::parse(std::string_view note) {
  // Without a provenance part, find gives npos and substr keeps the whole note, so the bare output
  // of text() parses too. Cutting here first also keeps a middle dot in the provenance from being
  // taken for the channel separator.
  const std::string_view head = note.substr(0, note.find(kNoteSeparator));
  const auto split = head.find(kChannelsSeparator);
  if (split == std::string_view::npos) return std::nullopt;
  const auto mic = parseChannel(head.substr(0, split), "mic");
  const auto system = parseChannel(head.substr(split + kChannelsSeparator.size()), "system");
  // One unreadable half rejects the whole note, so a caller never gets one real state beside a
  // default.
  if (!mic || !system) return std::nullopt;
  return CaptureChannels{*mic, *system};
}

std::optional<std::string> CaptureChannels::liveNote() const {
  const bool micLive = mic == ChannelState::live, systemLive = system == ChannelState::live;
  // Equal flags cover two cases at once, both sides live and neither live; past this line exactly
  // one side is heard.
  if (micLive == systemLive) return std::nullopt;
  return micLive ? "Only your side is being heard" : "Only the other side is being heard";
}

std::optional<std::string> CaptureChannels::summaryNote() const {
  // Order matters here. Once this has returned, a live mic means the system side is not live, so
  // reason() is asked only about silent or dead channels; it would describe a live one as silent.
  if (bothLive()) return std::nullopt;
  if (mic == ChannelState::live) {
    return "Only your side was heard \u2014 the other side: " + std::string(reason(system)) + ".";
  }
  if (system == ChannelState::live) {
    return "Only the other side was heard \u2014 your microphone: " + std::string(reason(mic)) +
           ".";
  }
  return "Neither side was heard \u2014 your microphone: " + std::string(reason(mic)) +
         "; the other side: " + std::string(reason(system)) + ".";
}

std::optional<CaptureSide> CaptureHealth::deadSide() const {
  if (isHealthy()) return std::nullopt;
  // side_ has meaning only for an unhealthy verdict. healthy() fills it with `both` as a
  // placeholder, which is why each accessor tests isHealthy() first.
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
  // Only a deaf system side gets the screen capture link; when both sides are deaf, the microphone
  // link is returned.
  if (side_ == CaptureSide::system)
    return "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
  return "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
}

std::optional<std::string> CaptureHealth::warningDetail() const {
  if (isHealthy()) return std::nullopt;
  const char* opening = kind_ == Kind::noFrames ? "No audio is reaching Lumo"
                                                : "Audio is reaching Lumo but it\u2019s silent";
  // fix() holds a value here because it is empty only when healthy, and that case has already
  // returned.
  return std::string(opening) + ". " + *fix();
}

std::string CaptureHealth::provenanceLine(const ChannelFrames& mic, const ChannelFrames& system) {
  const auto channel = [](const char* name, const ChannelFrames& frames) {
    std::string out =
        std::string(name) + " delivered " + std::to_string(frames.received) + " frames";
    // The non-silent count is left out when nothing arrived, giving "mic delivered 0 frames"
    // against "mic delivered 4000 frames, 0 non-silent".
    if (frames.received != 0) out += ", " + std::to_string(frames.nonSilent) + " non-silent";
    return out;
  };
  return channel("tap", system) + "; " + channel("mic", mic);
}

CaptureHealth CaptureHealthMonitor::evaluate(double elapsed, std::int64_t utterancesAssembled,
                                             const ChannelFrames& mic,
                                             const ChannelFrames& system) const {
  // One utterance from either side outweighs the counters: with 3 assembled, a system channel that
  // delivered nothing still yields healthy.
  if (utterancesAssembled >= 1) return CaptureHealth::healthy();
  // The comparison is strict, so with a grace of 100 a call at 99.9 is not judged and one at
  // exactly 100 is.
  if (elapsed < grace) return CaptureHealth::healthy();
  const bool micSignal = mic.hasSignal(), systemSignal = system.hasSignal();
  if (micSignal && systemSignal) return CaptureHealth::healthy();
  // Only one side can have signal from here on, so the other is the deaf one. Its received count
  // then chooses between nothing arriving and only silence arriving.
  if (micSignal)
    return system.received <= 0 ? CaptureHealth::noFrames(CaptureSide::system)
                                : CaptureHealth::noAudio(CaptureSide::system);
  if (systemSignal)
    return mic.received <= 0 ? CaptureHealth::noFrames(CaptureSide::mic)
                             : CaptureHealth::noAudio(CaptureSide::mic);
  // noFrames for both needs both counters empty. If one channel delivered silence and the other
  // nothing, some audio did arrive, so the verdict is noAudio.
  return (mic.received <= 0 && system.received <= 0) ? CaptureHealth::noFrames(CaptureSide::both)
                                                     : CaptureHealth::noAudio(CaptureSide::both);
}

}  // namespace lumo
