#include "kit/extraction/StagedBlockLedger.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/StrictJson.hpp"
#include "kit/extraction/ContentDistiller.hpp"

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

std::optional<std::vector<StagedBlockLedger::Entry>> decode(const JsonFileRead& read) {
  if (!read.ok() || !read.value.is_array()) return std::nullopt;
  try {
    return read.value.get<std::vector<StagedBlockLedger::Entry>>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void to_json(Json& j, const StagedBlockLedger::Entry& e) {
  j = Json{{"key", e.key}, {"commitmentCount", e.commitmentCount}, {"extractedAt", e.extractedAt}};
  putOptional(j, "company", e.company);
  putOptional(j, "spaceID", e.spaceID);
}

void from_json(const Json& j, StagedBlockLedger::Entry& e) {
  if (!j.is_object()) throw Error("ledger entry: not an object");
  auto key = j.find("key");
  auto count = j.find("commitmentCount");
  auto at = j.find("extractedAt");
  if (key == j.end() || !key->is_string()) throw Error("ledger entry: key");
  if (count == j.end() || !count->is_number_integer()) throw Error("ledger entry: commitmentCount");
  if (at == j.end() || !at->is_string()) throw Error("ledger entry: extractedAt");
  e.key = key->get<std::string>();
  e.commitmentCount = count->get<long long>();
  e.extractedAt = at->get<std::string>();
  e.company = strict::optionalString(j, "company");
  e.spaceID = strict::optionalString(j, "spaceID");
}

std::string StagedBlockLedger::key(std::string_view text) {
  return ContentDistiller::blockKey(text);
}

std::filesystem::path StagedBlockLedger::fileFor(const std::string& day) const {
  return workspace_.agentDir() / "distill" / (day + ".json");
}

std::vector<StagedBlockLedger::Entry> StagedBlockLedger::entries(const std::string& day) const {
  if (!isSafePathComponent(day)) return {};
  return decode(readDay(fileFor(day))).value_or(std::vector<Entry>{});
}

bool StagedBlockLedger::alreadyProcessed(std::string_view text, const std::string& day) const {
  const std::string k = key(text);
  for (const auto& e : entries(day)) {
    if (e.key == k) return true;
  }
  return false;
}

void StagedBlockLedger::record(std::string_view text, const std::string& day,
                               const std::optional<std::string>& company,
                               const std::optional<std::string>& spaceID, long long commitmentCount,
                               const std::string& at) const {
  if (!isSafePathComponent(day)) return;
  const auto file = fileFor(day);
  try {
    FileLock::withLock(file, [&] {
      const auto read = readDay(file);
      auto list = decode(read);
      if (!list) {
        if (!read.missing) setAsideCorrupt(file, "distill");
        list.emplace();
      }
      list->push_back({key(text), company, spaceID, commitmentCount, at});
      // Temporaries of a killed record; none is live while the lock is held.
      removeLeftoverTemporaries(file);
      writeJsonFile(file, Json(*list));
    });
  } catch (const std::exception&) {
    // An unrecorded block is only distilled again later that day.
  }
}

}  // namespace lumo
