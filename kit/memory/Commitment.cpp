/*
 * Maps commitments to and from JSON, strictly on reading because the input is written by a model.
 * Reading checks the fields into local values first and assigns them at the end, so input that is
 * refused leaves the target unchanged.
 */
#include "kit/memory/Commitment.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"

namespace lumo {

std::string toString(CommitmentDirection direction) {
  return direction == CommitmentDirection::iOwe ? "i_owe" : "they_owe";
}

std::optional<CommitmentDirection> parseCommitmentDirection(std::string_view text) {
  if (text == "i_owe") return CommitmentDirection::iOwe;
  if (text == "they_owe") return CommitmentDirection::theyOwe;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Commitment& c) {
  j = nlohmann::json::object();
  j["description"] = c.description;
  j["direction"] = toString(c.direction);
  putOptional(j, "due_date", c.dueDate);
  j["confidence"] = c.confidence;
}

void from_json(const nlohmann::json& j, Commitment& c) {
  if (!j.is_object()) throw Error("commitment: not an object");
  auto description = j.find("description");
  if (description == j.end() || !description->is_string()) {
    throw Error("commitment: description missing or not text");
  }
  auto direction = j.find("direction");
  // Stays empty when the key is missing, is not text or holds an unknown word, so one check below
  // covers the three cases.
  std::optional<CommitmentDirection> parsed;
  if (direction != j.end() && direction->is_string()) {
    parsed = parseCommitmentDirection(direction->get_ref<const std::string&>());
  }
  if (!parsed) throw Error("commitment: direction missing or not \"i_owe\"/\"they_owe\"");
  std::optional<std::string> due;
  // Null counts as absent; any other value that is not text is an error.
  if (auto it = j.find("due_date"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) throw Error("commitment: due_date not text");
    due = it->get<std::string>();
  }
  auto confidence = j.find("confidence");
  // Integers pass too, so 1 is read as 1.0. The range is not checked.
  if (confidence == j.end() || !confidence->is_number()) {
    throw Error("commitment: confidence missing or not a number");
  }
  c.description = description->get<std::string>();
  c.direction = *parsed;
  c.dueDate = std::move(due);
  c.confidence = confidence->get<double>();
}

}  // namespace lumo
