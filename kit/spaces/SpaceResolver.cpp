/*
 * Scores each space's signals against one frame and turns the ranked scores into a single decision
 * plus a trace that explains it. The checks run in a fixed order and the first that applies
 * returns: policy block, no score, near tie, floor, prior space, switch. Matching works on folded
 * copies of the texts, while reasons and trace keep the original spelling. Nothing is remembered
 * between calls, so a caller gets hysteresis only by passing the last decision back as the prior.
 */
#include "kit/spaces/SpaceResolver.hpp"

#include <unicode/unistr.h>
#include <algorithm>
#include "kit/base/Text.hpp"
#include "kit/spaces/NumberText.hpp"

namespace lumo {
namespace {

// Only the strongest hit is multiplied by the space's weight; each further hit adds a flat
// kExtraHit. With weight 1 and the default floor of 0.6, a title hit alone (0.65) can switch and a
// person's name alone (0.55) cannot.
constexpr double kDomain = 1.0, kPath = 0.9, kPersonAddress = 0.85, kPersonName = 0.55,
                 kTitle = 0.65, kExtraHit = 0.1;

// Case-insensitive comparison through lower-casing; canonically equivalent spellings
// compare equal.
std::string folded(std::string_view s) { return text::nfc(text::toLower(s)); }

bool containsNonEmpty(const std::string& haystack, const std::string& needle) {
  // An empty needle is found in every string, so without the first test a blank entry, or a glob
  // made only of asterisks, would match every frame that has the text.
  return !needle.empty() && haystack.find(needle) != std::string::npos;
}

std::string withoutAsterisks(const std::string& glob) {
  std::string out;
  for (char c : glob) {
    if (c != '*') out += c;
  }
  return out;
}

// The frame's texts, lower-cased once for all spaces.
struct FoldedFrame {
  std::optional<std::string> domain, path, title;
  std::string peopleText;

  explicit FoldedFrame(const SignalFrame& f) {
    // An empty domain counts as absent; otherwise it would equal an empty entry in a space's list,
    // because domains are compared whole and skip containsNonEmpty.
    if (f.domain && !f.domain->empty()) domain = folded(*f.domain);
    if (f.filePath) path = folded(*f.filePath);
    if (f.windowTitle) title = folded(*f.windowTitle);
    peopleText = folded(f.windowTitle.value_or("") + " " + f.axText.value_or("") + " " +
                        f.domain.value_or(""));
  }
};

std::optional<SpaceScore> scoreSpace(const SignalFrame& frame, const FoldedFrame& ff,
                                     const SpaceSignals& s) {
  std::vector<MatchReason> reasons;
  if (ff.domain) {
    for (const auto& d : s.domains) {
      if (folded(d) == *ff.domain) {
        reasons.push_back({"domain", *frame.domain, kDomain});
        // Stopping here gives a domain listed twice one hit, whereas every matching path, person
        // or title entry adds its own.
        break;
      }
    }
  }
  if (ff.path) {
    for (const auto& glob : s.pathGlobs) {
      if (containsNonEmpty(*ff.path, folded(withoutAsterisks(glob)))) {
        reasons.push_back({"path", glob, kPath});
      }
    }
  }
  for (const auto& person : s.people) {
    if (containsNonEmpty(ff.peopleText, folded(person))) {
      const bool address = person.find('@') != std::string::npos;
      reasons.push_back({"person", person, address ? kPersonAddress : kPersonName});
    }
  }
  if (ff.title) {
    for (const auto& fragment : s.titleSubstrings) {
      if (containsNonEmpty(*ff.title, folded(fragment)))
        reasons.push_back({"title", fragment, kTitle});
    }
  }
  double best = 0;
  for (const auto& r : reasons) best = std::max(best, r.value);
  // size() is unsigned, so subtracting 1 with no reasons would wrap to a huge number. Four hits
  // led by a domain at weight 0.5 give 0.5 * 1.0 + 0.1 * 3 = 0.8.
  const double extra = reasons.size() > 1 ? kExtraHit * static_cast<double>(reasons.size() - 1) : 0;
  const double score = s.weight * best + extra;
  // Written as a negation so that a NaN score is dropped as well; a NaN would break the ordering
  // std::sort relies on.
  if (!(score > 0)) return std::nullopt;
  return SpaceScore{s.spaceID, score, std::move(reasons)};
}

std::vector<SpaceScore> scoreAll(const SignalFrame& frame,
                                 const std::vector<SpaceSignals>& signals) {
  // No space to score: the frame's texts need no folding (ICU's case and normalisation
  // tables, for text beyond the plain set).
  if (signals.empty()) return {};
  const FoldedFrame ff(frame);
  std::vector<SpaceScore> scores;
  for (const auto& s : signals) {
    if (auto scored = scoreSpace(frame, ff, s)) scores.push_back(std::move(*scored));
  }
  std::sort(scores.begin(), scores.end(), [](const SpaceScore& a, const SpaceScore& b) {
    if (a.score != b.score) return a.score > b.score;
    // Equal scores fall back to the id, so the ranking doesn't depend on the order of the signals.
    return a.spaceID < b.spaceID;
  });
  return scores;
}

}  // namespace

const ResolverConfig& ResolverConfig::defaultConfig() {
  static const ResolverConfig config(0.6, 0.5, 0.15, 0.2);
  return config;
}

std::optional<std::string> SpaceResolver::currentSpace(const SwitchDecision& decision) {
  if (auto stay = decision.as<SwitchDecision::Stay>()) return stay->spaceID;
  if (auto to = decision.as<SwitchDecision::SwitchTo>()) return to->spaceID;
  return std::nullopt;
}

std::pair<SwitchDecision, ResolveTrace> SpaceResolver::resolveTraced(
    const SignalFrame& frame, const std::vector<SpaceSignals>& signals, const SwitchDecision& prior,
    const PerceptionPolicy& policy, const ResolverConfig& config,
    const std::optional<std::string>& at) {
  ResolveTrace trace;
  trace.at = at.value_or("");
  trace.app = frame.appBundleID;
  trace.title = frame.windowTitle;
  trace.domain = frame.domain;
  trace.path = frame.filePath;

  auto decide = [&](SwitchDecision d, std::string outcome, std::string note,
                    std::optional<std::string> chosen = std::nullopt,
                    std::optional<double> confidence = std::nullopt) {
    trace.outcome = std::move(outcome);
    trace.note = std::move(note);
    trace.chosen = std::move(chosen);
    trace.confidence = confidence;
    return std::pair{std::move(d), trace};
  };

  // Must come before scoring: a blocked frame is then matched against no space and its trace has
  // no scores.
  if (auto reason = policy.classify(frame).blockedReason()) {
    return decide(SwitchDecision::suppressed(*reason), "suppressed", *reason);
  }
  trace.scores = scoreAll(frame, signals);
  const auto& scores = trace.scores;
  if (scores.empty()) {
    return decide(SwitchDecision::coldStart(), "cold", "no space matched any signal");
  }
  const SpaceScore& best = scores[0];
  const double t = best.score;
  if (scores.size() >= 2) {
    const SpaceScore& second = scores[1];
    const double s = second.score;
    // Comes before the floor and the prior, so 0.55 against 0.45 is ambiguous rather than cold,
    // and a near tie is reported even when the leader is the current space.
    if (t >= config.askFloor && t - s < config.ambiguityMargin) {
      return decide(SwitchDecision::ambiguous({best.spaceID, second.spaceID}), "ambiguous",
                    "too close: " + best.spaceID + "=" + fixed2(t) + " vs " + second.spaceID + "=" +
                        fixed2(s) + " (margin " + fixed2(t - s) + " < " +
                        fixed2(config.ambiguityMargin) + ")");
    }
  }
  if (t < config.switchFloor) {
    return decide(SwitchDecision::coldStart(), "cold",
                  "top " + best.spaceID + "=" + fixed2(t) + " below switchFloor " +
                      fixed2(config.switchFloor));
  }
  if (auto current = currentSpace(prior)) {
    if (*current == best.spaceID) {
      return decide(SwitchDecision::stay(*current), "stay", "already in " + *current, *current);
    }
    double c = 0;
    for (const auto& entry : scores) {
      if (entry.spaceID == *current) {
        c = entry.score;
        break;
      }
    }
    // With the defaults, a runner-up less than 0.15 behind has already returned as ambiguous, so
    // this holds a current space that trails by 0.15 up to 0.2: 0.82 against 0.65 stays, 1.0
    // against 0.65 switches. A current space without a score leaves c at 0.
    if (t < c + config.switchHysteresis) {
      return decide(SwitchDecision::stay(*current), "stay",
                    "hysteresis: " + best.spaceID + "=" + fixed2(t) + " didn't clear " + *current +
                        "=" + fixed2(c) + "+" + fixed2(config.switchHysteresis),
                    *current);
    }
  }
  std::string note = scores.size() >= 2
                         ? "beat " + scores[1].spaceID + "=" + fixed2(scores[1].score)
                         : std::string("only candidate");
  return decide(SwitchDecision::switchTo(best.spaceID, t), "switch", std::move(note), best.spaceID,
                t);
}

SwitchDecision SpaceResolver::resolve(const SignalFrame& frame,
                                      const std::vector<SpaceSignals>& signals,
                                      const SwitchDecision& prior, const PerceptionPolicy& policy,
                                      const ResolverConfig& config) {
  return resolveTraced(frame, signals, prior, policy, config).first;
}

}  // namespace lumo
