#pragma once
#include <functional>

#include <QWidget>

#include "kit/ui-models/KeyPress.hpp"

namespace lumo {

// A frameless, always-on-top panel on every desktop that takes the keyboard (unlike the
// island's panels, its text fields must accept typing). A key its focused child does not
// take goes to `onKey` first and stops there when `onKey` returns true; Escape arrives as
// an Escape key. Shortcuts of the rest of the app do not fire while the panel is key, so
// `onKey` sees those keys as well.
class KeyForwardingPanel : public QWidget {
  Q_OBJECT
 public:
  explicit KeyForwardingPanel(const QString& objectName, QWidget* parent = nullptr);

  std::function<bool(const KeyPress&)> onKey;

  // Shows the panel in front and gives it the keyboard.
  void orderFrontAndMakeKey();
  // Whether the window manager puts it on every desktop (false before it is mapped, and
  // off X11).
  bool onAllDesktops() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void joinAllDesktops();
};

}  // namespace lumo
