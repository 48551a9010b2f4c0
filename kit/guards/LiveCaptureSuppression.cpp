#include "kit/guards/LiveCaptureSuppression.hpp"

#include "kit/base/Text.hpp"
#include "kit/guards/SuppressPrivateWindow.hpp"
#include "kit/guards/SuppressSealedDomains.hpp"

namespace lumo {

std::optional<LiveCaptureSuppression::DropReason> LiveCaptureSuppression::dropReason(
    const std::optional<std::string>& domain, std::string_view appName,
    const std::optional<std::string>& title, bool enabled, const SealedSetConfig& domainConfig) {
  if (!enabled) return std::nullopt;
  if (SuppressSealedDomains::isSealed(domain, domainConfig)) return DropReason::sealedDomain;
  const bool domainKnown = domain && !text::trimWhitespace(*domain).empty();
  if (!domainKnown && SuppressSealedDomains::titleSuggestsSealed(title, domainConfig)) {
    return DropReason::sealedDomain;
  }
  if (SuppressPrivateWindow::isPrivate(appName, title)) return DropReason::privateWindow;
  return std::nullopt;
}

std::string toString(LiveCaptureSuppression::DropReason reason) {
  switch (reason) {
    case LiveCaptureSuppression::DropReason::sealedDomain:
      return "sealed domain";
    case LiveCaptureSuppression::DropReason::privateWindow:
      return "private window";
  }
  return {};
}

std::optional<LiveCaptureSuppression::DropReason> dropReasonFromRawValue(std::string_view raw) {
  using Reason = LiveCaptureSuppression::DropReason;
  for (auto r : {Reason::sealedDomain, Reason::privateWindow}) {
    if (toString(r) == raw) return r;
  }
  return std::nullopt;
}

}  // namespace lumo
