/*
 * Pins the assembler's cutting, resampling and clean-up to exact sample counts, using the settings
 * fixed in mainRoad. Feeder sends chunks on one running clock and keeps what comes out; tests that
 * need both channels or chosen times call feed directly. The usual chunk is 4096 samples, 0.256 s
 * at 16 kHz, so limits are crossed in whole chunks: 0.8 s of silence by the fourth silent chunk,
 * 12 s of speech by the 47th loud one.
 */
#include "kit/calls/UtteranceAssembler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace lumo {
namespace {

using Speaker = CallSegment::Speaker;
constexpr std::size_t kChunk = 4096;
constexpr double kStep = 0.256;

UtteranceAssembler mainRoad() { return {0.8, 12.0, 1.1, 0.3f, 0.3, VADGate{0.003f, 160}}; }
std::vector<float> constant(float v, std::size_t n = kChunk) { return std::vector<float>(n, v); }
std::vector<float> clicks() {
  auto v = constant(0.0f);
  std::fill_n(v.begin(), 100, 0.5f);
  return v;
}

// Feeds chunks at 0, 0.256, … from `start`; returns every utterance emitted.
struct Feeder {
  UtteranceAssembler assembler = mainRoad();
  double t = 0;
  std::vector<UtteranceAssembler::Utterance> out;
  std::size_t feed(Speaker channel, const std::vector<float>& chunk, int times = 1) {
    const auto before = out.size();
    for (int i = 0; i < times; ++i) {
      if (auto u = assembler.feed(channel, chunk, 16000, t)) out.push_back(std::move(*u));
      t += kStep;
    }
    return out.size() - before;
  }
};

TEST(UtteranceAssembler, ClosesARunAfterSilenceAndPadsItToTheFloor) {
  Feeder f;
  EXPECT_EQ(f.feed(Speaker::them, constant(0.3f), 4), 0u);
  EXPECT_EQ(f.feed(Speaker::them, constant(0), 3), 0u);
  ASSERT_EQ(f.feed(Speaker::them, constant(0)), 1u);
  const auto& u = f.out[0];
  EXPECT_EQ(u.channel, Speaker::them);
  EXPECT_EQ(u.at, 0);
  ASSERT_EQ(u.samples.size(), 17600u);
  EXPECT_TRUE(
      std::all_of(u.samples.begin(), u.samples.begin() + 16384, [](float x) { return x == 0.3f; }));
  EXPECT_TRUE(
      std::all_of(u.samples.begin() + 16384, u.samples.end(), [](float x) { return x == 0; }));
  EXPECT_EQ(f.feed(Speaker::them, constant(0), 5), 0u);

  Feeder longer;
  // Eight chunks hold 32768 samples, over the floor, and the four silent ones add nothing.
  longer.feed(Speaker::me, constant(0.3f), 8);
  ASSERT_EQ(longer.feed(Speaker::me, constant(0), 4), 1u);
  EXPECT_EQ(longer.out[0].samples.size(), 32768u);
}

TEST(UtteranceAssembler, CutsALongRunAtTheCeiling) {
  Feeder f;
  EXPECT_EQ(f.feed(Speaker::them, constant(0.3f), 46), 0u);
  ASSERT_EQ(f.feed(Speaker::them, constant(0.3f)), 1u);
  EXPECT_EQ(f.out[0].samples.size(), 192512u);
  EXPECT_EQ(f.out[0].at, 0);
  // The cut leaves the tail empty, so the new run has no pre-roll and starts exactly at the 48th
  // chunk.
  f.feed(Speaker::them, constant(0.3f), 13);
  const auto drained = f.assembler.drain();
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_NEAR(drained[0].at, 47 * kStep, 1e-9);
}

TEST(UtteranceAssembler, KeepsTheChannelsApart) {
  auto a = mainRoad();
  EXPECT_FALSE(a.feed(Speaker::them, constant(0.3f), 16000, 0.0));
  EXPECT_FALSE(a.feed(Speaker::me, constant(0.3f), 16000, 0.1));
  std::optional<UtteranceAssembler::Utterance> me;
  for (int i = 0; i < 4 && !me; ++i) me = a.feed(Speaker::me, constant(0), 16000, 0.4 + i * kStep);
  ASSERT_TRUE(me);
  EXPECT_EQ(me->channel, Speaker::me);
  EXPECT_EQ(me->at, 0.1);
  std::optional<UtteranceAssembler::Utterance> them;
  // These times are a second apart, yet four chunks are still needed: the assembler counts 0.256 s
  // for each and ignores the gaps. them keeps its start of 0 although me closed in between.
  for (int i = 0; i < 4 && !them; ++i) them = a.feed(Speaker::them, constant(0), 16000, 2 + i);
  ASSERT_TRUE(them);
  EXPECT_EQ(them->at, 0);
}

TEST(UtteranceAssembler, ResamplesLinearly) {
  std::vector<float> sine(48000);
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
  const auto out = UtteranceAssembler::resampleTo16k(sine, 48000);
  ASSERT_EQ(out.size(), 16000u);
  int rising = 0;
  for (std::size_t i = 1; i < out.size(); ++i) rising += out[i - 1] < 0 && out[i] >= 0;
  EXPECT_NEAR(rising, 440, 2);
  EXPECT_NEAR(VADGate::rms(out), 0.354f, 0.005f);

  const std::vector<float> ramp = {0.0f, 1.0f, 2.0f, 3.0f};
  const float nan = std::numeric_limits<double>::quiet_NaN();
  // None of these rates is converted. Two lie exactly 0.5 Hz off, and 1e-300 is positive and
  // finite, so only the 1 Hz limit stops it.
  for (double rate : {16000.0, 16000.5, 15999.5, 0.0, -8000.0, double(nan), 1e-300, 1.0 / 0.0})
    EXPECT_EQ(UtteranceAssembler::resampleTo16k(ramp, rate), ramp) << rate;
  EXPECT_EQ(UtteranceAssembler::resampleTo16k(std::vector<float>{0.5f}, 48000),
            std::vector<float>{0.5f});
  // 4 / 62.5 is 0.064, which truncates to no samples at all.
  EXPECT_TRUE(UtteranceAssembler::resampleTo16k(ramp, 1e6).empty());
  EXPECT_EQ(UtteranceAssembler::resampleTo16k(ramp, 8000),
            (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.0f}));

  auto a = mainRoad();
  std::optional<UtteranceAssembler::Utterance> u;
  // At 48 kHz, 12288 samples become 4096, so six loud chunks give 24576. That is over the floor,
  // so no padding lowers the level checked below.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(a.feed(Speaker::them, constant(0.3f, 12288), 48000, i));
  for (int i = 0; i < 4 && !u; ++i) u = a.feed(Speaker::them, constant(0, 12288), 48000, 6 + i);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->samples.size(), 24576u);
  EXPECT_NEAR(VADGate::rms(u->samples), 0.3f, 1e-4);
}

TEST(UtteranceAssembler, DrainsEarliestFirstAndOnlyOnce) {
  auto a = mainRoad();
  a.feed(Speaker::them, constant(0.3f), 16000, 1.0);
  a.feed(Speaker::me, constant(0.3f), 16000, 2.0);
  const auto drained = a.drain();
  ASSERT_EQ(drained.size(), 2u);
  EXPECT_EQ(drained[0].channel, Speaker::them);
  EXPECT_EQ(drained[1].channel, Speaker::me);
  EXPECT_EQ(drained[0].samples.size(), 17600u);
  EXPECT_EQ(drained[1].samples.size(), 17600u);
  EXPECT_TRUE(a.drain().empty());
}

TEST(UtteranceAssembler, DropsClickRuns) {
  EXPECT_NEAR(VADGate::rms(clicks()), 0.078f, 0.001f);
  EXPECT_NEAR(UtteranceAssembler::voicedFraction(clicks(), 0.01f), 100.0f / 4096, 1e-6);
  EXPECT_EQ(UtteranceAssembler::voicedFraction(constant(0.3f), 0.01f), 1);
  EXPECT_EQ(UtteranceAssembler::voicedFraction({}, 0.01f), 0);

  Feeder f;
  f.feed(Speaker::them, clicks(), 4);
  EXPECT_EQ(f.feed(Speaker::them, constant(0), 4), 0u);
  // Drain applies the same voiced test as a closing silence does.
  f.feed(Speaker::them, clicks(), 2);
  EXPECT_TRUE(f.assembler.drain().empty());

  Feeder soft;
  soft.feed(Speaker::me, constant(0.006f), 5);
  EXPECT_EQ(soft.feed(Speaker::me, constant(0), 4), 1u);

  // One click chunk among five loud ones leaves 20580 of 24576 samples loud, about 84%; the share
  // is taken over the whole run, not chunk by chunk.
  Feeder mixed;
  mixed.feed(Speaker::me, constant(0.3f), 3);
  mixed.feed(Speaker::me, clicks());
  mixed.feed(Speaker::me, constant(0.3f), 2);
  EXPECT_EQ(mixed.feed(Speaker::me, constant(0), 4), 1u);

  Feeder quietThenClicks;
  quietThenClicks.feed(Speaker::me, constant(0.002f), 2);
  quietThenClicks.feed(Speaker::me, clicks(), 4);
  EXPECT_EQ(quietThenClicks.feed(Speaker::me, constant(0), 4), 0u);
}

TEST(UtteranceAssembler, PutsTheQuietLeadInInFront) {
  Feeder f;
  EXPECT_EQ(f.feed(Speaker::me, constant(0.001f)), 0u);
  EXPECT_EQ(f.feed(Speaker::me, constant(0.002f)), 0u);
  f.feed(Speaker::me, constant(0.3f), 5);
  ASSERT_EQ(f.feed(Speaker::me, constant(0), 4), 1u);
  const auto& u = f.out[0];
  ASSERT_EQ(u.samples.size(), 25280u);
  EXPECT_NEAR(u.at, 0.212, 1e-9);
  // The ring holds 4800 samples, so the first quiet chunk keeps only its last 704 beside the 4096
  // of the second.
  EXPECT_EQ(std::count(u.samples.begin(), u.samples.begin() + 704, 0.001f), 704);
  EXPECT_EQ(std::count(u.samples.begin() + 704, u.samples.begin() + 4800, 0.002f), 4096);

  // A breath inside a run is left out; the next sentence's pre-roll is the closing silence.
  Feeder g;
  g.feed(Speaker::them, constant(0.3f), 2);
  g.feed(Speaker::them, constant(0));
  g.feed(Speaker::them, constant(0.3f), 2);
  ASSERT_EQ(g.feed(Speaker::them, constant(0), 4), 1u);
  EXPECT_EQ(g.out[0].at, 0);
  // The four loud chunks are joined directly; the 1216 samples that follow are padding, not the
  // breath.
  EXPECT_EQ(std::count(g.out[0].samples.begin(), g.out[0].samples.end(), 0.3f), 4 * 4096);
  EXPECT_EQ(g.out[0].samples.size(), 17600u);
  g.feed(Speaker::them, constant(0.3f), 5);
  ASSERT_EQ(g.feed(Speaker::them, constant(0), 4), 1u);
  EXPECT_EQ(g.out[1].samples.size(), 4800u + 5 * 4096);
  EXPECT_TRUE(std::all_of(g.out[1].samples.begin(), g.out[1].samples.begin() + 4800,
                          [](float x) { return x == 0; }));

  // One quiet chunk does not fill the 4800-sample ring, so the pre-roll is just its 4096 samples
  // and the start moves back 0.256 s, to 0.
  auto a = mainRoad();
  a.feed(Speaker::me, constant(0.002f), 16000, 0);
  a.feed(Speaker::me, constant(0.3f), 16000, kStep);
  const auto drained = a.drain();
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_EQ(drained[0].at, 0);
  EXPECT_EQ(std::count(drained[0].samples.begin(), drained[0].samples.begin() + 4096, 0.002f),
            4096);
}

TEST(UtteranceAssembler, SurvivesOddInput) {
  auto a = mainRoad();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(a.feed(Speaker::me, {}, 16000, 0));
  EXPECT_FALSE(a.feed(Speaker::me, std::vector<float>{0.9f}, 48000, 0));
  EXPECT_FALSE(a.feed(Speaker::me, constant(nan), 16000, 0));
  // A rate of 0 or NaN leaves the samples as they are, so these two chunks count as 16 kHz speech
  // and share one run; the three inputs before them fail the gate and open none.
  EXPECT_FALSE(a.feed(Speaker::me, constant(0.3f), 0, 0));
  EXPECT_FALSE(a.feed(Speaker::me, constant(0.3f), nan, 0));
  EXPECT_EQ(a.drain().size(), 1u);
}

}  // namespace
}  // namespace lumo
