#pragma once
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/Workspace.hpp"

namespace lumo {

// Which blocks of captured text were already distilled on a day, so the same text seen
// again that day is not extracted twice. One file per day: agent/distill/<day>.json.
// An entry names its block only by a keyed hash (DayJournal::sideFileName of the block
// key): the file never holds what was seen.
class StagedBlockLedger {
 public:
  struct Entry {
    // The block key's keyed hash ("keyHash"). A file written before blocks were hashed
    // holds the key itself ("key"): it reads as its hash, or as "" when no hash can be
    // made now, and is never written back in plain text.
    std::string keyHash;
    std::optional<std::string> company;
    std::optional<std::string> spaceID;
    long long commitmentCount = 0;
    std::string extractedAt;  // ISO-8601 UTC
    bool operator==(const Entry&) const = default;
  };

  explicit StagedBlockLedger(Workspace workspace) : workspace_(std::move(workspace)) {}

  // Lower-cased, white space removed, first 120 characters.
  static std::string key(std::string_view text);
  // The keyed hash of the text's key; nullopt while sealing is required and the journal
  // has no key.
  static std::optional<std::string> keyHash(std::string_view text);

  // The day's entries in file order; none when the file is missing, is not a plain file,
  // or its list does not decode. An entry that does not decode costs itself alone. Never
  // fails.
  std::vector<Entry> entries(const std::string& day) const;
  // Whether some entry of the day has the text's key. Reads without the lock.
  bool alreadyProcessed(std::string_view text, const std::string& day) const;
  // Appends one entry under the day file's lock and rewrites the file atomically. A day
  // file that does not decode, or holds an entry that does not, is set aside first. Records nothing
  // when the key cannot be hashed (keyHash). Never fails: errors are swallowed.
  void record(std::string_view text, const std::string& day,
              const std::optional<std::string>& company, const std::optional<std::string>& spaceID,
              long long commitmentCount, const std::string& at) const;

  std::filesystem::path fileFor(const std::string& day) const;

  // Rewrites every day file that still holds a plain block key, its keys hashed (or
  // emptied when no hash can be made), under each file's lock. Returns the files
  // rewritten. Never fails: a file that cannot be rewritten is logged and left.
  int hashLegacyKeys() const;

 private:
  Workspace workspace_;
};

void to_json(nlohmann::json& j, const StagedBlockLedger::Entry& e);
// Throws when a required key is missing or any key has the wrong type.
void from_json(const nlohmann::json& j, StagedBlockLedger::Entry& e);

}  // namespace lumo
