/*
 * Sends the descriptions to the model as a numbered list, turns the reply into groups of
 * positions, and keeps one item from each group. `dedupe` runs the whole path: `group` makes the
 * request, decodes the reply and passes it through `sanitize`, then `collapse` picks the
 * survivors. Positions in the list sent are the link between the steps, so the order of the items
 * must not change on the way. A failure inside `group` becomes nullopt, which `dedupe` answers
 * with the items as they came.
 */
#include "kit/extraction/SemanticDedup.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/model/GenRequest.hpp"
#include "kit/model/SpikeError.hpp"
#include "kit/model/StructuredDecoder.hpp"

namespace lumo {

namespace {

// Tries again only when a signal interrupted the write; on another error the line is lost
// silently, so logging cannot fail the caller.
void writeErrorLine(const std::string& line) {
  while (::write(STDERR_FILENO, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

// Strictly better as a survivor than `best`.
bool beats(const StoredCommitment& candidate, const StoredCommitment& best) {
  // Decides alone when just one of the two has a date: a dated item with confidence 0.1 beats an
  // undated one with 0.9.
  if (candidate.dueDate.has_value() != best.dueDate.has_value())
    return candidate.dueDate.has_value();
  // A missing confidence equals an explicit 0, so such a pair goes on to the length test.
  const double a = candidate.confidence.value_or(0), b = best.confidence.value_or(0);
  if (a != b) return a > b;
  // Equal lengths give false, which lets `collapse` keep the earlier member on a full tie.
  return text::characterCount(candidate.description) < text::characterCount(best.description);
}

}  // namespace

const std::string& SemanticDedup::prompt() {
  // The pieces join without line breaks, so the space that ends a piece separates its last word
  // from the next. The "groups" key asked for here is the one `from_json` reads.
  static const std::string text =
      R"(You are given a numbered list of one person's open obligations for ONE company. )"
      R"(Some entries describe the SAME underlying task in different words (e.g. 'send the )"
      R"(punch-list' vs 'share 3 homepage fixes or do a 15-min demo'). Group entries that are )"
      R"(the same real task. Return JSON {"groups": [[indices]]}: each inner array lists the )"
      R"(0-based indices of entries that are the same task; every index appears in exactly )"
      R"(ONE group; a distinct task is its own singleton. Do NOT merge genuinely different )"
      R"(tasks (different action, or different object/person).)";
  return text;
}

const std::string& SemanticDedup::schemaHint() {
  static const std::string text =
      R"({"groups": [[<0-based indices of entries that are the SAME task>]]})";
  return text;
}

void from_json(const Json& j, SemanticDedup::Groups& g) {
  // `at` throws when the key is absent, which `group` treats like any other failed reply.
  const Json& groups = j.at("groups");
  if (!groups.is_array()) throw Error("groups is not a list");
  g.groups.clear();
  for (const auto& group : groups) {
    if (!group.is_array()) throw Error("a group is not a list");
    std::vector<long long> positions;
    for (const auto& p : group) {
      // Without this check 0.5 would be converted to 0 and could merge the wrong item. Negative
      // integers pass here, hence the signed type, and are dropped by `sanitize`.
      if (!p.is_number_integer()) throw Error("a position is not an integer");
      positions.push_back(p.get<long long>());
    }
    g.groups.push_back(std::move(positions));
  }
}

std::optional<SemanticDedup::Partition> SemanticDedup::group(
    const std::vector<std::string>& descriptions) const {
  if (descriptions.empty()) return Partition{};
  if (descriptions.size() == 1) return Partition{{0}};
  std::vector<std::string> lines;
  // Numbering from 0 lets the positions in the reply index the items directly.
  for (std::size_t i = 0; i < descriptions.size(); ++i)
    lines.push_back(std::to_string(i) + ": " + descriptions[i]);
  const GenRequest request(prompt(), text::join(lines, "\n"), schemaHint(), 700, std::nullopt,
                           CloudPolicy::redacted);
  try {
    // Thrown inside the try, so a missing provider ends like a failed call: one logged line and
    // nullopt.
    if (!provider_) throw SpikeError::providerUnavailable("no provider");
    const auto reply = provider_->complete(request);
    const auto decoded = StructuredDecoder::decode<Groups>(reply.rawText);
    return sanitize(decoded.groups, static_cast<long long>(descriptions.size()));
  } catch (const std::exception& e) {
    writeErrorLine("  semantic-dedup failed: " + SpikeError::forLog(e) + "\n");
    return std::nullopt;
  }
}

std::vector<StoredCommitment> SemanticDedup::dedupe(
    const std::vector<StoredCommitment>& items) const {
  if (items.size() < 2) return items;
  std::vector<std::string> descriptions;
  for (const auto& item : items) descriptions.push_back(item.description);
  const auto groups = group(descriptions);
  if (!groups) return items;
  return collapse(items, *groups);
}

// The first group to claim a position keeps it: with a count of 3, {{0, 2}, {2, 1}} becomes {{0,
// 2}, {1}}.
SemanticDedup::Partition SemanticDedup::sanitize(const std::vector<std::vector<long long>>& groups,
                                                 long long count) {
  // Must come before the cast below, which would turn −1 into a huge size.
  if (count < 0) throw Error("semantic dedup: negative count");
  std::vector<bool> placed(static_cast<std::size_t>(count), false);
  Partition partition;
  for (const auto& group : groups) {
    std::vector<std::size_t> kept;
    for (const long long p : group) {
      // The range tests come first because they guard the index into `placed`.
      if (p < 0 || p >= count || placed[static_cast<std::size_t>(p)]) continue;
      placed[static_cast<std::size_t>(p)] = true;
      kept.push_back(static_cast<std::size_t>(p));
    }
    if (!kept.empty()) partition.push_back(std::move(kept));
  }
  // `collapse` returns only items that are in some group, so a position the model left out would
  // otherwise vanish from the list.
  for (std::size_t p = 0; p < placed.size(); ++p) {
    if (!placed[p]) partition.push_back({p});
  }
  return partition;
}

std::vector<StoredCommitment> SemanticDedup::collapse(const std::vector<StoredCommitment>& items,
                                                      const Partition& groups) {
  std::vector<std::pair<std::size_t, std::size_t>> survivors;  // (sort key, survivor)
  for (const auto& group : groups) {
    // `front` and `min_element` below need at least one member.
    if (group.empty()) continue;
    // Checks the whole group before `beats` reads an item through these positions.
    for (const auto p : group) {
      if (p >= items.size()) throw Error("semantic dedup: a group names a missing item");
    }
    std::size_t best = group.front();
    for (const auto p : group) {
      if (beats(items[p], items[best])) best = p;
    }
    // The key is the group's smallest position, not the survivor's: if item 2 survives {0, 2}, it
    // still comes before item 1.
    survivors.emplace_back(*std::min_element(group.begin(), group.end()), best);
  }
  std::stable_sort(survivors.begin(), survivors.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<StoredCommitment> out;
  // The survivor is copied as it stands; nothing from the other members is merged into it.
  for (const auto& [key, index] : survivors) out.push_back(items[index]);
  return out;
}

}  // namespace lumo
