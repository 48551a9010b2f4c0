#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Json.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// A never-this-kind rule: descriptions holding all of the pattern's significant words
// are not wanted, in one space or (without a space) everywhere.
struct PolicyRule {
  std::optional<std::string> space;  // absent: global
  std::string pattern;               // stored verbatim; normalised only when applied
  std::string at;                    // when the rule was made, as the caller supplied it

  bool operator==(const PolicyRule&) const = default;
};

void to_json(Json& j, const PolicyRule& r);
// Strict: throws when pattern or at is missing or not text, or space is not text.
void from_json(const Json& j, PolicyRule& r);

// agent/policy-ledger.json: the operator's never-this-kind rules in the order they were
// made. Significant words are those CommitmentDedup::normalize keeps. Nothing throws.
class PolicyLedger {
 public:
  explicit PolicyLedger(const Workspace& workspace);

  const std::filesystem::path& url() const { return url_; }

  void never(const std::optional<std::string>& space, const std::string& pattern,
             const std::string& at) const;
  // Removes the latest rule with exactly this space (or none) and pattern. Always
  // rewrites the file (creating "[]" when it was missing).
  void undo(const std::optional<std::string>& space, const std::string& pattern) const;
  // Removes the rules scoped to the space (never global ones); returns how many, and
  // writes only when that is not zero.
  int remove(const std::string& space) const;
  std::vector<PolicyRule> all() const;
  // The rules in force: every global rule, then (with a space) that space's rules.
  std::vector<PolicyRule> rules(const std::optional<std::string>& space) const;

  bool suppresses(const std::string& description, const std::optional<std::string>& space) const;
  // True when a global rule, or one of `space`, has significant words that are all
  // among the description's. A pattern or description without significant words never
  // matches. Rules of other spaces in `rules` are ignored.
  static bool suppresses(const std::string& description, const std::optional<std::string>& space,
                         const std::vector<PolicyRule>& rules);

 private:
  std::filesystem::path url_;
};

}  // namespace lumo
