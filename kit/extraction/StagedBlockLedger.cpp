#include "kit/extraction/StagedBlockLedger.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/JsonList.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/StrictJson.hpp"
#include "kit/extraction/ContentDistiller.hpp"
#include "kit/perception/DayJournal.hpp"

namespace lumo {
namespace {

// A day file that is not a plain file (a FIFO would block the distillation for good, a
// device would be read forever) reads as undecodable.
JsonFileRead readDay(const std::filesystem::path& file) {
  std::error_code ec;
  const auto type = std::filesystem::status(file, ec).type();
  if (type == std::filesystem::file_type::not_found ||
      type == std::filesystem::file_type::regular || type == std::filesystem::file_type::none) {
    return readJsonFile(file);
  }
  JsonFileRead odd;
  odd.error = "not a file: " + file.string();
  return odd;
}

// The day file record by record: an entry that does not decode costs itself alone. `list`
// is nullopt when the file is there but its list does not decode (or is not a plain file).
struct DayEntries {
  std::optional<DecodedList<StagedBlockLedger::Entry>> list;
  bool missing = false;
};

DayEntries readEntries(const std::filesystem::path& file) {
  std::error_code ec;
  const auto type = std::filesystem::status(file, ec).type();
  if (type == std::filesystem::file_type::not_found)
    return {DecodedList<StagedBlockLedger::Entry>{}, true};
  if (type != std::filesystem::file_type::regular) return {};
  const auto bytes = readFile(file);
  if (!bytes) return {};
  DayEntries read{decodeListByRecord<StagedBlockLedger::Entry>(*bytes)};
  if (read.list && read.list->setAside > 0)
    reportSetAside("distill", file, bytes->size(), read.list->setAside);
  return read;
}

// Whether the day file still holds a block key in plain text.
bool holdsPlainKeys(const JsonFileRead& read) {
  if (!read.ok() || !read.value.is_array()) return false;
  for (const auto& item : read.value) {
    if (item.is_object() && item.contains("key")) return true;
  }
  return false;
}

}  // namespace

void to_json(Json& j, const StagedBlockLedger::Entry& e) {
  j = Json{{"keyHash", e.keyHash},
           {"commitmentCount", e.commitmentCount},
           {"extractedAt", e.extractedAt}};
  putOptional(j, "company", e.company);
  putOptional(j, "spaceID", e.spaceID);
}

void from_json(const Json& j, StagedBlockLedger::Entry& e) {
  if (!j.is_object()) throw Error("ledger entry: not an object");
  auto hash = j.find("keyHash");
  auto plainKey = j.find("key");
  auto count = j.find("commitmentCount");
  auto at = j.find("extractedAt");
  if (hash != j.end()) {
    if (!hash->is_string()) throw Error("ledger entry: keyHash");
    e.keyHash = hash->get<std::string>();
  } else if (plainKey != j.end() && plainKey->is_string()) {
    e.keyHash = DayJournal::sideFileName(plainKey->get<std::string>()).value_or("");
  } else {
    throw Error("ledger entry: keyHash");
  }
  if (count == j.end() || !count->is_number_integer()) throw Error("ledger entry: commitmentCount");
  if (at == j.end() || !at->is_string()) throw Error("ledger entry: extractedAt");
  e.commitmentCount = count->get<long long>();
  e.extractedAt = at->get<std::string>();
  e.company = strict::optionalString(j, "company");
  e.spaceID = strict::optionalString(j, "spaceID");
}

std::string StagedBlockLedger::key(std::string_view text) {
  return ContentDistiller::blockKey(text);
}

std::optional<std::string> StagedBlockLedger::keyHash(std::string_view text) {
  return DayJournal::sideFileName(key(text));
}

std::filesystem::path StagedBlockLedger::fileFor(const std::string& day) const {
  return workspace_.agentDir() / "distill" / (day + ".json");
}

std::vector<StagedBlockLedger::Entry> StagedBlockLedger::entries(const std::string& day) const {
  if (!isSafePathComponent(day)) return {};
  auto read = readEntries(fileFor(day));
  return read.list ? std::move(read.list->records) : std::vector<Entry>{};
}

bool StagedBlockLedger::alreadyProcessed(std::string_view text, const std::string& day) const {
  const auto hash = keyHash(text);
  if (!hash) return false;
  for (const auto& e : entries(day)) {
    if (e.keyHash == *hash) return true;
  }
  return false;
}

void StagedBlockLedger::record(std::string_view text, const std::string& day,
                               const std::optional<std::string>& company,
                               const std::optional<std::string>& spaceID, long long commitmentCount,
                               const std::string& at) const {
  if (!isSafePathComponent(day)) return;
  // Sealing is required and there is no key: a plain trace of the block may not rest.
  const auto hash = keyHash(text);
  if (!hash) return;
  const auto file = fileFor(day);
  try {
    FileLock::withLock(file, [&] {
      auto read = readEntries(file);
      // A file whose list, or one of whose entries, does not decode is kept aside before
      // the write; when it cannot be moved, nothing is written over it.
      if (!read.missing && (!read.list || read.list->setAside > 0) &&
          !setAsideCorrupt(file, "distill") && std::filesystem::exists(file))
        return;
      auto list = read.list ? std::move(read.list->records) : std::vector<Entry>{};
      list.push_back({*hash, company, spaceID, commitmentCount, at});
      // Temporaries of a killed record; none is live while the lock is held.
      removeLeftoverTemporaries(file);
      writeJsonFile(file, Json(list));
    });
  } catch (const std::exception&) {
    // An unrecorded block is only distilled again later that day.
  }
}

int StagedBlockLedger::hashLegacyKeys() const {
  int rewritten = 0;
  std::error_code ec;
  const auto folder = workspace_.agentDir() / "distill";
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const auto file = it->path();
    if (file.extension() != ".json") continue;
    try {
      FileLock::withLock(file, [&] {
        const auto read = readDay(file);
        if (!holdsPlainKeys(read)) return;
        const auto entries = readEntries(file);
        // Set aside by the next record, removed by a forget.
        if (!entries.list || entries.list->setAside > 0) return;
        writeJsonFile(file, Json(entries.list->records));
        ++rewritten;
      });
    } catch (const std::exception& e) {
      log("distill", std::string("a staged-block file keeps plain block keys: ") + e.what());
    }
  }
  return rewritten;
}

}  // namespace lumo
