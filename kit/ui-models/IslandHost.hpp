#pragma once
#include <functional>

#include "kit/base/StyledText.hpp"
#include "kit/ui-models/KeyPress.hpp"
#include "kit/ui-models/PresentedSurface.hpp"

namespace lumo {

// The drawer as the presenter needs it. The app's drawer implements it; it owns hosted
// cards and deletes a replaced or dismissed one.
class IslandHost {
 public:
  using KeyRoute = std::function<bool(const KeyPress&)>;
  virtual ~IslandHost() = default;

  // Hosts the card (replacing one without calling its dismiss), routes keys to `onKey`
  // first, takes the keyboard when asked and not offscreen, and opens the drawer.
  virtual void presentCard(PresentedSurface& card, bool wantsKeyboard, KeyRoute onKey,
                           std::function<void()> onDismiss) = 0;
  // Removes the hosted card without calling its callbacks and collapses the drawer.
  virtual void dismissCard() = 0;
  virtual PresentedSurface* hostedCard() const = 0;
  virtual bool renderOffscreen() const = 0;
  virtual void takeKeyboard() = 0;
  // Sizes the drawer to the hosted card again after it grew or shrank.
  virtual void refitHostedCard() = 0;
  // A text notice's card (fixed width, wrapping), owned like any hosted card.
  virtual PresentedSurface* makeTextCard(const StyledText& text) = 0;
  // A card that was refused or concealed and so never hosted: the host frees it.
  virtual void discard(PresentedSurface& card) = 0;
  // Whether the person holds the hosted card (summoned it or clicked it since it came): a
  // surface it outranks then waits behind it instead of being lost.
  virtual bool heldByPerson() const { return false; }
  // Still folding away after its card went: a surface shown now would open it again before
  // it has let go of the keyboard (on GNOME it lets go as it leaves the screen).
  virtual bool closing() const { return false; }
};

// The small "N left" pill under the top of the screen that reopens a stashed decision.
class ReopenPillHost {
 public:
  virtual ~ReopenPillHost() = default;
  // False when there is no screen to show it on.
  virtual bool showPill(int count, std::function<void()> onClick) = 0;
  virtual void hidePill() = 0;
};

}  // namespace lumo
