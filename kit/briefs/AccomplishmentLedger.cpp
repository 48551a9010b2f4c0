/*
 * Filters three record lists to one time window, counts the hits by kind and merges them into a
 * newest-first list, with the prepared drafts after it. assemble gathers light Timed rows, sorts
 * them only as far as the cap, then copies the kept ones into entries; renderPlain turns the
 * finished payload into text. The rows borrow their strings from the arguments and from a local
 * deque, so both have to outlive the sort and the copy.
 */
#include "kit/briefs/AccomplishmentLedger.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string_view>
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

constexpr std::string_view kUnknownSpace = "(unknown)";

// A timed record inside the window, not yet copied into an entry: the sort only needs
// views, and only the kept ones become entries.
struct Timed {
  LedgerEntry::Kind kind;
  std::string_view at;
  std::string_view space;
  std::string_view detail;
  std::string_view spaceOrder;  // canonical (NFC) forms for the tie-breaks
  std::string_view detailOrder;
  std::string display;
  // Makes the order total: partial_sort is not stable, so full ties would otherwise come out in an
  // unspecified order.
  std::uint32_t index;
};

bool newerFirst(const Timed& a, const Timed& b) {
  if (a.at != b.at) return a.at > b.at;
  if (a.spaceOrder != b.spaceOrder) return a.spaceOrder < b.spaceOrder;
  if (a.detailOrder != b.detailOrder) return a.detailOrder < b.detailOrder;
  return a.index < b.index;  // stable: gathering order
}

std::string_view glyph(LedgerEntry::Kind kind) {
  switch (kind) {
    case LedgerEntry::Kind::surfaced:
      return "\u2726";
    case LedgerEntry::Kind::ready:
      return "\u23F3";
    default:
      return "\u2713";
  }
}

}  // namespace

AccomplishmentPayload AccomplishmentLedger::assemble(
    const std::vector<InsertLogRow>& insertLog, const std::vector<UsageEvent>& usageEvents,
    const std::vector<CommitmentResolution>& resolutions,
    const std::map<std::string, std::string>& readyDrafts,
    const std::function<std::string(const std::string&)>& displayName, const std::string& since,
    const std::string& until, const std::string& headline) {
  const auto inside = [&](std::string_view at) { return at >= since && at < until; };
  std::deque<std::string> normalized;  // stable addresses for the views below
  // ASCII text is already in NFC and is viewed where it lies; other text gets a normalized copy in
  // the deque. A growing vector could move its strings and leave earlier views dangling.
  const auto order = [&](std::string_view s) -> std::string_view {
    if (text::isAscii(s)) return s;
    return normalized.emplace_back(text::nfc(s));
  };

  std::vector<Timed> timed;
  const auto gather = [&](LedgerEntry::Kind kind, std::string_view at, std::string_view space,
                          std::string_view detail) {
    timed.push_back({kind, at, space, detail, order(space), order(detail),
                     displayName(std::string(space)), static_cast<std::uint32_t>(timed.size())});
  };

  AccomplishmentPayload payload;
  payload.headline = headline;
  for (const auto& row : insertLog) {
    if (!inside(row.at)) continue;
    gather(LedgerEntry::Kind::replied, row.at, row.space, "wrote a reply here");
    // Counted before the cap is applied, so the total covers the whole window even when the line
    // itself is dropped.
    ++payload.repliedCount;
  }
  for (const auto& event : usageEvents) {
    const bool typed = event.kind == "draft_insert";
    if ((!typed && event.kind != "hero_moment") || !inside(event.ts)) continue;
    // An event without a space is listed under the placeholder, which is also what displayName
    // receives.
    const std::string_view space = event.space ? std::string_view(*event.space) : kUnknownSpace;
    if (typed) {
      gather(LedgerEntry::Kind::replied, event.ts, space, "typed your reply");
      ++payload.repliedCount;
    } else {
      gather(LedgerEntry::Kind::surfaced, event.ts, space, "surfaced something you'd forgotten");
      ++payload.surfacedCount;
    }
  }
  for (const auto& resolution : resolutions) {
    if (resolution.status != CommitmentResolution::Status::done || !inside(resolution.at)) continue;
    const std::string_view key = resolution.key;
    // Only the first bar splits: "acme|send the a|b deck" gives space "acme" and detail "send the
    // a|b deck". Without a bar, substr(0, npos) takes the whole key as the space and the detail
    // stays empty.
    const std::size_t bar = key.find('|');
    const std::string_view space = key.substr(0, bar);
    const std::string_view detail =
        bar == std::string_view::npos ? std::string_view() : key.substr(bar + 1);
    gather(LedgerEntry::Kind::cleared, resolution.at, space, detail);
    ++payload.clearedCount;
  }

  // With 10 rows this points past the eighth: the eight newest are sorted to the front and the
  // other two are left in no particular order. With 3 rows the whole list is sorted.
  const auto kept = timed.begin() + std::min<std::ptrdiff_t>(cap, std::ssize(timed));
  std::partial_sort(timed.begin(), kept, timed.end(), newerFirst);
  payload.entries.reserve(static_cast<std::size_t>(kept - timed.begin()) + readyDrafts.size());
  for (auto it = timed.begin(); it != kept; ++it)
    payload.entries.push_back({it->kind, std::string(it->space), std::move(it->display),
                               std::string(it->detail), std::string(it->at)});

  payload.readyCount = static_cast<int>(readyDrafts.size());
  // Drafts are added after the cut, so the cap does not limit them: 8 timed lines and 2 drafts
  // make 10 entries.
  for (const auto& [space, body] : readyDrafts)  // a map: already in ascending key order
    payload.entries.push_back({LedgerEntry::Kind::ready, space, displayName(space),
                               "reply written, ready to send", std::nullopt});
  return payload;
}

std::string AccomplishmentLedger::renderPlain(const AccomplishmentPayload& payload) {
  if (payload.isEmpty())
    return payload.headline + "\nNothing new \u2014 Lumo had nothing to do while you were away.\n";
  std::string out = payload.headline + "\n";
  for (const auto& entry : payload.entries) {
    out += "  ";
    out += glyph(entry.kind);
    out += " " + entry.display + " \u2014 ";
    if (entry.kind == LedgerEntry::Kind::cleared) {
      out += "cleared \"" + entry.detail + "\"";
    } else {
      out += entry.detail;
    }
    out += "\n";
  }
  return out;
}

}  // namespace lumo
