/*
 * Builds extraction replies as JSON text by joining strings, with commitmentJson making objects
 * for the array in extractionReply.
 */
#pragma once
#include <string>

namespace lumo::test {

// A reply holding one client company and the given commitments (JSON objects).
inline std::string extractionReply(const std::string& company, const std::string& commitments,
                                   const std::string& role = "client") {
  // Arguments go in unescaped; empty commitments give [], and several need commas between them.
  return R"({"entities": [{"name": ")" + company + R"(", "kind": "company", "role": ")" + role +
         R"("}], "summary": "A meeting.", "topic": "Kickoff", "decisions": [], "key_numbers": [], "commitments": [)" +
         commitments + "]}";
}

inline std::string commitmentJson(const std::string& description, double confidence = 0.9,
                                  const std::string& direction = "i_owe",
                                  const std::string& due = "null") {
  // The due date is inserted without quotes, so null stays a JSON null and a date must bring its
  // own.
  return R"({"description": ")" + description + R"(", "direction": ")" + direction +
         R"(", "due_date": )" + due + R"(, "confidence": )" + std::to_string(confidence) + "}";
}

}  // namespace lumo::test
