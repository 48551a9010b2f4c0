#pragma once
#include <functional>
#include <string>

#include "app/island/IslandCard.hpp"

namespace lumo {

class PillButton;

// The card after a typed reply: what was typed where, and one button that takes it back.
class InsertUndoCard final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 416;

  InsertUndoCard(const std::string& message, std::function<void()> onUndo,
                 QWidget* parent = nullptr);
  PillButton* undoButton() const { return undo_; }

 private:
  std::function<void()> onUndo_;
  PillButton* undo_ = nullptr;
};

}  // namespace lumo
