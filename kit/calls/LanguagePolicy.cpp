/*
 * Picks a call's language from an allowed list, using detection probabilities and an earlier
 * choice as fallback; the flag in the result is false for a pick below the confidence limit.
 */
#include "kit/calls/LanguagePolicy.hpp"

#include <algorithm>

namespace lumo {

LanguagePolicy::Choice LanguagePolicy::choose(const std::map<std::string, float>& probs,
                                              const std::vector<std::string>& allowed,
                                              const std::optional<std::string>& sticky,
                                              float confidence) {
  if (allowed.empty()) return {"en", true};
  if (allowed.size() == 1) return {allowed.front(), true};
  const std::string* best = nullptr;
  float bestP = 0;
  for (const auto& code : allowed) {
    const auto it = probs.find(code);
    if (it == probs.end()) continue;
    // Testing `best` first lets a probability of 0 win when it is the only one. Ties keep the code
    // listed earlier.
    if (!best || it->second > bestP) {
      best = &code;
      bestP = it->second;
    }
  }
  if (best) {
    if (bestP >= confidence) return {*best, true};
    // With a confidence of 0.6, a best of 0.5 gives way to the earlier language if that is still
    // allowed.
    if (sticky && std::find(allowed.begin(), allowed.end(), *sticky) != allowed.end())
      return {*sticky, false};
    return {*best, false};
  }
  return {sticky ? *sticky : allowed.front(), false};
}

}  // namespace lumo
