/*
 * Keeps rejected commitments as tombstones in a JSON file, each identified by a key joining space
 * and description. Adding one goes straight through LedgerFile::update, while undoing, removing
 * and renaming are left to KeyedLedger, which works on the keys. Every method that would store a
 * key under a given space first asks LedgerText::acceptsSpace and gives up before touching the
 * file if the name is refused.
 */
#include "kit/memory/RejectionLedger.hpp"

#include "kit/base/Error.hpp"
#include "kit/memory/KeyedLedger.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {

namespace {
using Keyed = KeyedLedger<RejectedCommitment>;
}  // namespace

void to_json(Json& j, const RejectedCommitment& r) {
  j = Json::object();
  j["key"] = r.key;
  j["at"] = r.at;
}

void from_json(const Json& j, RejectedCommitment& r) {
  if (!j.is_object()) throw Error("a rejection is not an object");
  r.key = requiredString(j, "key");
  r.at = requiredString(j, "at");
}

RejectionLedger::RejectionLedger(const Workspace& workspace)
    : url_(workspace.agentDir() / "commitment-rejections.json") {}

void RejectionLedger::reject(const std::string& space, const std::string& description,
                             const std::string& at) const {
  if (!LedgerText::acceptsSpace(space, "reject")) return;
  RejectedCommitment tombstone{Resolutions::key(space, description), at};
  LedgerFile::update<RejectedCommitment>(url_, [&](std::vector<RejectedCommitment>& records) {
    // No check for an existing tombstone: rejecting twice stores two records, and undoLast then
    // takes back only the later one.
    records.push_back(tombstone);
    return true;
  });
}

std::vector<RejectedCommitment> RejectionLedger::all() const {
  return LedgerFile::read<RejectedCommitment>(url_);
}

std::vector<std::string> RejectionLedger::rejectedDescriptions(const std::string& space) const {
  std::vector<std::string> descriptions;
  // The range-for keeps the temporary list alive until the loop ends, so r.key stays valid
  // throughout the body.
  for (const auto& r : all()) {
    if (auto description = LedgerText::descriptionIn(r.key, space)) {
      descriptions.emplace_back(*description);
    }
  }
  return descriptions;
}

void RejectionLedger::undoLast(const std::string& space, const std::string& description) const {
  Keyed::removeLatest(url_, Resolutions::key(space, description));
}

int RejectionLedger::remove(const std::string& space) const {
  return Keyed::removeSpace(url_, space);
}

int RejectionLedger::rekey(const std::string& fromSpace, const std::string& toSpace) const {
  // Only the target is checked, since that name ends up in stored keys; the source merely selects
  // records.
  if (!LedgerText::acceptsSpace(toSpace, "rekey")) return 0;
  return Keyed::rekeySpace(url_, fromSpace, toSpace);
}

int RejectionLedger::migrate(const std::string& description, const std::string& fromSpace,
                             const std::string& toSpace) const {
  if (!LedgerText::acceptsSpace(toSpace, "migrate")) return 0;
  // Moves a single description: from "new-co" to "third", the key "new-co|promo" becomes
  // "third|promo", and other tombstones of the old space stay put.
  return Keyed::rekey(url_, Resolutions::key(fromSpace, description),
                      Resolutions::key(toSpace, description));
}

int RejectionLedger::rekeyDescription(const std::string& space, const std::string& from,
                                      const std::string& to) const {
  if (!LedgerText::acceptsSpace(space, "rekeyDescription")) return 0;
  // Here the space half is fixed and the description changes, as from "third|promo" to
  // "third|promotion".
  return Keyed::rekey(url_, Resolutions::key(space, from), Resolutions::key(space, to));
}

}  // namespace lumo
