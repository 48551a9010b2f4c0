#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/island/IslandCard.hpp"

namespace lumo {

struct ExecutorPreview;
class PillButton;
class TierPill;

// What the runbook executor is about to do: the plan, its steps and folders, whether it
// can be undone, and Run it / Cancel.
class ExecutorDryRunCard final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 496;
  ExecutorDryRunCard(const ExecutorPreview& preview, const std::optional<std::string>& spaceDisplay,
                     std::function<void()> onRun, std::function<void()> onCancel,
                     const std::string& home, QWidget* parent = nullptr);
  PillButton* runButton() const { return run_; }
  PillButton* cancelButton() const { return cancel_; }
  TierPill* tierPill() const { return pill_; }
  QStringList lines() const;
  QSize sizeHint() const override { return {kWidth, height()}; }

 private:
  PillButton* run_ = nullptr;
  PillButton* cancel_ = nullptr;
  TierPill* pill_ = nullptr;
};

}  // namespace lumo
