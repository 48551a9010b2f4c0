#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/island/IslandCard.hpp"
#include "kit/drafting/SwapComposer.hpp"

namespace lumo {

class PillButton;

// The card shown for a moment on a space switch: the space, where the operator left off,
// what is owed there, a hint and one call to action (also run by Return when summoned).
class InterstitialCard final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  // `confidence` is the switch's and changes nothing drawn.
  InterstitialCard(const SwapPayload& payload, double confidence, const std::string& today,
                   const std::optional<std::string>& footnote, const std::string& ctaTitle,
                   std::function<void()> onCTA, QWidget* parent = nullptr);
  bool runCallToAction() override;
  PillButton* button() const { return button_; }
  QStringList lines() const;
  QSize sizeHint() const override;

 private:
  std::function<void()> ctaHandler_;
  PillButton* button_ = nullptr;
};

}  // namespace lumo
