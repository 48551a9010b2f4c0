#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Regex.hpp"
#include "kit/perception/Observation.hpp"

namespace lumo {

// The prompt-injection rules and the folding that runs before them. Captured text can
// carry instructions aimed at the model; these patterns recognise them.
struct SuppressPatterns {
  struct Rule {
    std::string id;  // dotted name, e.g. "override.ignore_adj_noun"
    Regex regex;     // case-insensitive ICU pattern
    bool operator==(const Rule& other) const { return id == other.id; }
  };

  static const std::vector<Rule>& overrideRules();  // 9
  static const std::vector<Rule>& addressRules();   // 3
  static const std::vector<Rule>& actionRules();    // 13
  static const std::vector<Rule>& spanishRules();   // 5
  // The four tables in match order: override, address, action, Spanish (30 rules).
  static const std::vector<Rule>& all();

  // Removes zero-width and other invisible (default-ignorable) scalars, folds look-alike
  // letters (whole characters only) to ASCII, then applies NFKC so full-width and
  // compatibility forms become plain letters.
  static std::string normalize(std::string_view text);

  // The form the rules read: `normalize`, then case folded, combining marks and format
  // characters stripped (accents included), and markup (`*`, `_`, `~`, backticks, HTML
  // tags), hyphens and every run of separators collapsed to one space. For comparing
  // names that someone may have disguised.
  static std::string fold(std::string_view text);
};

// The chokepoint every extraction passes: rewrites each injection match to
// "[NEUTRALIZED]".
struct InjectionNeutralizer {
  struct Result {
    // The normalised, rewritten text when any rule fired; otherwise the input as given.
    std::string text;
    // One rule id per match, in the order the rules ran.
    std::vector<std::string> hits;
    bool wasNeutralized() const { return !hits.empty(); }
    bool operator==(const Result&) const = default;
  };

  // Throws Error only when a rule ran past its time limit on hostile input: such text
  // cannot be vouched for, so the caller must drop it rather than send it.
  static Result neutralize(std::string_view text);
  // True when any rule fires; also true when the rules could not finish (fail closed).
  static bool isInjected(std::string_view text);
};

struct SuppressActionGate {
  // Each observation's title and text neutralised; a title or text that cannot be
  // cleaned is dropped. Same length and order; other fields unchanged.
  static std::vector<Observation> safeForExtraction(const std::vector<Observation>& observations);
};

}  // namespace lumo
