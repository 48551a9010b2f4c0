#include "kit/memory/ResolutionLedger.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "kit/base/DecodedList.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/FlatJsonRecords.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/KeyedLedger.hpp"
#include "kit/memory/LedgerFile.hpp"

namespace lumo {

std::string toString(CommitmentResolution::Status status) {
  switch (status) {
    case CommitmentResolution::Status::done:
      return "done";
    case CommitmentResolution::Status::dismissed:
      return "dismissed";
    case CommitmentResolution::Status::snoozed:
      return "snoozed";
  }
  return "done";
}

std::optional<CommitmentResolution::Status> parseResolutionStatus(std::string_view text) {
  if (text == "done") return CommitmentResolution::Status::done;
  if (text == "dismissed") return CommitmentResolution::Status::dismissed;
  if (text == "snoozed") return CommitmentResolution::Status::snoozed;
  return std::nullopt;
}

void to_json(Json& j, const CommitmentResolution& r) {
  j = Json::object();
  j["key"] = r.key;
  j["status"] = toString(r.status);
  putOptional(j, "until", r.until);
  j["at"] = r.at;
}

void from_json(const Json& j, CommitmentResolution& r) {
  if (!j.is_object()) throw Error("a resolution is not an object");
  r.key = requiredString(j, "key");
  auto status = parseResolutionStatus(requiredString(j, "status"));
  if (!status) throw Error("unknown resolution status");
  r.status = *status;
  r.until = optionalString(j, "until");
  r.at = requiredString(j, "at");
}

std::optional<std::vector<CommitmentResolution>> decodeResolutionList(std::string_view bytes) {
  static constexpr std::string_view names[] = {"key", "status", "until", "at"};
  using Kind = FlatJsonField::Kind;
  if (isBlankJson(bytes)) return std::nullopt;  // a ledger is written as "[]" at least
  const auto build = [](std::span<FlatJsonField> f, std::vector<CommitmentResolution>& list) {
    auto& key = f[0];
    auto& status = f[1];
    auto& until = f[2];
    auto& at = f[3];
    if (key.kind != Kind::text || status.kind != Kind::text || at.kind != Kind::text) return false;
    if (until.kind == Kind::other) return false;
    const auto parsed = parseResolutionStatus(status.text);
    if (!parsed) return false;
    auto& r = list.emplace_back();
    r.key = std::move(key.text);
    r.status = *parsed;
    if (until.kind == Kind::text) r.until = std::move(until.text);
    r.at = std::move(at.text);
    return true;
  };
  // A pretty-printed record takes some 110 to 150 bytes.
  auto list = decodeFlatJsonList<CommitmentResolution>(bytes, names, build, 128);
  if (!list || list->setAside > 0) return std::nullopt;
  return std::move(list->records);
}

std::string Resolutions::key(std::string_view space, std::string_view description) {
  std::string key;
  key.reserve(space.size() + 1 + description.size());
  key.append(space).append("|").append(description);
  return key;
}

std::vector<CommitmentResolution> Resolutions::compact(std::vector<CommitmentResolution> list) {
  // Position of each key's latest record (equivalent spellings are one key); the result
  // follows those positions in order. The table holds views: of the key itself when it is
  // ASCII (its own canonical form), else of its canonical form, made once and kept put
  // since that vector never grows past its reserve.
  std::vector<std::string> canonical;
  std::vector<std::string_view> spelling;
  spelling.reserve(list.size());
  std::unordered_map<std::string_view, std::size_t> latest;
  latest.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& key = list[i].key;
    if (text::isAscii(key)) {
      spelling.emplace_back(key);
    } else {
      if (canonical.empty()) canonical.reserve(list.size());
      spelling.emplace_back(canonical.emplace_back(LedgerText::canonical(key)));
    }
    latest[spelling.back()] = i;
  }
  // Decided before anything moves: the table's views may point into the records.
  std::vector<bool> keep(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) keep[i] = latest.at(spelling[i]) == i;
  std::vector<CommitmentResolution> out;
  out.reserve(latest.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (keep[i]) out.push_back(std::move(list[i]));
  }
  return out;
}

namespace {

// Whether a key's latest verdict hides it on `today`.
bool hides(const CommitmentResolution& latest, std::string_view today) {
  switch (latest.status) {
    case CommitmentResolution::Status::done:
    case CommitmentResolution::Status::dismissed:
      return true;
    case CommitmentResolution::Status::snoozed:
      return latest.until && today < *latest.until;
  }
  return false;
}

}  // namespace

bool Resolutions::isHidden(const std::vector<CommitmentResolution>& list, std::string_view key,
                           std::string_view today) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (LedgerText::same(it->key, key)) return hides(*it, today);
  }
  return false;
}

ResolutionIndex::ResolutionIndex(const std::vector<CommitmentResolution>& list) {
  std::size_t size = 16;
  while (size < 2 * list.size()) size *= 2;
  slots_.resize(size);
  entries_.reserve(list.size());
  for (const auto& record : list) {
    std::string_view spelling = record.key;
    if (!text::isAscii(spelling)) {
      if (canonical_.empty()) canonical_.reserve(list.size());
      spelling = canonical_.emplace_back(LedgerText::canonical(spelling));
    }
    const auto hash = std::hash<std::string_view>{}(spelling);
    Slot& slot = slots_[slotOf(spelling, hash)];
    if (slot.entry == kNoEntry) {
      slot = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(entries_.size())};
      entries_.emplace_back(spelling, &record);
    } else {
      entries_[slot.entry].second = &record;  // a later verdict of the key
    }
  }
}

std::size_t ResolutionIndex::slotOf(std::string_view spelling, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == kNoEntry) return i;
    if (slot.hash == static_cast<std::uint32_t>(hash) && entries_[slot.entry].first == spelling)
      return i;
  }
}

const CommitmentResolution* ResolutionIndex::latest(std::string_view key) const {
  std::string canonical;
  if (!text::isAscii(key)) key = canonical = LedgerText::canonical(key);
  const Slot& slot = slots_[slotOf(key, std::hash<std::string_view>{}(key))];
  return slot.entry == kNoEntry ? nullptr : entries_[slot.entry].second;
}

bool ResolutionIndex::isHidden(std::string_view key, std::string_view today) const {
  const auto* record = latest(key);
  return record != nullptr && hides(*record, today);
}

ResolutionLedger::ResolutionLedger(const Workspace& workspace)
    : url_(workspace.agentDir() / "commitment-resolutions.json") {}

namespace {

using Keyed = KeyedLedger<CommitmentResolution>;

// Every write keeps the file bounded: past the threshold it holds one record per key.
void bound(std::vector<CommitmentResolution>& records) {
  if (records.size() > static_cast<std::size_t>(ResolutionLedger::compactionThreshold)) {
    records = Resolutions::compact(std::move(records));
  }
}

}  // namespace

void ResolutionLedger::resolve(const std::string& space, const std::string& description,
                               CommitmentResolution::Status status,
                               const std::optional<std::string>& until,
                               const std::string& at) const {
  if (!LedgerText::acceptsSpace(space, "resolve")) return;
  CommitmentResolution record{Resolutions::key(space, description), status, until, at};
  LedgerFile::update<CommitmentResolution>(url_, [&](std::vector<CommitmentResolution>& records) {
    records.push_back(record);
    bound(records);
    return true;
  });
}

std::vector<CommitmentResolution> ResolutionLedger::all() const {
  return LedgerFile::read<CommitmentResolution>(url_, decodeResolutionList);
}

bool ResolutionLedger::isHidden(const std::string& space, const std::string& description,
                                const std::string& today) const {
  return Resolutions::isHidden(all(), Resolutions::key(space, description), today);
}

void ResolutionLedger::undoLast(const std::string& key) const {
  Keyed::removeLatest(url_, key, bound);
}

int ResolutionLedger::remove(const std::string& space) const {
  return Keyed::removeSpace(url_, space, bound);
}

int ResolutionLedger::rekey(const std::string& fromSpace, const std::string& toSpace) const {
  if (!LedgerText::acceptsSpace(toSpace, "rekey")) return 0;
  return Keyed::rekeySpace(url_, fromSpace, toSpace, bound);
}

int ResolutionLedger::migrate(const std::string& description, const std::string& fromSpace,
                              const std::string& toSpace) const {
  if (!LedgerText::acceptsSpace(toSpace, "migrate")) return 0;
  return Keyed::rekey(url_, Resolutions::key(fromSpace, description),
                      Resolutions::key(toSpace, description), bound);
}

int ResolutionLedger::rekeyDescription(const std::string& space, const std::string& from,
                                       const std::string& to) const {
  if (!LedgerText::acceptsSpace(space, "rekeyDescription")) return 0;
  return Keyed::rekey(url_, Resolutions::key(space, from), Resolutions::key(space, to), bound);
}

}  // namespace lumo
