#include "kit/memory/RetentionSettings.hpp"

#include <limits>
#include <optional>

#include "kit/base/Json.hpp"
#include "kit/base/StrictJson.hpp"
#include "kit/memory/SettingsFile.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

fs::path fileOf(const Workspace& workspace) { return workspace.agentDir() / "retention.json"; }

std::optional<RetentionConfig> decode(const Json& j) {
  auto raw = strict::wholeNumberField(j, "rawJournalDays");
  auto trace = strict::wholeNumberField(j, "traceDays");
  auto ledger = strict::wholeNumberField(j, "ledgerMetadataDays");
  auto pending = strict::wholeNumberField(j, "pendingStaleDays");
  auto sight = strict::wholeNumberField(j, "sightLogMaxBytes");
  auto insert = strict::wholeNumberField(j, "insertLogMaxBytes");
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
