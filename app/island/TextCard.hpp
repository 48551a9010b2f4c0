#pragma once
#include "app/island/IslandCard.hpp"
#include "kit/base/StyledText.hpp"

namespace lumo {

class StyledTextView;

// A text notice in the drawer: 470 wide, the styled text inset 18 at the sides and 15 at
// the top and bottom.
class TextCard final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int width = 470;
  static constexpr int pad = 18;
  explicit TextCard(const StyledText& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const StyledTextView& textView() const { return *view_; }

 private:
  StyledTextView* view_;
};

}  // namespace lumo
