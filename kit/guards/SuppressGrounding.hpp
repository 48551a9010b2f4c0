#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The grounding check of a drafted reply: every specific (link, address, amount, name,
// document reference, instruction-like phrase) that the grounding texts do not contain.
// Deterministic and local: fixed patterns over the draft and a substring test against
// the lower-cased sources.
struct SuppressGrounding {
  enum class Kind { url, email, amount, entity, instructionArtifact, structuralRef };

  struct Flag {
    Kind kind;
    // The span as matched in the draft; for an instruction artifact, the id of the rule
    // that fired.
    std::string text;
    // "[<kind>] <text>"
    std::string description() const;
    bool operator==(const Flag&) const = default;
  };

  // The text of a flag raised when a pattern ran out of time on the draft: the specifics
  // of that kind could not be checked, so the draft goes to review.
  static constexpr std::string_view kUncheckedText = "(not checked: the scan ran out of time)";

  // Flags ordered by step (links, bare domains, addresses, amounts, names, document
  // references, instruction artifacts); empty when everything is grounded.
  static std::vector<Flag> flags(std::string_view draft, const std::vector<std::string>& sources);
};

std::string toString(SuppressGrounding::Kind kind);
std::optional<SuppressGrounding::Kind> groundingKindFromRawValue(std::string_view raw);

// The verdict on a draft's flags and the texts the review card shows.
struct GroundingGate {
  enum class Decision { direct, review };

  static Decision decide(const std::vector<SuppressGrounding::Flag>& flags);
  // "couldn't confirm: <text>", except that an instruction artifact is never echoed.
  static std::string couldNotConfirm(const SuppressGrounding::Flag& flag);
  // Shown when the check was not run, so an unverified draft never passes in silence.
  static constexpr std::string_view disabledNote =
      "grounding check off — Lumo didn't verify the specifics";
};

}  // namespace lumo
