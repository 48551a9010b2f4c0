#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Which of the operator's allowed languages an utterance is decoded in: only allowed codes
// compete, a weak measurement defers to the last confident choice, a confident switch wins.
struct LanguagePolicy {
  static constexpr float confidenceFloor = 0.5f;

  struct Choice {
    std::string lang;
    bool confident = false;
    bool operator==(const Choice&) const = default;
  };

  // Ties keep the operator's earlier preference. With no measurement of an allowed code, the
  // sticky code (allowed or not), else the first allowed one.
  static Choice choose(const std::map<std::string, float>& probs,
                       const std::vector<std::string>& allowed,
                       const std::optional<std::string>& sticky, float confidence);
};

}  // namespace lumo
