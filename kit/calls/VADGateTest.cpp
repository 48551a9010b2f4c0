/*
 * Checks the level measures, the chunk gate and the modulation measure on synthetic signals. The
 * modulation test sets steady signals against one that pulses, then covers scaling, padding and
 * the early returns.
 */
#include "kit/calls/VADGate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace lumo {
namespace {

std::vector<float> filled(std::size_t n, float value, float first) {
  std::vector<float> v(n, value);
  v.front() = first;
  return v;
}

TEST(VADGate, MeasuresLevels) {
  EXPECT_FLOAT_EQ(VADGate::rms(std::vector<float>(100, 0.5f)), 0.5f);
  EXPECT_EQ(VADGate::rms({}), 0);
  EXPECT_EQ(VADGate::peak({}), 0);
  EXPECT_FLOAT_EQ(VADGate::peak(std::vector<float>{0.1f, -0.7f, 0.3f}), 0.7f);
}

TEST(VADGate, GatesChunksByLengthAndLevel) {
  const VADGate gate{0.003f, 160};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> samples;
    VADGate gate;
    bool expected;
  };
  // The fourth case has a peak of 1.0 but an RMS of about 0.103, so it fails a threshold of 0.5:
  // the gate goes by RMS. The empty case would meet a threshold of 0 on level alone.
  const std::vector<Case> cases = {
      {"zeros", std::vector<float>(1600), gate, false},
      {"speech", filled(1600, 0.4f, 1.0f), gate, true},
      {"two loud samples", {0.9f, 0.9f}, gate, false},
      {"just above 0.1 under 0.5", filled(1600, 0.1f, 1.0f), VADGate{0.5f, 160}, false},
      {"empty with no minimum", {}, VADGate{0.0f, 0}, false},
      {"NaN", std::vector<float>(1600, nan), gate, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.gate.shouldTranscribe(c.samples), c.expected) << c.name;
}

TEST(VADGate, EnvelopeModulationTellsSpeechFromHum) {
  const int rate = 16000, n = 2 * rate;
  std::vector<float> noise(n), pulsed(n), tone(n);
  std::mt19937 random(7);
  std::normal_distribution<float> gauss(0.0f, 0.05f);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // 150 Hz makes 1.5 cycles in each 160-sample window, a whole number of half cycles, so the
    // tone's level hardly changes between windows.
    const double carrier = 0.1 * std::sin(2 * std::numbers::pi * 150 * t);
    noise[i] = gauss(random);
    tone[i] = static_cast<float>(carrier);
    // Clipping the 4 Hz envelope at 0 leaves about half of each cycle silent, which spreads the
    // window levels widely.
    pulsed[i] = static_cast<float>(carrier * std::max(0.0, std::sin(2 * std::numbers::pi * 4 * t)));
  }
  EXPECT_LT(VADGate::envelopeModulation(noise, 160), 0.2f);
  EXPECT_GT(VADGate::envelopeModulation(pulsed, 160), 0.4f);
  EXPECT_LT(VADGate::envelopeModulation(tone, 160), 0.2f);

  auto quiet = pulsed;
  // Scaling changes the mean and the deviation alike, so their ratio holds.
  for (auto& x : quiet) x /= 20;
  EXPECT_NEAR(VADGate::envelopeModulation(quiet, 160), VADGate::envelopeModulation(pulsed, 160),
              0.01f);

  auto padded = tone;
  padded.resize(n + rate, 0.0f);
  EXPECT_LT(VADGate::envelopeModulation(padded, 160), 0.2f);

  EXPECT_EQ(VADGate::envelopeModulation(std::vector<float>(479, 0.3f), 160), 1);
  // All zeros count as padding, so no window is left and the answer is 1, not the 0 of a silent
  // mean.
  EXPECT_EQ(VADGate::envelopeModulation(std::vector<float>(n), 160), 1);
  EXPECT_EQ(VADGate::envelopeModulation(tone, 0), 1);
  std::vector<float> poisoned = tone;
  // One NaN turns its window's level, and then the mean, into NaN.
  poisoned[500] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(VADGate::envelopeModulation(poisoned, 160), 0);  // fails the 0.2 gate
}

}  // namespace
}  // namespace lumo
