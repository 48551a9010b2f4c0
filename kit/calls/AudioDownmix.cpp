/*
 * Chooses by the first buffer's channel count between averaging interleaved frames and averaging
 * separate one-channel buffers, and returns a new vector so the caller's samples stay untouched.
 */
#include "kit/calls/AudioDownmix.hpp"

#include <algorithm>

namespace lumo {

std::optional<std::vector<float>> downmixToMono(std::span<const AudioBufferView> buffers) {
  if (buffers.empty() || !buffers.front().data) return std::nullopt;
  const AudioBufferView& first = buffers.front();
  const std::size_t frames = first.bytes / sizeof(float);
  if (first.channels >= 2) {
    const auto c = static_cast<std::size_t>(first.channels);
    // Integer division drops an incomplete last frame: five samples in two channels give two
    // frames.
    const std::size_t n = frames / c;
    if (n == 0) return std::nullopt;
    std::vector<float> out(n);
    if (c == 2) {  // the usual output: a tight loop the compiler vectorises
      for (std::size_t i = 0; i < n; ++i)
        out[i] = (first.data[2 * i] + first.data[2 * i + 1]) * 0.5f;
      return out;
    }
    for (std::size_t i = 0; i < n; ++i) {
      float sum = 0;
      for (std::size_t k = 0; k < c; ++k) sum += first.data[i * c + k];
      out[i] = sum / static_cast<float>(c);
    }
    return out;
  }
  if (first.bytes < sizeof(float)) return std::nullopt;
  std::vector<float> out(first.data, first.data + frames);
  if (buffers.size() == 1) return out;
  int contributors = 1;
  for (const auto& buffer : buffers.subspan(1)) {
    if (!buffer.data) continue;
    const std::size_t n = std::min(buffer.bytes / sizeof(float), frames);
    for (std::size_t i = 0; i < n; ++i) out[i] += buffer.data[i];
    // A shorter buffer still counts in full, so its missing samples act as silence: {2, 2, 2} with
    // {4} gives {3, 1, 1}. A buffer without data is not counted.
    ++contributors;
  }
  if (contributors > 1)
    for (float& x : out) x /= static_cast<float>(contributors);
  return out;
}

}  // namespace lumo
