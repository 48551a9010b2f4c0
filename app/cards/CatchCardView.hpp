#pragma once
#include <QPointer>
#include <functional>
#include <string>

#include "app/island/IslandCard.hpp"

class QHBoxLayout;
class QLabel;

namespace lumo {

class PillButton;

// The spreadsheet catch's card: the catch text and "Fix it" / "Show me" (or only "Show me
// the cell" when no fix is offered). A fix turns the buttons into its result for good:
// "✓ Fixed" with "Undo", or an amber line saying nothing was touched. The card knows no
// spreadsheet: its three actions come from the presenter.
class CatchCardView final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 496;
  static constexpr int kTextWidth = 452;

  CatchCardView(const std::string& text, bool canFix, const std::string& appName,
                std::function<bool()> onFix, std::function<void()> onShow,
                std::function<void()> onUndo, QWidget* parent = nullptr);

  // Called after the card changed its content, so the host can refit it.
  std::function<void()> onResize;

  QSize sizeHint() const override;

 private:
  void fixTapped();
  void refit();

  QHBoxLayout* buttonRow_ = nullptr;
  std::function<bool()> onFix_;
  std::function<void()> onShow_;
  std::function<void()> onUndo_;
};

}  // namespace lumo
