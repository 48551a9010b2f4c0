/*
 * Stores the marks that hide a commitment for one day. The Snoozes functions work on plain lists
 * and touch no file; the ledger methods run them on what LedgerFile or KeyedLedger reads from
 * snoozed.json. The object holds no state but the path. Today's date comes in from the caller, so
 * nothing here reads a clock.
 */
#include "kit/memory/SnoozeLedger.hpp"

#include <span>

#include "kit/base/DecodedList.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/FlatJsonRecords.hpp"
#include "kit/memory/KeyedLedger.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {

void to_json(Json& j, const SnoozeEntry& e) {
  j = Json::object();
  j["key"] = e.key;
  j["day"] = e.day;
}

void from_json(const Json& j, SnoozeEntry& e) {
  if (!j.is_object()) throw Error("a snooze mark is not an object");
  e.key = requiredString(j, "key");
  e.day = requiredString(j, "day");
}

std::optional<std::vector<SnoozeEntry>> decodeSnoozeList(std::string_view bytes) {
  static constexpr std::string_view names[] = {"key", "day"};
  if (isBlankJson(bytes)) return std::nullopt;  // a ledger is written as "[]" at least
  const auto build = [](std::span<FlatJsonField> f, std::vector<SnoozeEntry>& list) {
    // The fields arrive in the order of names, not of the object: f[0] is the key even when the
    // file writes the day first. A number or null in either place refuses the mark.
    if (f[0].kind != FlatJsonField::Kind::text || f[1].kind != FlatJsonField::Kind::text)
      return false;
    list.push_back({std::move(f[0].text), std::move(f[1].text)});
    return true;
  };
  auto list = decodeFlatJsonList<SnoozeEntry>(bytes, names, build, 64);
  // One refused mark gives up the whole list, so a shortened list is never returned as if it were
  // the file's full content.
  if (!list || list->setAside > 0) return std::nullopt;
  return std::move(list->records);
}

std::set<std::string> Snoozes::snoozedToday(const std::vector<SnoozeEntry>& list,
                                            std::string_view today) {
  std::set<std::string> keys;
  for (const auto& e : list) {
    if (LedgerText::same(e.day, today)) keys.insert(e.key);
  }
  return keys;
}

bool Snoozes::isSnoozedToday(const std::vector<SnoozeEntry>& list, std::string_view key,
                             std::string_view today) {
  for (const auto& e : list) {
    if (LedgerText::same(e.key, key) && LedgerText::same(e.day, today)) return true;
  }
  return false;
}

std::vector<SnoozeEntry> Snoozes::prune(const std::vector<SnoozeEntry>& list,
                                        std::string_view today) {
  std::vector<SnoozeEntry> kept;
  for (const auto& e : list) {
    if (LedgerText::same(e.day, today)) kept.push_back(e);
  }
  return kept;
}

SnoozeLedger::SnoozeLedger(const Workspace& workspace)
    : url_(workspace.agentDir() / "snoozed.json") {}

void SnoozeLedger::snooze(const std::string& space, const std::string& description,
                          const std::string& today) const {
  // A refused space returns before the update, so the other days' marks are not pruned either.
  if (!LedgerText::acceptsSpace(space, "snooze")) return;
  const std::string key = Resolutions::key(space, description);
  LedgerFile::update<SnoozeEntry>(url_, [&](std::vector<SnoozeEntry>& records) {
    // Pruning first means a mark for 2026-07-01 is gone before one for 2026-07-05 is added. The
    // check after it keeps a second snooze on the same day from adding a twin.
    records = Snoozes::prune(records, today);
    if (!Snoozes::isSnoozedToday(records, key, today)) records.push_back({key, today});
    return true;
  });
}

void SnoozeLedger::unsnooze(const std::string& key, const std::string& today) const {
  LedgerFile::update<SnoozeEntry>(url_, [&](std::vector<SnoozeEntry>& records) {
    // Key and day must both match: the same key marked for another day stays.
    std::erase_if(records, [&](const SnoozeEntry& e) {
      return LedgerText::same(e.key, key) && LedgerText::same(e.day, today);
    });
    return true;
  });
}

std::set<std::string> SnoozeLedger::snoozedToday(const std::string& today) const {
  return Snoozes::snoozedToday(all(), today);
}

std::vector<SnoozeEntry> SnoozeLedger::all() const {
  return LedgerFile::read<SnoozeEntry>(url_, decodeSnoozeList);
}

namespace {

// A survivor may already hold the same commitment for the same day: keep one mark.
void dropDuplicateMarks(std::vector<SnoozeEntry>& records) {
  // Each mark is compared under its own day, so equal keys on different days both stay. The first
  // of two equal marks keeps its place in the order.
  std::vector<SnoozeEntry> unique;
  for (auto& e : records) {
    if (!Snoozes::isSnoozedToday(unique, e.key, e.day)) unique.push_back(std::move(e));
  }
  records = std::move(unique);
}

}  // namespace

int SnoozeLedger::remove(const std::string& space) const {
  return KeyedLedger<SnoozeEntry>::removeSpace(url_, space);
}

int SnoozeLedger::rekey(const std::string& fromSpace, const std::string& toSpace) const {
  if (!LedgerText::acceptsSpace(toSpace, "rekey")) return 0;
  // Renaming can make two keys equal: "old|x" becomes "new|x" where "new|x" is already marked for
  // that day. The callback then folds the pair into one.
  return KeyedLedger<SnoozeEntry>::rekeySpace(url_, fromSpace, toSpace, dropDuplicateMarks);
}

}  // namespace lumo
