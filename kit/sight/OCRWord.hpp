#pragma once
#include <string>

namespace lumo {

// One recognised piece of text with its box, in the image's normalised coordinates:
// 0 to 1 across the image, origin at the bottom left (a larger `y` lies higher).
struct OCRWord {
  std::string text;  // as recognised: it may hold several words and spaces
  double x = 0;      // left edge
  double y = 0;      // vertical middle
  double h = 0;      // height

  bool operator==(const OCRWord&) const = default;
};

}  // namespace lumo
