#include "kit/memory/RetentionSettings.hpp"

#include <limits>
#include <optional>

#include "kit/base/Json.hpp"
#include "kit/memory/SettingsFile.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

fs::path fileOf(const Workspace& workspace) { return workspace.agentDir() / "retention.json"; }

std::optional<std::int64_t> integer(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

std::optional<RetentionConfig> decode(const Json& j) {
  auto raw = integer(j, "rawJournalDays");
  auto trace = integer(j, "traceDays");
  auto ledger = integer(j, "ledgerMetadataDays");
  auto pending = integer(j, "pendingStaleDays");
  auto sight = integer(j, "sightLogMaxBytes");
  auto insert = integer(j, "insertLogMaxBytes");
  if (!raw || !trace || !ledger || !pending || !sight || !insert) return std::nullopt;
  return RetentionConfig{*raw, *trace, *ledger, *pending, *sight, *insert};
}

}  // namespace

RetentionConfig RetentionConfig::load(const Workspace& workspace) {
  auto object = SettingsFile::readObject(fileOf(workspace));
  return (object ? decode(*object) : std::nullopt).value_or(RetentionConfig{});
}

void RetentionConfig::save(const RetentionConfig& config, const Workspace& workspace) {
  Json j = Json::object();
  j["rawJournalDays"] = config.rawJournalDays;
  j["traceDays"] = config.traceDays;
  j["ledgerMetadataDays"] = config.ledgerMetadataDays;
  j["pendingStaleDays"] = config.pendingStaleDays;
  j["sightLogMaxBytes"] = config.sightLogMaxBytes;
  j["insertLogMaxBytes"] = config.insertLogMaxBytes;
  SettingsFile::save(fileOf(workspace), j,
                     [](const Json& object) { return decode(object).has_value(); });
}

}  // namespace lumo
