#pragma once
// The island's placement on Wayland desktops with layer shell (wlroots, KWin): the panel
// widget lives in Qt but is never mapped as a toolkit window, which the compositor would
// tile and give the keyboard; while it shows, its rendered image goes to a layer panel of
// our own at the top centre that takes no focus, and presses there reach the widget under
// them. Elsewhere (X11, GNOME's XWayland) the panel is an ordinary window.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace lumo {

class LayerPanel;

class LayerMirror : public QObject {
  Q_OBJECT
 public:
  // Mirrors `panel` when this session is a native Wayland one whose compositor offers
  // layer shell; nullptr otherwise. Call before the panel is first shown. The mirror is
  // a child of the panel.
  static LayerMirror* attachIfLayered(QWidget* panel);

  LayerMirror(QWidget* panel, std::unique_ptr<LayerPanel> layer);
  ~LayerMirror() override;

  bool isShown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void push();
  void press(QPoint at);

  QPointer<QWidget> panel_;
  std::unique_ptr<LayerPanel> layer_;
  QSocketNotifier* events_ = nullptr;
  QTimer frames_;
  QImage shown_;
};

}  // namespace lumo
