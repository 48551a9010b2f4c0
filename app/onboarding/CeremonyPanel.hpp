#pragma once
// The floating dark panel that shows the ceremony's cards one at a time: 468 wide, at
// least 200 high, centred on the primary screen, above other windows and on every
// desktop. It takes the keyboard for the cards' fields and hands every key their fields
// do not take to `onKey`. X11 has no blur behind windows, so the material is painted.
#include <functional>
#include <memory>

#include <QAbstractAnimation>
#include <QObject>
#include <QPointer>
#include <QRect>

#include "kit/ui-models/KeyPress.hpp"

#include <QWidget>

namespace lumo {

class KeyForwardingPanel;

class CeremonyPanel : public QObject {
  Q_OBJECT
 public:
  static constexpr int kWidth = 468;
  static constexpr int kMinHeight = 200;
  static constexpr int kCornerRadius = 20;
  static constexpr int kCrossFadeMs = 200;
  static constexpr int kFirstShowMs = 300;
  static constexpr int kDismissMs = 200;
  static constexpr int kDrop = 10;

  explicit CeremonyPanel(QObject* parent = nullptr);
  ~CeremonyPanel() override;

  // The owner's key handler; without one a key goes on to the panel's default handling.
  std::function<bool(const KeyPress&)> onKey;

  // Shows `card` (the panel takes it): at once the first time, dropping into place unless
  // motion is reduced; afterwards cross-fading from the card on show. The keyboard opens on
  // the card's first control marked `opensWithFocus` (a true property), else on its first
  // Tab stop: the first Return or typing of a step acts at once.
  void present(QWidget* card);
  // Resizes and re-centres the panel for the card on show (animated while visible).
  void fitAndCenter();
  // Fades out (with a compositor), hides, and drops the card. Nothing when not shown.
  void dismiss();

  bool isVisible() const { return isVisible_; }
  QWidget* current() const { return current_; }
  // The window and the host the cards sit in.
  KeyForwardingPanel* window() const { return panel_.get(); }
  QWidget* host() const { return card_; }
  // The frame a card is fitted to now, on the primary screen's available area.
  QRect fittedFrame() const;

 private:
  void focusOpeningControl(QWidget* card);

  std::unique_ptr<KeyForwardingPanel> panel_;
  QWidget* card_ = nullptr;
  QObject* frame_ = nullptr;  // keeps the layers sized and refuses closes while shown
  QPointer<QWidget> current_;
  QPointer<QAbstractAnimation> frameMotion_;  // the drop into place, or the last move
  bool isVisible_ = false;
  bool translucent_ = false;
};

}  // namespace lumo
