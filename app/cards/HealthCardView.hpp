#pragma once
#include <QList>
#include <functional>
#include <vector>

#include "app/island/IslandCard.hpp"
#include "kit/shell/HealthEngine.hpp"

namespace lumo {

class PillButton;

// Something the assistant depends on broke: one row per check, each with its fix.
class HealthCardView final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  HealthCardView(const std::vector<HealthItem>& items, std::function<void(HealthFixAction)> onFix,
                 std::function<void()> afterFix, QWidget* parent = nullptr);
  const QList<PillButton*>& fixButtons() const { return buttons_; }
  QSize sizeHint() const override;

 private:
  QList<PillButton*> buttons_;
};

}  // namespace lumo
