/*
 * Stores suppression rules in a JSON file and decides from them whether a description is unwanted.
 * Each change goes through LedgerFile::update, whose callback edits the decoded list and returns
 * whether to write it back. Queries read the file afresh through all(), rules() orders the result
 * by scope, and the static suppresses() does the word matching without touching the file. The
 * object holds only the path, so the methods that change the file can be const.
 */
#include "kit/memory/PolicyLedger.hpp"

#include <algorithm>

#include "kit/base/Error.hpp"
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/LedgerFile.hpp"

namespace lumo {

void to_json(Json& j, const PolicyRule& r) {
  j = Json::object();
  putOptional(j, "space", r.space);
  j["pattern"] = r.pattern;
  j["at"] = r.at;
}

void from_json(const Json& j, PolicyRule& r) {
  if (!j.is_object()) throw Error("a policy rule is not an object");
  r.space = optionalString(j, "space");
  r.pattern = requiredString(j, "pattern");
  r.at = requiredString(j, "at");
}

namespace {

// Exact scope match for undo: two absent spaces are equal, but an absent one never matches a named
// one. inForce differs, since there a global rule covers every space.
bool sameScope(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return LedgerText::same(*a, *b);
}

bool inForce(const PolicyRule& rule, const std::optional<std::string>& space) {
  return !rule.space || (space && LedgerText::same(*rule.space, *space));
}

}  // namespace

PolicyLedger::PolicyLedger(const Workspace& workspace)
    : url_(workspace.agentDir() / "policy-ledger.json") {}

void PolicyLedger::never(const std::optional<std::string>& space, const std::string& pattern,
                         const std::string& at) const {
  PolicyRule rule{space, pattern, at};
  LedgerFile::update<PolicyRule>(url_, [&](std::vector<PolicyRule>& records) {
    records.push_back(rule);
    return true;
  });
}

void PolicyLedger::undo(const std::optional<std::string>& space, const std::string& pattern) const {
  LedgerFile::update<PolicyRule>(url_, [&](std::vector<PolicyRule>& records) {
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (sameScope(it->space, space) && LedgerText::same(it->pattern, pattern)) {
        // A reverse iterator's base() points one element past the one it refers to, so stepping on
        // once first yields the forward iterator of the match itself. The erase invalidates the
        // iterators, hence the immediate break.
        records.erase(std::next(it).base());
        break;
      }
    }
    return true;
  });
}

int PolicyLedger::remove(const std::string& space) const {
  int removed = 0;
  LedgerFile::update<PolicyRule>(url_, [&](std::vector<PolicyRule>& records) {
    removed = static_cast<int>(std::erase_if(records, [&](const PolicyRule& r) {
      return r.space && LedgerText::same(*r.space, space);
    }));
    return removed > 0;
  });
  return removed;
}

std::vector<PolicyRule> PolicyLedger::all() const { return LedgerFile::read<PolicyRule>(url_); }

std::vector<PolicyRule> PolicyLedger::rules(const std::optional<std::string>& space) const {
  const auto list = all();
  std::vector<PolicyRule> inScope;
  for (const auto& r : list) {
    if (!r.space) inScope.push_back(r);
  }
  if (space) {
    for (const auto& r : list) {
      if (r.space && LedgerText::same(*r.space, *space)) inScope.push_back(r);
    }
  }
  return inScope;
}

bool PolicyLedger::suppresses(const std::string& description,
                              const std::optional<std::string>& space) const {
  return suppresses(description, space, rules(space));
}

bool PolicyLedger::suppresses(const std::string& description,
                              const std::optional<std::string>& space,
                              const std::vector<PolicyRule>& rules) {
  const auto words = CommitmentDedup::normalize(description);
  if (words.empty()) return false;
  for (const auto& rule : rules) {
    // The caller may pass an unfiltered list, so scope is checked again here even though rules()
    // has already filtered its own.
    if (!inForce(rule, space)) continue;
    const auto patternWords = CommitmentDedup::normalize(rule.pattern);
    // An empty set is included in every set, so without this check a pattern lacking significant
    // words would suppress everything.
    if (patternWords.empty()) continue;
    // std::includes needs both ranges sorted in the same order, so this relies on normalize
    // returning its words ordered.
    if (std::includes(words.begin(), words.end(), patternWords.begin(), patternWords.end())) {
      return true;
    }
  }
  return false;
}

}  // namespace lumo
