#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/island/IslandCard.hpp"

namespace lumo {

struct ExecutorReplayModel;
class PillButton;

// What the runbook executor did in a session: one row per step with its outcome and the
// actions it allows, undo-all and dismiss.
class ExecutorReplayCard final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 504;
  static constexpr int kContentWidth = 460;  // between the 22 pt side insets
  // A step's text wraps at 260, narrower when its badge and buttons need the room.
  static constexpr int kStepWidth = 260;
  static constexpr int kMinStepWidth = 48;
  struct Actions {
    std::function<void(const std::string& ledgerID)> undo;
    std::function<void()> undoAll;
    std::function<void(const std::optional<std::string>& path)> open;
    std::function<void(const std::string& ledgerID)> retry;
    std::function<void()> dismiss;
  };
  ExecutorReplayCard(const ExecutorReplayModel& model, const std::string& headerDetail,
                     Actions actions, QWidget* parent = nullptr);
  // The buttons by title, in card order.
  std::vector<PillButton*> buttons(const QString& title) const;
  QStringList lines() const;
  QSize sizeHint() const override { return {kWidth, height()}; }
};

}  // namespace lumo
