#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include "kit/perception/PerceptionPolicy.hpp"
#include "kit/perception/SignalFrame.hpp"
#include "kit/spaces/ResolveTrace.hpp"
#include "kit/spaces/SpaceSignals.hpp"

namespace lumo {

// The resolver's verdict on one frame.
struct SwitchDecision {
  struct Stay {
    std::optional<std::string> spaceID;  // the prior space
    bool operator==(const Stay&) const = default;
  };
  struct SwitchTo {
    std::string spaceID;
    double confidence = 0;  // the winning score
    bool operator==(const SwitchTo&) const = default;
  };
  struct Ambiguous {
    std::vector<std::string> candidates;  // best, then second best
    bool operator==(const Ambiguous&) const = default;
  };
  struct Suppressed {
    std::string reason;  // the perception policy's reason
    bool operator==(const Suppressed&) const = default;
  };
  struct ColdStart {
    bool operator==(const ColdStart&) const = default;
  };

  std::variant<Stay, SwitchTo, Ambiguous, Suppressed, ColdStart> value = ColdStart{};

  static SwitchDecision stay(std::optional<std::string> id) { return {Stay{std::move(id)}}; }
  static SwitchDecision switchTo(std::string id, double confidence) {
    return {SwitchTo{std::move(id), confidence}};
  }
  static SwitchDecision ambiguous(std::vector<std::string> c) { return {Ambiguous{std::move(c)}}; }
  static SwitchDecision suppressed(std::string reason) { return {Suppressed{std::move(reason)}}; }
  static SwitchDecision coldStart() { return {ColdStart{}}; }

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }

  bool operator==(const SwitchDecision&) const = default;
};

// The resolver's thresholds. Every caller passes defaultConfig().
struct ResolverConfig {
  double switchFloor;
  double askFloor;
  double ambiguityMargin;
  double switchHysteresis;

  ResolverConfig(double switchFloor, double askFloor, double ambiguityMargin,
                 double switchHysteresis)
      : switchFloor(switchFloor),
        askFloor(askFloor),
        ambiguityMargin(ambiguityMargin),
        switchHysteresis(switchHysteresis) {}

  // Floor 0.6, ask 0.5, margin 0.15, hysteresis 0.2.
  static const ResolverConfig& defaultConfig();
};

// Decides which space a frame belongs to from every space's signals, with the privacy
// block, an ambiguity margin, a switch floor and hysteresis over the prior. Pure: no
// files, no clock.
struct SpaceResolver {
  static std::pair<SwitchDecision, ResolveTrace> resolveTraced(
      const SignalFrame& frame, const std::vector<SpaceSignals>& spaceSignals,
      const SwitchDecision& prior, const PerceptionPolicy& policy, const ResolverConfig& config,
      const std::optional<std::string>& at = std::nullopt);

  static SwitchDecision resolve(const SignalFrame& frame,
                                const std::vector<SpaceSignals>& spaceSignals,
                                const SwitchDecision& prior, const PerceptionPolicy& policy,
                                const ResolverConfig& config);

  // The space a decision leaves the operator in: the id of stay or switchTo.
  static std::optional<std::string> currentSpace(const SwitchDecision& decision);
};

}  // namespace lumo
