#pragma once
// The inspector's focus ring: one 2-point ring in the focus colour drawn just outside the
// control that holds the keyboard, whatever kind it is (a segment, the search field, a table,
// the rail, a button). Fusion marks focus in the highlight colour, which in the inspector's
// dark palette barely shows.
#include <QPointer>
#include <QWidget>

namespace lumo {

class InspectorFocusRing : public QWidget {
  Q_OBJECT
 public:
  // Rings the focused controls inside `window` (its parent) from now on.
  explicit InspectorFocusRing(QWidget* window);
  // The control ringed now; null while the keyboard is elsewhere.
  QWidget* ringed() const { return target_.data(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow(QWidget* now);
  void place();

  QPointer<QWidget> target_;
};

}  // namespace lumo
