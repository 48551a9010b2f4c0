#pragma once
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "app/island/IslandCard.hpp"

class QHBoxLayout;
class QLabel;

namespace lumo {

class PillButton;

// The spreadsheet catch's card: the catch text and "Fix it" / "Show me" (or only "Show me
// the cell" when no fix is offered). A fix turns the buttons into its result for good:
// "✓ Fixed" with "Undo", or an amber line saying nothing was touched. An undo that is
// refused says why in the card. The card knows no spreadsheet: its three actions come
// from the presenter.
class CatchCardView final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 496;
  static constexpr int kTextWidth = 452;

  CatchCardView(const std::string& text, bool canFix, const std::string& appName,
                std::function<bool()> onFix, std::function<void()> onShow,
                std::function<std::optional<std::string>()> onUndo, QWidget* parent = nullptr);

  // Called after the card changed its content, so the host can refit it.
  std::function<void()> onResize;

  QSize sizeHint() const override;

 private:
  void fixTapped();
  void undoTapped();
  // An amber wrapped line under the buttons (replacing any earlier one).
  void showAmber(const QString& text);
  void refit();

  QHBoxLayout* buttonRow_ = nullptr;
  QLabel* amber_ = nullptr;
  std::function<bool()> onFix_;
  std::function<void()> onShow_;
  std::function<std::optional<std::string>()> onUndo_;
};

}  // namespace lumo
