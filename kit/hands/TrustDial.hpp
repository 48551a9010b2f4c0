#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lumo {

// The operator's autonomy level, ordered by number. The executor auto-confirms a step only
// above `assist`.
enum class TrustDialLevel : int { observe = 0, assist = 1, actReversible = 2, sessionEligible = 3 };
std::optional<TrustDialLevel> trustDialLevelFromRawValue(std::int64_t raw);

// How much autonomy the operator grants in a space.
class TrustDial {
 public:
  virtual ~TrustDial() = default;
  virtual TrustDialLevel level(const std::optional<std::string>& space) const = 0;
};

// The app's dial: `assist` everywhere, so every executor step needs the operator's click.
class StubTrustDial final : public TrustDial {
 public:
  TrustDialLevel level(const std::optional<std::string>&) const override {
    return TrustDialLevel::assist;
  }
};

inline std::optional<TrustDialLevel> trustDialLevelFromRawValue(std::int64_t raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<TrustDialLevel>(raw);
}

}  // namespace lumo
