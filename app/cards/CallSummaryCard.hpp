#pragma once
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include "app/island/IslandCard.hpp"
#include "kit/calls/CallArtifact.hpp"
#include "kit/calls/CallTriage.hpp"

class QLabel;
class QPlainTextEdit;
class QHBoxLayout;

namespace lumo {

class PillButton;
class ClickView;

// One commitment of the summary card: a tick circle and its text, and for a "You owe"
// commitment nobody has triaged, the three due-date chips.
class CallCheckRow final : public QWidget {
  Q_OBJECT
 public:
  CallCheckRow(StoredCommitment commitment, bool checked, bool triageEnabled, std::string today,
               QWidget* parent = nullptr);
  std::function<void(bool)> onToggle;
  std::function<void(CallTriage::Choice)> onSetDue;

  bool checked() const { return checked_; }
  const std::string& text() const { return text_; }
  bool hasChips() const { return chips_ != nullptr; }
  void toggle();
  void pick(CallTriage::Choice choice);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // Reached by Tab: Space and Return tick it, and a ring shows where the keyboard is.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyCheckVisual();
  StoredCommitment commitment_;
  std::string today_;
  std::string text_;
  bool checked_ = false;
  QLabel* circle_ = nullptr;
  QLabel* label_ = nullptr;
  QWidget* chips_ = nullptr;
};

// The card after a call: header, routing, the commitments with ticks and triage chips,
// decisions, notes, the follow-up draft with one send button, and the transcript link.
// It renders the artifact and owns no call logic: every effect is a callback to its host.
class CallSummaryCard final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 460;

  CallSummaryCard(CallArtifact artifact, std::optional<std::string> dateLabel, std::string todayISO,
                  std::function<bool(const StoredCommitment&)> isCommitmentChecked = {},
                  std::function<void(const StoredCommitment&, bool)> onCommitmentToggle = {},
                  std::function<bool()> canInsertNow = {}, QWidget* parent = nullptr);

  std::function<void(const std::string&)> onSend;
  std::function<void()> onEdit;
  std::function<void(const std::string&)> onDraftEdited;
  std::function<void()> onCorrectRouting;
  std::function<void()> onViewTranscript;
  std::function<void()> onDismiss;
  std::function<void(const StoredCommitment&, CallTriage::Choice)> onCommitmentTriage;

  // Today as "yyyy-MM-dd" in the local zone, and as "MMM d" (English months).
  static std::string todayISO();
  static std::string today();

  const CallArtifact& artifact() const { return artifact_; }
  QString spokenSummary() const;
  PillButton* sendButton() const { return sendButton_; }
  QPlainTextEdit* draftView() const { return draftView_; }
  QList<CallCheckRow*> rows() const;
  // Follows the operator's focus: "Type it here ↩" or "Copy draft".
  void refreshSendButton();
  void beginDraftEdit();
  // The end of an edit: reports a changed draft once.
  void endDraftEdit();
  void send();
  // An amber line under the header saying which side of the call was not heard.
  void showCaptureNote(const std::string& text);

  QSize sizeHint() const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* headlineLabel(const QString& text, int room);

  CallArtifact artifact_;
  std::string todayISO_;
  std::function<bool()> canInsertNow_;
  std::function<bool(const StoredCommitment&)> isCommitmentChecked_;
  std::function<void(const StoredCommitment&, bool)> onCommitmentToggle_;
  QPlainTextEdit* draftView_ = nullptr;
  QWidget* draftBox_ = nullptr;
  std::string draftOriginal_;
  PillButton* sendButton_ = nullptr;
  QLabel* captureNote_ = nullptr;
};

}  // namespace lumo
