/*
 * Pins the verdicts, the user-facing texts and the stored note format of call capture health.
 * Table-driven cases feed frame counters to the monitor and to CaptureChannels, then compare whole
 * values, while the text tests build verdicts directly through the factories. The wording is
 * compared literally, so a changed sentence in the implementation has to be changed here as well.
 */
#include "kit/calls/CaptureHealth.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CaptureHealthMonitor, Verdicts) {
  const CaptureHealthMonitor monitor{100};
  // The values are received then nonSilent: `silent` delivered 4000 frames without signal, and
  // `loud` had signal in 120 of its 4000.
  const ChannelFrames none{0, 0}, silent{4000, 0}, loud{4000, 120};
  struct Case {
    const char* name;
    double elapsed;
    int utterances;
    ChannelFrames mic, system;
    CaptureHealth verdict;
  };
  // The first two rows sit on either side of the grace limit. The two rows mixing a silent channel
  // with an absent one pin that noFrames for both sides needs both channels to be empty.
  const std::vector<Case> cases = {
      {"inside the grace", 99.9, 0, none, none, CaptureHealth::healthy()},
      {"at the grace", 100, 0, none, none, CaptureHealth::noFrames(CaptureSide::both)},
      {"an hour of nothing", 3780, 0, none, none, CaptureHealth::noFrames(CaptureSide::both)},
      {"only silence", 150, 0, silent, silent, CaptureHealth::noAudio(CaptureSide::both)},
      {"utterances, dead tap", 3780, 3, loud, none, CaptureHealth::healthy()},
      {"tap never delivered", 150, 0, loud, none, CaptureHealth::noFrames(CaptureSide::system)},
      {"tap silent", 150, 0, loud, silent, CaptureHealth::noAudio(CaptureSide::system)},
      {"mic never delivered", 150, 0, none, loud, CaptureHealth::noFrames(CaptureSide::mic)},
      {"mic silent", 150, 0, silent, loud, CaptureHealth::noAudio(CaptureSide::mic)},
      {"silent mic, no tap", 150, 0, silent, none, CaptureHealth::noAudio(CaptureSide::both)},
      {"no mic, silent tap", 150, 0, none, silent, CaptureHealth::noAudio(CaptureSide::both)},
      {"both loud", 150, 0, loud, loud, CaptureHealth::healthy()},
  };
  // The row's name is streamed into the failure message, since all rows share this one
  // expectation.
  for (const auto& c : cases)
    EXPECT_EQ(monitor.evaluate(c.elapsed, c.utterances, c.mic, c.system), c.verdict) << c.name;
}

TEST(CaptureHealth, TextsBySide) {
  const auto healthy = CaptureHealth::healthy();
  EXPECT_TRUE(healthy.isHealthy());
  // Each optional is tested for presence, so a healthy verdict must leave all five accessors
  // empty, even though it stores a side internally.
  EXPECT_FALSE(healthy.deadSide() || healthy.warningTitle() || healthy.warningDetail() ||
               healthy.fix() || healthy.fixDeepLink());

  const auto both = CaptureHealth::noAudio(CaptureSide::both);
  EXPECT_EQ(both.warningTitle(), "Lumo can’t hear this call");
  // The detail joins an opening chosen by kind with the fix chosen by side, so this one string
  // checks both choices. The noFrames case below covers the other opening.
  EXPECT_EQ(both.warningDetail(),
            "Audio is reaching Lumo but it’s silent. Open Settings › Sound: choose and unmute "
            "your microphone under Input, and play the call through the default output device "
            "under Output.");
  EXPECT_EQ(both.fixDeepLink(),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");

  const auto tap = CaptureHealth::noFrames(CaptureSide::system);
  EXPECT_EQ(tap.deadSide(), CaptureSide::system);
  EXPECT_EQ(tap.warningTitle(), "Lumo can’t hear the other side of this call");
  EXPECT_EQ(tap.warningDetail(),
            "No audio is reaching Lumo. Open Settings › Sound › Output and play the call through "
            "the default output device.");
  EXPECT_EQ(tap.fixDeepLink(),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");

  const auto mic = CaptureHealth::noAudio(CaptureSide::mic);
  EXPECT_EQ(mic.warningTitle(), "Lumo can’t hear your side of this call");
  EXPECT_EQ(mic.fix(), "Open Settings › Sound › Input, choose your microphone and unmute it.");
  EXPECT_EQ(mic.fixDeepLink(),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");
}

TEST(CaptureHealth, ProvenanceLineAndSides) {
  // The mic counters are the first argument but the system channel is printed first. Swapping the
  // two would show up here, because the two channels' counts differ.
  EXPECT_EQ(CaptureHealth::provenanceLine({4000, 0}, {0, 0}),
            "tap delivered 0 frames; mic delivered 4000 frames, 0 non-silent");
  EXPECT_EQ(CaptureHealth::provenanceLine({0, 0}, {12, 3}),
            "tap delivered 12 frames, 3 non-silent; mic delivered 0 frames");
  EXPECT_EQ(captureSideFromRawValue("system"), CaptureSide::system);
  // "tap" labels the system channel in the provenance line, but it is not a raw value of
  // CaptureSide.
  EXPECT_EQ(captureSideFromRawValue("tap"), std::nullopt);
}

TEST(CaptureChannels, StatesTextsAndTheirReadBack) {
  // `dead` relies on the counters defaulting to zero, the state of a channel that never delivered.
  const ChannelFrames live{10, 4}, silent{10, 0}, dead{};
  struct Case {
    ChannelFrames mic, system;
    std::string text;
    std::optional<std::string> liveNote;
    bool summary;
  };
  // The last row separates the two notes: with neither side live there is no live note, yet a
  // summary is still due after the call.
  const std::vector<Case> cases = {
      {live, live, "mic live \u00b7 system live", std::nullopt, false},
      {live, silent, "mic live \u00b7 system silent", "Only your side is being heard", true},
      {live, dead, "mic live \u00b7 system dead", "Only your side is being heard", true},
      {dead, live, "mic dead \u00b7 system live", "Only the other side is being heard", true},
      {silent, dead, "mic silent \u00b7 system dead", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto channels = CaptureChannels::of(c.mic, c.system);
    EXPECT_EQ(channels.text(), c.text);
    EXPECT_EQ(channels.liveNote(), c.liveNote) << c.text;
    EXPECT_EQ(channels.summaryNote().has_value(), c.summary) << c.text;
    // The same states must come back with a provenance tail and, in the next check, without one.
    // This ties parse to the exact text that text() writes.
    EXPECT_EQ(CaptureChannels::parse(c.text + " \u2014 tap delivered 0 frames"), channels);
    EXPECT_EQ(CaptureChannels::parse(c.text), channels);
  }
  EXPECT_EQ(CaptureChannels::of(live, dead).summaryNote(),
            "Only your side was heard \u2014 the other side: no audio device delivered anything.");
  // Notes written before channels were recorded, and other text, carry none.
  for (const std::string note :
       {"tap delivered 0 frames; mic delivered 3 frames, 0 non-silent", "no speech", "",
        "mic loud \u00b7 system live", "mic live \u00b7 sys live"}) {
    // The first three notes have no channel separator and stop there. "mic loud" has a known
    // channel but an unknown state, and "sys live" has a known state but the wrong channel name.
    EXPECT_EQ(CaptureChannels::parse(note), std::nullopt) << note;
  }
}

}  // namespace
}  // namespace lumo
