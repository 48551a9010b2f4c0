#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace lumo {

// One note line of a call: the operator's own, or one the extraction supplied.
struct FusedLine {
  enum class Origin { human, ai };

  std::string text;
  Origin origin = Origin::human;
  std::optional<std::int64_t> sourceSegmentIndex = std::nullopt;  // the segment it came from

  bool operator==(const FusedLine&) const = default;
};

// Keys are the field names; "sourceSegmentIndex" is omitted when absent. Reading
// requires "text" and an "origin" of "human" or "ai"; throws nlohmann::json::exception.
void to_json(nlohmann::json& j, const FusedLine& line);
void from_json(const nlohmann::json& j, FusedLine& line);

}  // namespace lumo
