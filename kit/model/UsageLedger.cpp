/*
 * Keeps a log of usage events as one JSON object per line and turns a recent stretch of it into a
 * text report. Recording builds an event, serialises it and appends it while holding a lock on the
 * ledger's path. Reading walks the file from its end, drops lines that do not decode and hands the
 * rest back in file order. The export filters that result by time stamp and writes a summary
 * followed by the same events as JSON.
 */
#include "kit/model/UsageLedger.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <system_error>

#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/PersonText.hpp"
#include "kit/base/StrictJson.hpp"
#include "kit/base/Text.hpp"
#include "kit/model/EditDistance.hpp"

namespace lumo {

namespace {

// Both conversions below read this one table, so a kind added to the enumeration needs a row here.
// Without it, toString falls through to "brief_open" and the reverse lookup does not find the
// name.
constexpr std::pair<UsageEventKind, const char*> kKinds[] = {
    {UsageEventKind::briefOpen, "brief_open"},     {UsageEventKind::cardAction, "card_action"},
    {UsageEventKind::resolve, "resolve"},          {UsageEventKind::heroMoment, "hero_moment"},
    {UsageEventKind::draftInsert, "draft_insert"},
};

// One compact line. Bytes that are not UTF-8 (a detail cut from captured text) are written
// as U+FFFD rather than losing the whole event to an encoding error.
std::string compact(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string toString(UsageEventKind kind) {
  for (const auto& [k, raw] : kKinds) {
    if (k == kind) return raw;
  }
  return "brief_open";
}

std::optional<UsageEventKind> usageEventKindFromRawValue(std::string_view raw) {
  for (const auto& [k, name] : kKinds) {
    if (raw == name) return k;
  }
  return std::nullopt;
}

nlohmann::ordered_json UsageEvent::toJson() const {
  nlohmann::ordered_json j;
  j["ts"] = ts;
  j["kind"] = kind;
  if (space) j["space"] = *space;
  j["detail"] = detail;
  if (evidenceAgeDays) j["evidenceAgeDays"] = *evidenceAgeDays;
  if (editDistance) j["editDistance"] = *editDistance;
  return j;
}

std::optional<UsageEvent> UsageEvent::fromJson(const Json& j) {
  // find() on a value that is not an object would not give a usable lookup, so arrays and bare
  // scalars are turned away first.
  if (!j.is_object()) return std::nullopt;
  auto ts = j.find("ts");
  auto kind = j.find("kind");
  auto detail = j.find("detail");
  if (ts == j.end() || !ts->is_string() || kind == j.end() || !kind->is_string() ||
      detail == j.end() || !detail->is_string()) {
    return std::nullopt;
  }
  UsageEvent event;
  event.ts = ts->get<std::string>();
  event.kind = kind->get<std::string>();
  event.detail = detail->get<std::string>();
  // Null counts as absent, but a space of any other type rejects the whole event rather than being
  // dropped from it.
  if (auto space = j.find("space"); space != j.end() && !space->is_null()) {
    if (!space->is_string()) return std::nullopt;
    event.space = space->get<std::string>();
  }
  if (!strict::optionalField(j, "evidenceAgeDays", event.evidenceAgeDays) ||
      !strict::optionalField(j, "editDistance", event.editDistance)) {
    return std::nullopt;
  }
  return event;
}

UsageLedger::UsageLedger(const Workspace& workspace)
    : url_(workspace.agentDir() / "usage-ledger.jsonl") {}

std::optional<UsageEvent> UsageLedger::recordEvent(const std::string& kind,
                                                   const std::optional<std::string>& space,
                                                   const std::string& detail,
                                                   std::optional<std::int64_t> evidenceAgeDays,
                                                   std::optional<std::int64_t> editDistance,
                                                   TimePoint at) {
  // The lock spans the whole append, so concurrent recorders cannot interleave their lines. The
  // stamp is the caller's `at`, not the time the lock was obtained, so stamps in the file need not
  // be in order.
  return FileLock::withLock(url_, [&]() -> std::optional<UsageEvent> {
    UsageEvent event{formatIso(at), kind, space, detail, evidenceAgeDays, editDistance};
    try {
      // A torn last line gets its line feed first (appendLine), so it never swallows
      // this event.
      appendLine(url_, compact(event.toJson()));
    } catch (const std::exception& e) {
      log("usage", std::string("event not recorded: ") + e.what());
      return std::nullopt;
    }
    return event;
  });
}

std::optional<UsageEvent> UsageLedger::recordDraftInsert(const std::optional<std::string>& space,
                                                         std::string_view draft,
                                                         std::string_view inserted, TimePoint at) {
  // The texts are reduced to three numbers here, and only those are passed on. A 22-character
  // draft typed with one character less gives "draftLen=22 insertedLen=21" and a distance of 1.
  const std::int64_t distance = EditDistance::levenshtein(draft, inserted);
  const std::string detail = "draftLen=" + std::to_string(text::characterCount(draft)) +
                             " insertedLen=" + std::to_string(text::characterCount(inserted));
  return recordEvent("draft_insert", space, detail, std::nullopt, distance, at);
}

std::vector<UsageEvent> UsageLedger::all() const {
  std::vector<UsageEvent> events;
  // Line by line from the end: memory follows the events kept, never the file's count of
  // line feeds, and a ledger grown past the cap costs its newest events, not its length. A
  // FIFO or device reads as nothing.
  forEachPersonLineBackward(
      url_,
      [&](std::string_view line) {
        // Returning true asks for the next older line, so blank and unparseable lines are passed
        // over without ending the walk.
        if (line.empty()) return true;
        const auto j = parseJson(line);  // depth-bounded; invalid UTF-8 reads as no line
        if (!j) return true;
        if (auto event = UsageEvent::fromJson(*j)) events.push_back(std::move(*event));
        // Checked after the push, so the walk stops as soon as event number kMaxEvents has been
        // kept.
        return events.size() < kMaxEvents;
      },
      kMaxLineBytes);
  // The walk collected the newest event first; callers expect the oldest first.
  std::reverse(events.begin(), events.end());
  return events;
}

std::string UsageLedgerExport::render(const std::vector<UsageEvent>& events) {
  // Ordered maps give the report a stable order, by space and then by kind. "(no space)" comes
  // before names that begin with a letter because of its parenthesis.
  std::map<std::string, std::map<std::string, int>> groups;
  for (const auto& event : events) ++groups[event.space.value_or("(no space)")][event.kind];

  std::string out = "Lumo \u2014 this week's usage ledger\n";
  out += std::to_string(events.size()) + " events across " + std::to_string(groups.size()) +
         " space(s)\n\n";
  for (const auto& [group, kinds] : groups) {
    std::vector<std::string> counts;
    for (const auto& [kind, count] : kinds) counts.push_back(kind + "=" + std::to_string(count));
    out += "\u00B7 " + group + ": " + text::join(counts, ", ") + "\n";
  }
  out +=
      "\n\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500 raw JSON "
      "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n";
  // If the JSON cannot be built, an empty array takes its place and the summary above it is still
  // delivered.
  try {
    nlohmann::ordered_json raw = nlohmann::ordered_json::array();
    for (const auto& event : events) raw.push_back(event.toJson());
    out += compact(raw);
  } catch (const std::exception&) {
    out += "[]";
  }
  return out;
}

std::filesystem::path UsageLedgerExport::exportWeek(const UsageLedger& ledger, TimePoint since,
                                                    const std::filesystem::path& directory,
                                                    TimePoint now) {
  std::vector<UsageEvent> kept;
  for (auto& event : ledger.all()) {
    // An unparseable stamp counts as the distant past.
    auto at = parseIso(event.ts);
    // The window includes `since` itself. Moving the event out is fine because all() returned a
    // fresh vector that lives until the loop ends.
    if (at && *at >= since) kept.push_back(std::move(event));
  }
  // 2026-07-05T09:00:00Z becomes lumo-usage-2026-07-05T09-00-00Z.txt. Exports into one directory
  // with the same `now` share a name.
  const std::string name = "lumo-usage-" + text::replaceAll(formatIso(now), ":", "-") + ".txt";
  const auto file = directory / name;
  // A failure to create the directory is not reported here; the write below then fails as well and
  // is swallowed, so the caller has to look for the file to know whether it exists.
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  try {
    writeFileAtomically(file, render(kept));
  } catch (const std::exception&) {
  }
  return file;
}

}  // namespace lumo
