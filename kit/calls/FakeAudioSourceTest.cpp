#include "kit/calls/FakeAudioSource.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kit/calls/FakeTranscriber.hpp"
#include "kit/calls/ManualAudioSource.hpp"

namespace lumo {
namespace {

using Speaker = CallSegment::Speaker;

// Keeps copied values, not the span, because a span does not own its samples and the records are
// read after start returns.
struct Delivery {
  Speaker channel;
  std::size_t count;
  float first;
  double rate;
};

TEST(FakeAudioSource, DeliversItsScriptInsideStart) {
  FakeAudioSource source({{Speaker::them, FakeAudioSource::voiced(1, 0.4f, 1600)},
                          {Speaker::them, FakeAudioSource::silence(1600)},
                          {Speaker::me, FakeAudioSource::voiced(2, 0.4f, 1600)}},
                         16000);
  std::vector<Delivery> got;
  EXPECT_FALSE(source.running());
  source.start([&](Speaker c, std::span<const float> s, double rate) {
    // The empty check comes before front(), which is undefined on an empty span.
    got.push_back({c, s.size(), s.empty() ? 0 : s.front(), rate});
  });
  EXPECT_TRUE(source.running());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].channel, Speaker::them);
  EXPECT_EQ(got[0].first, 1.0f);
  EXPECT_EQ(got[1].first, 0.0f);
  EXPECT_EQ(got[2].channel, Speaker::me);
  EXPECT_EQ(got[2].rate, 16000);
  source.stop();
  EXPECT_FALSE(source.running());

  const auto voiced = FakeAudioSource::voiced(2, 0.4f, 1600);
  ASSERT_EQ(voiced.size(), 1600u);
  EXPECT_EQ(voiced[0], 2.0f);
  // The marker replaces the first sample and is not added to it, so 1599 of the 1600 hold the
  // amplitude.
  EXPECT_EQ(std::count(voiced.begin(), voiced.end(), 0.4f), 1599);
  EXPECT_EQ(FakeAudioSource::silence(16000), std::vector<float>(16000));
}

TEST(ManualAudioSource, DeliversOnlyWhileStartedAndCanFailAStart) {
  ManualAudioSource source(16000);
  int delivered = 0;
  const std::vector<float> buffer(160, 0.5f);
  EXPECT_FALSE(source.push(Speaker::me, buffer));
  // The failure is used up by one start: the flag reads false afterwards and the second start goes
  // live. The failed attempt still leaves the taps open and counts towards startCount.
  source.failNextStart = true;
  source.start([&](Speaker, std::span<const float>, double) { ++delivered; });
  EXPECT_FALSE(source.isLive());
  EXPECT_FALSE(source.failNextStart);
  EXPECT_TRUE(source.tapsOpen());
  source.start([&](Speaker, std::span<const float>, double) { ++delivered; });
  EXPECT_TRUE(source.isLive());
  EXPECT_EQ(source.startCount(), 2);
  EXPECT_TRUE(source.push(Speaker::them, buffer));
  source.stop();
  EXPECT_FALSE(source.push(Speaker::them, buffer));
  // Four things could have reached a handler, but only the push made while live did; those before
  // the start and after the stop were refused.
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(source.stopCount(), 1);
  EXPECT_FALSE(source.tapsOpen());
}

TEST(FakeTranscriber, MapsTheFirstSampleToALine) {
  FakeTranscriber transcriber({{1, "a line"}}, 16000);
  auto utterance = FakeAudioSource::voiced(1, 0.4f, 1600);
  const auto segments = transcriber.transcribe(utterance, Speaker::me, 3.0);
  ASSERT_EQ(segments.size(), 1u);
  // The end time is the start plus the duration: 3.0 + 1600 / 16000 = 3.1.
  EXPECT_EQ(segments[0], (CallSegment{Speaker::me, "a line", 3.0, 3.1}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each value fails for its own reason: 0 is not in the table, 1.5 rounds to 2, 3e38 exceeds the
  // marker range, and NaN and infinity are not finite.
  for (float first : {0.0f, 1.5f, nan, 3e38f, -std::numeric_limits<float>::infinity()}) {
    utterance[0] = first;
    EXPECT_TRUE(transcriber.transcribe(utterance, Speaker::me, 0).empty()) << first;
  }
  // 0.6 rounds up to 1 and 1.4 rounds down to 1, so both find the line.
  utterance[0] = 0.6f;
  EXPECT_EQ(transcriber.transcribe(utterance, Speaker::them, 0).size(), 1u);
  utterance[0] = 1.4f;
  EXPECT_EQ(transcriber.transcribe(utterance, Speaker::them, 0).size(), 1u);
  EXPECT_TRUE(transcriber.transcribe({}, Speaker::me, 0).empty());
}

}  // namespace
}  // namespace lumo
