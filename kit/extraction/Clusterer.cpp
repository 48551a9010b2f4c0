/*
 * Turns the entities named in each document into spaces and decides which document goes to which
 * space. A first pass folds each name into a tally under its normalized key, with role votes and
 * the documents naming it. The tallies are then judged: a name becomes a proposed space, is listed
 * as ambient or not proposed, or is left out. A second pass assigns each document by the confirmed
 * spaces it mentions, so it can run only once the spaces are final.
 */
#include "kit/extraction/Clusterer.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include "kit/base/Text.hpp"
#include "kit/spaces/TextOrder.hpp"

namespace lumo {
namespace {

// Orders kinds by strength, so a name tagged differently across documents keeps the strongest tag:
// person in one and company in another gives company, in either order.
int rank(EntityKind kind) {
  switch (kind) {
    case EntityKind::company:
      return 3;
    case EntityKind::project:
      return 2;
    case EntityKind::person:
      return 1;
    case EntityKind::unknown:
      return 0;
  }
  return 0;
}

struct Tally {
  std::string display;
  EntityKind kind = EntityKind::unknown;
  std::array<int, 6> votes{};  // by EntityRole
  std::vector<int> documents;  // the numbers of the documents naming it

  // Changes documents in place: sorting brings repeats together so that unique can drop them.
  // Numbers 0, 1, 0, from an id that comes back later in the input, give 2.
  int distinctDocuments() {
    std::sort(documents.begin(), documents.end());
    documents.erase(std::unique(documents.begin(), documents.end()), documents.end());
    return static_cast<int>(documents.size());
  }

  int votesFor(EntityRole role) const { return votes[static_cast<std::size_t>(role)]; }
};

// Zero-width characters a copied name may carry at its ends without looking different.
bool isInvisible(std::string_view character) {
  static const char* const kInvisible[] = {"\u200B", "\u200C", "\u200D", "\u2060", "\uFEFF"};
  return std::any_of(std::begin(kInvisible), std::end(kInvisible),
                     [&](const char* z) { return character == z; });
}

// Works on whole characters because a zero-width one takes several bytes. Both sorts are stripped
// in one walk, so space, U+200B, space shrinks to an empty string.
std::string trimInvisible(const std::string& s) {
  if (text::isAscii(s)) return text::trimWhitespace(s);
  auto characters = text::characters(s);
  std::size_t first = 0, last = characters.size();
  const auto blank = [](const std::string& c) { return text::isWhitespace(c) || isInvisible(c); };
  while (first < last && blank(characters[first])) ++first;
  while (last > first && blank(characters[last - 1])) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) out += characters[i];
  return out;
}

}  // namespace

std::vector<std::string> ClusterResult::unsorted() const {
  std::vector<std::string> ids;
  for (const auto& a : assignments) {
    if (!a.spaceKey) ids.push_back(a.fileID);
  }
  return ids;
}

std::set<std::string> ClusterResult::confirmedKeys() const {
  std::set<std::string> keys;
  for (const auto& s : spaces) {
    if (s.confirmed) keys.insert(s.key);
  }
  return keys;
}

std::string Clusterer::normalize(std::string_view name) {
  return trimInvisible(text::toLower(name));
}

ClusterResult Clusterer::cluster(const std::vector<FileEntities>& files,
                                 const ClusterConfig& config) {
  std::unordered_map<std::string, Tally> tallies;
  // Document ids as numbers: two documents with one id count once.
  std::unordered_map<std::string_view, int> documentNumbers;
  // Each document's keys in mention order, kept for the assignment pass.
  std::vector<std::vector<const std::string*>> mentions(files.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    // The size is read before the insertion, so new ids are numbered 0, 1, 2 and a known id gets
    // its old number back.
    const int document =
        documentNumbers.try_emplace(files[f].id, static_cast<int>(documentNumbers.size()))
            .first->second;
    for (const auto& entity : files[f].entities) {
      std::string key = normalize(entity.name);
      if (key.empty()) continue;
      auto [it, fresh] = tallies.try_emplace(std::move(key));
      Tally& tally = it->second;
      if (fresh) {
        tally.display = entity.name;
        tally.kind = entity.kind;
      } else if (rank(entity.kind) > rank(tally.kind)) {
        tally.kind = entity.kind;
      }
      // Votes count each mention, documents do not: QUILLMAR and quillmar in one document give two
      // votes but one document.
      ++tally.votes[static_cast<std::size_t>(entity.role)];
      // Repeats within one document are dropped here, those of a repeated id when counting.
      if (tally.documents.empty() || tally.documents.back() != document)
        tally.documents.push_back(document);
      // An unordered_map keeps its elements in place when it rehashes, so these pointers stay
      // valid as long as no tally is erased.
      mentions[f].push_back(&it->first);
    }
  }

  ClusterResult result;
  std::unordered_map<std::string, const ProposedSpace*> confirmed;
  for (auto& [key, tally] : tallies) {
    const int include = tally.votesFor(EntityRole::client) + tally.votesFor(EntityRole::project);
    const int exclude = tally.votesFor(EntityRole::selfCompany) +
                        tally.votesFor(EntityRole::vendor) + tally.votesFor(EntityRole::person) +
                        tally.votesFor(EntityRole::other);
    const int fileCount = tally.distinctDocuments();
    const bool candidate = tally.kind == EntityKind::company || tally.kind == EntityKind::project;
    // A tie is refused: one client and one vendor vote give 1 < 1, which is false. The confirm
    // threshold is looked at only for names that pass here.
    if (candidate && exclude < include && fileCount >= config.proposeMinFiles) {
      const bool project = tally.votesFor(EntityRole::project) > tally.votesFor(EntityRole::client);
      result.spaces.push_back({key, tally.display,
                               project ? EntityRole::project : EntityRole::client, fileCount,
                               fileCount >= config.confirmMinFiles});
      continue;
    }
    const int self = tally.votesFor(EntityRole::selfCompany);
    const int vendor = tally.votesFor(EntityRole::vendor);
    // Equal votes favour ambient: one selfCompany and one vendor vote land here. A name with
    // neither kind of vote, such as a person seen only as client, ends in no list.
    if (self >= 1 && self >= vendor) {
      result.ambient.push_back(tally.display);
    } else if (vendor >= 1) {
      result.notProposed.push_back(tally.display);
    }
  }
  std::vector<std::pair<std::string, std::size_t>> order;
  for (std::size_t i = 0; i < result.spaces.size(); ++i) {
    order.emplace_back(text::nfc(result.spaces[i].key), i);
  }
  // The hash map yields tallies in no fixed order, so this sort gives the spaces theirs. It reads
  // result.spaces by index and must finish before the entries are moved out below.
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const int ca = result.spaces[a.second].fileCount, cb = result.spaces[b.second].fileCount;
    return ca != cb ? ca > cb : a.first < b.first;
  });
  std::vector<ProposedSpace> sorted;
  sorted.reserve(order.size());
  for (const auto& [_, i] : order) sorted.push_back(std::move(result.spaces[i]));
  result.spaces = std::move(sorted);
  sortInTextOrder(result.ambient);
  sortInTextOrder(result.notProposed);
  // Pointers into result.spaces are taken only now, after the sorted vector has replaced it; a
  // later change to that vector could leave them dangling.
  for (const auto& space : result.spaces) {
    if (space.confirmed) confirmed.emplace(space.key, &space);
  }

  result.assignments.reserve(files.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::vector<const ProposedSpace*> named;
    for (const auto* key : mentions[f]) {
      auto it = confirmed.find(*key);
      if (it != confirmed.end() && std::find(named.begin(), named.end(), it->second) == named.end())
        named.push_back(it->second);
    }
    Assignment assignment{files[f].id, std::nullopt, "no confirmed space"};
    if (named.size() == 1) {
      assignment.spaceKey = named.front()->key;
      assignment.reason = "assigned";
    } else if (named.size() > 1) {
      std::vector<std::string> displays;
      for (const auto* space : named) displays.push_back(space->display);
      assignment.reason = "ambiguous: " + text::join(displays, " / ");
    }
    result.assignments.push_back(std::move(assignment));
  }
  return result;
}

}  // namespace lumo
