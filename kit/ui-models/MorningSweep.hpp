#pragma once
#include <optional>
#include <utility>

namespace lumo {

enum class KeyIntent { up, down, act, done, later, notReal, escape };

// What the caller is to do; `index` is the focus before the key.
struct SweepAction {
  enum class Kind { actFocused, doneFocused, laterFocused, notRealFocused, exit };
  Kind kind = Kind::exit;
  int index = 0;
  bool operator==(const SweepAction&) const = default;
};

// Rows left and the focused row; every value is consistent (focus −1 or inside the list).
class SweepState {
 public:
  SweepState(int count, int focus);
  int count() const { return count_; }
  int focus() const { return focus_; }
  bool isActive() const { return focus_ >= 0; }
  bool operator==(const SweepState&) const = default;

 private:
  int count_;
  int focus_;
};

// A keyboard sweep through the morning's rows as a pure reducer: the caller performs the
// action and owns the rows.
struct MorningSweep {
  static std::pair<SweepState, std::optional<SweepAction>> reduce(const SweepState& state,
                                                                  KeyIntent key);
};

}  // namespace lumo
