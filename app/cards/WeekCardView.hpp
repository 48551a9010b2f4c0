#pragma once
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "app/island/IslandCard.hpp"
#include "kit/base/StyledText.hpp"
#include "kit/briefs/WeekReview.hpp"

class QWidget;

namespace lumo {

class PillButton;

// The week's receipts on one island card: the first calls, the receipt lines and a way
// into the full week.
class WeekCardView final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 420;
  WeekCardView(const WeekReview& review, const std::vector<WeekCallReceipt>& callReceipts,
               std::function<void()> onOpenFull, QWidget* parent = nullptr);
  // The shown lines, in order (call rows, overflow, receipt lines or the empty line).
  QStringList lines() const;
  PillButton* openFullButton() const { return openFull_; }
  QSize sizeHint() const override;

 private:
  PillButton* openFull_ = nullptr;
};

// The full week in its own window, per space, every call row reopening its call. One
// window at a time: showing another replaces it.
class WeekDetailWindow {
 public:
  using Reopen = std::function<void(const std::string& startedAt)>;
  static QWidget* show(const WeekReview& review, const std::vector<WeekCallReceipt>& callReceipts,
                       Reopen onReopen);
  static QWidget* window() { return window_.data(); }

 private:
  static QPointer<QWidget> window_;
};

}  // namespace lumo
