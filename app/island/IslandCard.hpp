#pragma once
#include <QWidget>
#include <functional>

#include "kit/ui-models/PresentedSurface.hpp"

class QKeyEvent;

namespace lumo {

// A card the island hosts: a widget that the presenter can rank, route keys to and tell
// about its rows. The drawer owns a hosted card and deletes it when it is replaced or
// dismissed; anything else holding one keeps a QPointer.
class IslandCard : public QWidget, public PresentedSurface {
  Q_OBJECT
 public:
  explicit IslandCard(QWidget* parent = nullptr);

  // Tells the presenter (and through it the drawer) that the card changed size.
  void notifyResized();
  void requestDismiss();

  // The keys every card answers the same way: Return runs `primary` (the action its
  // primary button runs) while no control of the card holds the keyboard, which presses
  // its own; Escape runs `dismiss`, or asks the host to dismiss the card when none is given.
  void setKeyActions(std::function<void()> primary, std::function<void()> dismiss = {});
  bool handleKey(const KeyPress& key) override;

  // Set by the drawer as it hosts the card: one Lumo put up by itself reads as an alert to
  // screen readers and is announced; one the person asked for is a plain panel.
  void announce(bool pushed);
  static constexpr const char* pushedProperty = "lumoPushed";

 private:
  std::function<void()> primary_;
  std::function<void()> dismiss_;
};

// The key a Qt event means to a card: from the key code, never the typed text.
KeyPress keyPressFrom(const QKeyEvent& event);

}  // namespace lumo
