/*
 * Answers with the first reason that holds, or with none, by asking sources that may each be
 * absent. The switch is read first, then the probes from strongest to weakest; a probe whose
 * source is missing or has nothing to report counts as false. No result is kept, so each check
 * sees the state of that moment.
 */
#include "kit/ui-models/ConcealmentRule.hpp"

#include "kit/guards/SuppressPrivateWindow.hpp"
#include "kit/memory/CloudPolicy.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

ConcealmentRule::ConcealmentRule(Sources sources) : sources_(std::move(sources)) {}

bool ConcealmentRule::liveSuppressEnabled() const {
  // With no defaults the rule is on, and only a stored Boolean false turns it off.
  return !sources_.defaults || sources_.defaults->boolean(liveSuppressKey, true);
}

bool ConcealmentRule::sharing() const {
  return sources_.screenShare && sources_.screenShare->isSharing();
}

bool ConcealmentRule::sealedSpace() const {
  if (!sources_.workspace || !sources_.currentSpace) return false;
  const auto space = sources_.currentSpace();
  // An id such as "../vault" stops here as not sealed and never reaches the policy lookup.
  if (!space || !Workspace::isValidSpaceId(*space)) return false;
  return sources_.workspace->cloudPolicy(*space) == CloudPolicy::onDeviceOnly;
}

bool ConcealmentRule::privateWindow() const {
  if (!sources_.frontWindow) return false;
  const auto front = sources_.frontWindow();
  return front && SuppressPrivateWindow::isPrivateWindow(front->appName, front->title,
                                                         front->accessibleNames);
}

std::optional<SuppressConcealment::Reason> ConcealmentRule::check() const {
  if (!liveSuppressEnabled()) return std::nullopt;
  using Reason = SuppressConcealment::Reason;
  if (sharing()) return Reason::screenShare;
  if (sealedSpace()) return Reason::sealedSpace;
  if (privateWindow()) return Reason::privateWindow;
  return std::nullopt;
}

}  // namespace lumo
