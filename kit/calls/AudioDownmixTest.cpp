/*
 * Runs the mixer over a table of buffer layouts and compares whole results, with an empty optional
 * standing for nothing to mix.
 */
#include "kit/calls/AudioDownmix.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The view only borrows the vector's memory, so the vector has to outlive it; passing a temporary
// would leave a dangling pointer.
AudioBufferView view(const std::vector<float>& v, int channels) {
  return {channels, v.data(), v.size() * sizeof(float)};
}

TEST(AudioDownmix, MixesToOneChannel) {
  using Out = std::optional<std::vector<float>>;
  const std::vector<float> stereo = {1, 3, 5, 7}, odd = {1, 3, 5, 7, 9}, one = {1}, a = {1, 2, 3},
                           b = {3, 4, 5}, twos = {2, 2, 2}, four = {4};
  struct Case {
    const char* name;
    std::vector<AudioBufferView> buffers;
    Out expected;
  };
  // Exact float comparison works because the inputs are small whole numbers whose means are exact,
  // such as (1 + 3) / 2 = 2 and (5 + 7) / 2 = 6.
  const std::vector<Case> cases = {
      {"interleaved stereo", {view(stereo, 2)}, std::vector<float>{2, 6}},
      {"odd sample dropped", {view(odd, 2)}, std::vector<float>{2, 6}},
      {"fewer samples than channels", {view(one, 2)}, std::nullopt},
      {"two mono buffers", {view(a, 1), view(b, 1)}, std::vector<float>{2, 3, 4}},
      {"a shorter second buffer", {view(twos, 1), view(four, 1)}, std::vector<float>{3, 1, 1}},
      {"a second buffer without data", {view(twos, 1), {1, nullptr, 12}}, twos},
      {"one mono buffer", {view(a, 0)}, a},
      {"first without data", {{1, nullptr, 12}, view(a, 1)}, std::nullopt},
      {"nothing", {}, std::nullopt},
      {"under one sample", {{1, a.data(), 3}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(downmixToMono(c.buffers), c.expected) << c.name;
}

}  // namespace
}  // namespace lumo
