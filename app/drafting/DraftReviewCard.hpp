#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QPointer>

#include "app/island/IslandCard.hpp"
#include "kit/ui-models/DraftReviewModel.hpp"

class QFrame;
class QTextEdit;

namespace lumo {

class PillButton;

// The card between a flagged draft and its typing: the draft with its unbacked specifics
// marked, what could not be confirmed, and Type it / Edit / ✕. The owner decides what
// typing and cancelling mean; Return (through the island) types the current text.
class DraftReviewCard final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 416;

  DraftReviewCard(const std::string& body, const std::string& company,
                  const std::vector<SuppressGrounding::Flag>& flags,
                  std::function<void(const std::string&)> onType, std::function<void()> onCancel,
                  QWidget* parent = nullptr);

  // The text "Type it ↩" sends: the draft as passed in, or the edited text.
  std::string currentText() const;
  const DraftReviewModel& model() const { return model_; }
  QTextEdit* bodyView() const { return bodyView_; }
  QFrame* boxView() const { return boxView_; }
  PillButton* typeButton() const { return type_; }
  PillButton* editButton() const { return edit_; }
  PillButton* cancelButton() const { return cancel_; }

  bool runCallToAction() override;

 private:
  void showMarkedBody();
  void beginEdit();
  void fitBox();

  DraftReviewModel model_;
  std::function<void(const std::string&)> onType_;
  std::function<void()> onCancel_;
  QTextEdit* bodyView_ = nullptr;
  QFrame* boxView_ = nullptr;
  PillButton* type_ = nullptr;
  PillButton* edit_ = nullptr;
  PillButton* cancel_ = nullptr;
};

}  // namespace lumo
