#pragma once
// What a shot of the screen shows of one of Lumo's panels over a bright window: the gray
// most of the panel shows (its own material when it is opaque, lifted by the window behind
// when it is not), and the gray the screen shows just beside it.
#include <algorithm>
#include <array>
#include <vector>

#include "kit/sight/GrayImage.hpp"

namespace lumo::test {

struct PanelGrays {
  int material = -1;  // the commonest gray inside the panel, its rounded corners left out
  int beside = -1;    // the median gray of two columns 30 px left and right of it
};

inline PanelGrays panelGrays(const GrayImage& shot, int x, int y, int width, int height) {
  constexpr int inset = 20;
  const auto inside = [&](int px, int py) {
    return px >= 0 && py >= 0 && px < shot.width && py < shot.height;
  };
  PanelGrays grays;
  std::array<int, 256> counts{};
  bool any = false;
  for (int py = y + inset; py < y + height - inset; ++py)
    for (int px = x + inset; px < x + width - inset; ++px)
      if (inside(px, py)) {
        ++counts[shot.at(px, py)];
        any = true;
      }
  if (any) grays.material = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
  std::vector<int> beside;
  for (int py = y + inset; py < y + height - inset; ++py)
    for (const int px : {x - 30, x + width + 30})
      if (inside(px, py)) beside.push_back(shot.at(px, py));
  if (!beside.empty()) {
    std::nth_element(beside.begin(), beside.begin() + beside.size() / 2, beside.end());
    grays.beside = beside[beside.size() / 2];
  }
  return grays;
}

// The opaque material is (15, 15, 17), gray 15, whatever lies behind: a base with alpha
// lets a white window lift it (measured 24 with the base at 92 % under a half black dim).
constexpr int kOpaqueMaterialAtMost = 18;

}  // namespace lumo::test
