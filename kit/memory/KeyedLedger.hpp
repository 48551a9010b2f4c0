#pragma once
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {

// What the ledgers keyed by the commitment key (resolutions, rejections, snooze marks)
// share, for a record type with a `key` member. Each change is one read-modify-write
// under the ledger file's lock. The counting operations return how many records they
// changed and write only when that is not zero. `finish` adjusts a changed list just
// before it is written (the resolution ledger bounds its size there, the snooze ledger
// drops marks that became duplicates).
template <class Record>
struct KeyedLedger {
  using Finish = std::function<void(std::vector<Record>&)>;

  // Removes every record of the space: keys that begin with its id and "|".
  static int removeSpace(const std::filesystem::path& url, std::string_view space,
                         const Finish& finish = {}) {
    int removed = 0;
    LedgerFile::update<Record>(url, [&](std::vector<Record>& records) {
      removed = static_cast<int>(std::erase_if(records, [&](const Record& r) {
        return LedgerText::descriptionIn(r.key, space).has_value();
      }));
      return finishChange(removed, records, finish);
    });
    return removed;
  }

  // Moves every record of `fromSpace` to `toSpace`, keeping its description part (even
  // one holding "|"), its other fields and its place in the list.
  static int rekeySpace(const std::filesystem::path& url, std::string_view fromSpace,
                        std::string_view toSpace, const Finish& finish = {}) {
    int changed = 0;
    LedgerFile::update<Record>(url, [&](std::vector<Record>& records) {
      for (auto& r : records) {
        if (auto description = LedgerText::descriptionIn(r.key, fromSpace)) {
          r.key = Resolutions::key(toSpace, *description);
          ++changed;
        }
      }
      return finishChange(changed, records, finish);
    });
    return changed;
  }

  // Gives every record of `oldKey` the key `newKey`.
  static int rekey(const std::filesystem::path& url, std::string_view oldKey,
                   std::string_view newKey, const Finish& finish = {}) {
    int changed = 0;
    LedgerFile::update<Record>(url, [&](std::vector<Record>& records) {
      for (auto& r : records) {
        if (LedgerText::same(r.key, oldKey)) {
          r.key = std::string(newKey);
          ++changed;
        }
      }
      return finishChange(changed, records, finish);
    });
    return changed;
  }

  // Removes the latest record of `key`, so an earlier one decides again. The list is
  // written even when nothing matched (a missing file becomes "[]").
  static void removeLatest(const std::filesystem::path& url, std::string_view key,
                           const Finish& finish = {}) {
    LedgerFile::update<Record>(url, [&](std::vector<Record>& records) {
      auto latest = std::find_if(records.rbegin(), records.rend(),
                                 [&](const Record& r) { return LedgerText::same(r.key, key); });
      if (latest != records.rend()) records.erase(std::next(latest).base());
      if (finish) finish(records);
      return true;
    });
  }

 private:
  static bool finishChange(int changed, std::vector<Record>& records, const Finish& finish) {
    if (changed == 0) return false;
    if (finish) finish(records);
    return true;
  }
};

}  // namespace lumo
