#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/island/IslandCard.hpp"
#include "kit/briefs/AccomplishmentLedger.hpp"

namespace lumo {

class TextClickView;

// What the assistant did over a stretch of time: the away and weekly cards and the
// evening receipt (which adds its own empty line and a link back to the plan).
class LedgerCardView final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  struct Toggle {
    std::string label;
    std::function<void()> action;
  };
  LedgerCardView(const AccomplishmentPayload& payload, std::optional<std::string> emptyLine,
                 std::optional<Toggle> toggle, QWidget* parent = nullptr);
  TextClickView* toggleButton() const { return toggle_; }
  QStringList lines() const;
  QSize sizeHint() const override;

 private:
  TextClickView* toggle_ = nullptr;
};

}  // namespace lumo
