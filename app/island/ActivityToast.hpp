#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "kit/guards/SuppressConcealment.hpp"
#include "kit/hands/ToastQueue.hpp"

class QLabel;

namespace lumo {

// One capsule at the bottom of the screen: a spinner while the work runs, a tick or a
// cross when it ends, and the line for the operator.
class ActivityToastPillView : public QWidget {
  Q_OBJECT
 public:
  explicit ActivityToastPillView(const ToastPill& pill);
  void apply(const ToastPill& pill);
  const ToastPill& pill() const { return pill_; }
  const QLabel& label() const { return *label_; }
  QSize sizeHint() const override;
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  ToastPill pill_;
  QLabel* label_;
  QTimer spin_;
  QElapsedTimer clock_;
  bool hovering_ = false;
};

// The stack of hand-activity pills: every event of one activity updates its one pill; at
// most two are up, the newest lowest, 22 above the bottom of the screen's available area.
class ActivityToast final : public QObject {
  Q_OBJECT
 public:
  static constexpr int gap = 8;
  static constexpr int bottomInset = 22;

  explicit ActivityToast(int maxVisible = 2, QObject* parent = nullptr);
  ~ActivityToast() override;

  // The whole reaction to one event, on the main thread.
  void handle(const ToastPill& pill);
  // Everything off at once and forgotten (the screen is being shared).
  void clearAll();
  // Every pill to "<prefix>-<id>.png" in `dir`; the number of files written.
  int dumpPNG(const QString& prefix, const QString& dir);

  std::function<std::optional<SuppressConcealment::Reason>()> concealmentCheck;
  // A click on a pill whose activity names a target.
  std::function<void(const std::string& id)> onOpen;
  bool freezeForPreview = false;

  const ToastQueue<ToastPill>& queue() const { return queue_; }
  ActivityToastPillView* view(const std::string& id) const;
  // A pill is still sliding or gliding to its place.
  bool isMoving() const;
  // The pending recede of a pill, in milliseconds.
  std::optional<int> recedeMs(const std::string& id) const;

 private:
  struct Slot {
    std::unique_ptr<ActivityToastPillView> view;
    std::unique_ptr<QTimer> recede;
  };
  void upsert(const ToastPill& pill);
  // Fades out, or goes at once (concealment).
  void close(const std::string& id, bool fade = true);
  void relayout();
  void scheduleRecede(const ToastPill& pill);

  ToastQueue<ToastPill> queue_;
  std::map<std::string, Slot> slots_;
};

}  // namespace lumo
