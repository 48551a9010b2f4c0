#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "app/island/IslandCard.hpp"

class QLabel;
class QPlainTextEdit;

namespace lumo {

class ClickView;

// The live card of a call being captured: that Lumo is listening, a notes field, a
// Pause/Resume control, an amber banner when capture has gone deaf and a nudge chip. It
// owns no call logic; the host answers its callbacks.
class CallListeningView final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;

  CallListeningView(const std::string& spaceDisplay, const std::vector<std::string>& participants,
                    QWidget* parent = nullptr);

  std::function<void(bool armed)> onArmToggle;
  std::function<void(const std::string& text)> onNotesChanged;
  // The warning's fix link, when the banner is clicked.
  std::function<void(const std::string& link)> onOpenFix;
  // The speech-model line was pressed while it offers a download.
  std::function<void()> onModelLine;

  bool isArmed() const { return armed_; }
  bool warningActive() const { return warningActive_; }
  QPlainTextEdit* notepad() const { return notepad_; }
  QWidget* nudgeChip() const { return nudgeChip_; }
  QString title() const;
  // The notes as lines, empty ones dropped (a line of blanks stays).
  std::vector<std::string> noteLines() const;

  void toggleArmed();
  void reflectResumeFailed();
  void showCaptureWarning(const std::string& title, const std::string& detail,
                          const std::optional<std::string>& fixDeepLink);
  void clearCaptureWarning();
  void setConflictNudge(const std::optional<std::string>& text);
  // A line under the title when only one side of the call is heard ("Only your side is
  // being heard"); nullopt hides it.
  void setChannelNote(const std::optional<std::string>& text);
  QLabel* channelNote() const { return channelNote_; }
  // The speech-model line (an offer, a download's progress, its failure); nullopt hides
  // it. A pressable line runs onModelLine when pressed.
  void setModelLine(const std::optional<std::string>& text, bool pressable);
  ClickView* modelLine() const { return modelLine_; }
  QString modelLineText() const;

  QSize sizeHint() const override;

 private:
  void applyArmedVisual();
  void setTitle(const QString& text, const QColor& color);

  bool armed_ = true;
  bool warningActive_ = false;
  std::optional<std::string> warningDeepLink_;
  QLabel* titleLabel_ = nullptr;
  QLabel* mark_ = nullptr;
  ClickView* armArea_ = nullptr;
  QLabel* armLabel_ = nullptr;
  QLabel* channelNote_ = nullptr;
  ClickView* modelLine_ = nullptr;
  QLabel* modelLineLabel_ = nullptr;
  bool modelLinePressable_ = false;
  ClickView* warningBanner_ = nullptr;
  QLabel* warningTitle_ = nullptr;
  QLabel* warningDetail_ = nullptr;
  QPlainTextEdit* notepad_ = nullptr;
  QLabel* placeholder_ = nullptr;
  QWidget* nudgeChip_ = nullptr;
  QLabel* nudgeLabel_ = nullptr;
};

}  // namespace lumo
