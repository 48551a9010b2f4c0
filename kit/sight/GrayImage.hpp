#pragma once
#include <cstdint>
#include <vector>

namespace lumo {

// 8-bit gray pixels, row after row, without padding: what every capture back-end hands the
// text reader.
struct GrayImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

}  // namespace lumo
