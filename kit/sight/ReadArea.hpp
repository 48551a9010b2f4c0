#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/sight/GrayImage.hpp"

namespace lumo {

// A rectangle of the desktop's layout (X11's or the compositor's pixels), top-left origin.
struct ScreenBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenBox&) const = default;
};

// Which pixels of a shot a read may take: only those of the window it is filed under. What
// else the shot holds (windows beside it, and whatever lies over it: another application's
// window, Lumo's own cards and notices) is never read.
namespace ReadArea {

// The window's part of `shot`, an image of the layout's `shotArea` at any scale, with every
// one of `covers` that overlaps it painted white. None when the window's place is not known,
// it lies outside the shot (or within one pixel of its edge), or covers hide all of it.
std::optional<GrayImage> cut(const GrayImage& shot, const ScreenBox& shotArea,
                             const std::optional<ScreenBox>& window,
                             const std::vector<ScreenBox>& covers);

}  // namespace ReadArea

// Where Lumo's own surfaces (cards, notices, the island) are on the screen now. The app
// writes it from its thread as they show, move and hide; reads on workers take a snapshot
// before and after their shot, and a shot during which the surfaces changed is not read.
class OwnSurfaces {
 public:
  struct Snapshot {
    std::uint64_t generation = 0;
    std::vector<ScreenBox> shown;
    // A surface shows whose place on the screen is not known: nothing may be read.
    bool unplaced = false;
  };

  void set(std::vector<ScreenBox> shown, bool unplaced);
  Snapshot snapshot() const;

  // The covers a read keeps for a shot taken between `before` and `after`; none when the
  // surfaces changed meanwhile or one of them has no known place.
  static std::optional<std::vector<ScreenBox>> steady(const Snapshot& before,
                                                      const Snapshot& after);

 private:
  mutable std::mutex mutex_;
  Snapshot now_;
};

}  // namespace lumo
