#pragma once
#include <functional>
#include <optional>

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "kit/ui-models/KeyPress.hpp"

namespace lumo {

// A borderless always-on-top panel that floats over the top panel and every workspace and
// never activates the app by itself. Keys go to `onKey` first; only a keyable panel asks
// for the keyboard.
class NotchPanel : public QWidget, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit NotchPanel(const QString& objectName, QWidget* parent = nullptr);

  std::function<bool(const KeyPress&)> onKey;
  bool keyable = false;
  // Runs just before the panel takes the keyboard from another window, while that window
  // is still the active one.
  std::function<void()> beforeKey;

  // Shows the panel without taking the keyboard.
  void orderFront();
  // Shows it and asks for the keyboard (a keyable panel only).
  void makeKey();
  // Gives the keyboard back to the window it was taken from, if the panel still holds it and
  // the person has not put it elsewhere meanwhile. A menu of ours open then keeps it until it
  // closes.
  void giveKeyboardBack();
  // The same for a panel that stays up (a card put over the one the person held): the
  // keyboard leaves it before the new card's keys are live.
  void giveKeyboardBackInPlace();
  // Between makeKey and giveKeyboardBack (or the panel's hiding): a summon or a click gave
  // the panel the keyboard, whether or not the desktop has handed it over yet.
  bool asksForKeyboard() const { return keyAsked_; }
  // The server time of the last key or press that reached the panel or ended it (what hands
  // the keyboard back is dated by it).
  void noteInput(unsigned long time) { lastInputTime_ = time; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void askForKeyboard();
  // The panel takes the focus for the card's keys, unless a field of the card holds it.
  void focusUnlessAFieldHasIt();
  // The focus path on GNOME's XWayland (see askForKeyboard): the shell must see the focus
  // arrive, which it does only once it has taken the mapped panel in.
  void askShellForKeyboard();
  bool shellNamesPanelActive() const;
  // Whether the keyboard is where the panel asked for it: with the shell's word on GNOME.
  bool holdsKeyboardNow() const;
  // The keyboard grab of the XWayland path (see makeKey): taken while the panel is viewable,
  // released when it gives the keyboard back.
  void grabKeyboardInXWayland();
  void releaseKeyboardGrab();
  // Hands the keyboard back to handBackTo_ once no menu of ours is open.
  void handBackOnceMenusClose();
  // While the panel maps, the keyboard is asked for again until the panel has held it for
  // a moment (bounded).
  QTimer keyRetry_;
  int keyChecks_ = 0, heldChecks_ = 0;
  // The window the person was in when the panel took the keyboard (X11), given it back
  // when the panel goes while still holding the keyboard.
  std::optional<unsigned long> keyFrom_;
  // A hand-back waiting for the menu the person opened meanwhile (watched) to close.
  std::optional<unsigned long> handBackTo_;
  QPointer<QWidget> watchedMenu_;
  bool holdsKeyboard_ = false;
  bool keyAsked_ = false;
  bool grabKeys_ = false;  // take the keyboard by a grab, not by focus
  bool grabbed_ = false;
  unsigned long lastInputTime_ = 0;  // server time of the last key the panel took
  // On GNOME's XWayland: the shell names the window it focuses in _NET_ACTIVE_WINDOW and
  // writes _NET_WM_ALLOWED_ACTIONS on the panel when it takes it in after a map.
  bool onShell_ = false;
  bool takenIn_ = false;
  unsigned int allowedActionsAtom_ = 0;
};

// Whether a compositing manager runs (someone owns _NET_WM_CM_S<screen>); without one,
// window opacity does nothing and panels are shaped by masks. False off X11.
bool compositorRunning();

}  // namespace lumo
