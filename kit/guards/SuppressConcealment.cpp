/*
 * Picks the single reason a surface must stay hidden, if there is one, and converts reasons to and
 * from their log text. The yes-or-no answer and the parser are both derived, from reason() and
 * toString(), so precedence and wording are each kept in one place.
 */
#include "kit/guards/SuppressConcealment.hpp"

namespace lumo {

std::optional<SuppressConcealment::Reason> SuppressConcealment::reason(bool isSharing,
                                                                       bool isPrivateWindow,
                                                                       bool spaceIsSealed) {
  // An audience outranks everything; a sealed space says more than a private window.
  if (isSharing) return Reason::screenShare;
  // With a private window in a sealed space and no sharing, this returns sealedSpace before the
  // private window is looked at.
  if (spaceIsSealed) return Reason::sealedSpace;
  if (isPrivateWindow) return Reason::privateWindow;
  return std::nullopt;
}

bool SuppressConcealment::shouldConceal(bool isSharing, bool isPrivateWindow, bool spaceIsSealed) {
  return reason(isSharing, isPrivateWindow, spaceIsSealed).has_value();
}

std::string toString(SuppressConcealment::Reason reason) {
  switch (reason) {
    case SuppressConcealment::Reason::screenShare:
      return "screen is being shared";
    case SuppressConcealment::Reason::privateWindow:
      return "private window";
    case SuppressConcealment::Reason::sealedSpace:
      return "sealed space";
  }
  return {};
}

std::optional<SuppressConcealment::Reason> concealmentReasonFromRawValue(std::string_view raw) {
  using Reason = SuppressConcealment::Reason;
  // A reason left out of this list would print but never parse back.
  for (auto r : {Reason::screenShare, Reason::privateWindow, Reason::sealedSpace}) {
    if (toString(r) == raw) return r;
  }
  return std::nullopt;
}

}  // namespace lumo
