#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Who owes a commitment: the operator (`iOwe`, "i_owe") or the other party
// (`theyOwe`, "they_owe").
enum class CommitmentDirection { iOwe, theyOwe };

std::string toString(CommitmentDirection direction);
// Exact JSON text only ("I_OWE" is not a direction); nullopt otherwise.
std::optional<CommitmentDirection> parseCommitmentDirection(std::string_view text);

// One commitment as the model states it in an extraction.
struct Commitment {
  std::string description;
  CommitmentDirection direction = CommitmentDirection::iOwe;
  std::optional<std::string> dueDate;  // as the model wrote it, never checked here
  double confidence = 0;

  bool operator==(const Commitment&) const = default;
};

// Keys "description", "direction", "due_date" (omitted when absent), "confidence".
void to_json(nlohmann::json& j, const Commitment& c);
// Strict: throws lumo::Error when the value is not an object, the description or the
// direction is missing or not exact, "due_date" is neither absent, null nor text, or
// "confidence" is not a JSON number.
void from_json(const nlohmann::json& j, Commitment& c);

}  // namespace lumo
