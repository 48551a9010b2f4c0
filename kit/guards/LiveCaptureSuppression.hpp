#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "kit/guards/SealedSetConfig.hpp"

namespace lumo {

// The first privacy stage of the capture road: whether a captured frame must not be
// journaled at all.
struct LiveCaptureSuppression {
  enum class DropReason { sealedDomain, privateWindow };

  // In this order: `enabled` false passes everything; a sealed domain; with a known
  // domain only the private-window test (title brands are not consulted); without one,
  // a sealed brand in the title, then the private-window test.
  static std::optional<DropReason> dropReason(const std::optional<std::string>& domain,
                                              std::string_view appName,
                                              const std::optional<std::string>& title, bool enabled,
                                              const SealedSetConfig& domainConfig);
};

// "sealed domain", "private window".
std::string toString(LiveCaptureSuppression::DropReason reason);
std::optional<LiveCaptureSuppression::DropReason> dropReasonFromRawValue(std::string_view raw);

}  // namespace lumo
