#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "kit/sight/OCRWord.hpp"

namespace lumo::GridReconstruct {

// Rebuilds the visual rows of a table from loose recognised pieces: pieces within the
// row tolerance (the larger of `yTolFactor` × the median height and 0.004) of a row's
// first piece form one row, read left to right and joined with `joiner`; rows come top
// first. Blank pieces and pieces with a coordinate that is not finite are dropped.
std::vector<std::string> rows(const std::vector<OCRWord>& words, double yTolFactor,
                              std::string_view joiner);

}  // namespace lumo::GridReconstruct
