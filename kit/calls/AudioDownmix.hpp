#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace lumo {

// One buffer of a capture cycle: `channels` interleaved 32-bit float channels (0 or 1: a
// single channel), `bytes` long.
struct AudioBufferView {
  int channels = 1;
  const float* data = nullptr;
  std::size_t bytes = 0;
};

// Mixes a capture cycle to one channel: an interleaved first buffer is averaged frame by
// frame (whole frames only, further buffers ignored); one-channel buffers are averaged
// sample by sample over the first buffer's length. Nothing when there is nothing to mix.
std::optional<std::vector<float>> downmixToMono(std::span<const AudioBufferView> buffers);

}  // namespace lumo
