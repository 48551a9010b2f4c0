#pragma once
#include <string>
#include <vector>

#include "kit/memory/StoredCommitment.hpp"

// Small text pieces every drafting prompt and local text shares.
namespace lumo::drafting {

// Each memory line as "- " + the line without its first two characters (its own "- "),
// joined by line feeds, none after the last.
inline std::string memoryLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\n";
    out += "- ";
    out += lines[i].size() >= 2 ? lines[i].substr(2) : std::string();
  }
  return out;
}

// " (was due D — overdue)", " (due D)" or nothing.
inline std::string dueSuffix(const StoredCommitment& c, bool isOverdue) {
  if (!c.dueDate) return "";
  if (isOverdue) return " (was due " + *c.dueDate + " \u2014 overdue)";
  return " (due " + *c.dueDate + ")";
}

inline constexpr const char* kMessageSchemaHint = "(message body, not JSON)";
inline constexpr int kMaxTokens = 2048;

}  // namespace lumo::drafting
