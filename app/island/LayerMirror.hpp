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
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace lumo {

class LayerPanel;

class LayerMirror : public QObject {
  Q_OBJECT
 public:
  // The island's drawer sits at the top centre; notices and pills where Qt placed them.
  enum class Placement { topCentre, asPlaced };

  // Mirrors `panel` when this session is a native Wayland one whose compositor offers
  // layer shell; nullptr otherwise. Call before the panel is first shown. The mirror is
  // a child of the panel.
  static LayerMirror* attachIfLayered(QWidget* panel, Placement placement = Placement::topCentre);

  LayerMirror(QWidget* panel, std::unique_ptr<LayerPanel> layer, Placement placement);
  ~LayerMirror() override;

  bool isShown() const;
  // Whether the compositor gave the keyboard to the layer (no toolkit window knows it).
  bool hasKeyboard() const;
  // Gives the keyboard back to the compositor now, until the panel wants it again.
  void releaseKeyboard();
  // Whether the panel wants the keyboard now (a summoned card); asked at every frame.
  std::function<bool()> wantsKeyboard;
  // The compositor took the keyboard from the layer (the person clicked another window):
  // the owner stops wanting it, so the card takes it again only when summoned or clicked.
  std::function<void()> onKeyboardLost;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void push();
  void press(QPoint at);
  void typed(std::uint32_t keysym, const QString& text, Qt::KeyboardModifiers modifiers);

  QPointer<QWidget> panel_;
  std::unique_ptr<LayerPanel> layer_;
  QSocketNotifier* events_ = nullptr;
  Placement placement_;
  QTimer frames_;
  QImage shown_;
  QPoint shownAt_;
};

}  // namespace lumo
