/*
 * Counts one week's receipts from five kinds of records and turns the result into text. build()
 * walks each source once, adding every record inside the window to the week's totals and, when it
 * names a space, to that space's rollup. receiptLines() and renderPlain() work only from a
 * finished review, so they also serve one decoded from JSON. Receipts without a space count in the
 * totals alone, so the spaces may add up to less than the week.
 */
#include "kit/briefs/WeekReviewBuilder.hpp"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>
#include "kit/base/Text.hpp"
#include "kit/obligations/PromiseLoop.hpp"

namespace lumo {
namespace {

using Rollup = WeekReview::SpaceRollup;
using Count = std::int64_t Rollup::*;

// Space ids compare as canonical text: the ASCII ones as they are.
std::string canonical(std::string_view id) {
  // Normalising leaves ASCII unchanged, so the call is skipped for it.
  return text::isAscii(id) ? std::string(id) : text::nfc(id);
}

// Rollups by canonical space id, made at a space's first receipt. Ids are views into the
// caller's rows (or their normalised copies), which outlive the build.
class Rollups {
 public:
  // Keeps only a reference to the function, which must therefore outlive this object.
  explicit Rollups(const std::function<std::string(const std::string&)>& displayName)
      : displayName_(displayName) {}

  void add(std::string_view space, Count field, std::int64_t amount = 1) {
    // An empty id means "no space": the caller has already counted the receipt in the week's
    // total.
    if (space.empty()) return;
    // The map and the rollups hold views into these copies, so the copies must never move. A deque
    // keeps its elements in place when it grows at the end; a vector would relocate them and leave
    // the views dangling.
    const std::string_view id =
        text::isAscii(space) ? space : std::string_view(normalized_.emplace_back(text::nfc(space)));
    auto it = byId_.find(id);
    if (it == byId_.end()) {
      const std::string raw(space);
      // The size before the push is the index the new rollup is about to get. The map stores an
      // index, not a pointer, because rollups_ may reallocate.
      it = byId_.emplace(id, rollups_.size()).first;
      // The rollup keeps the first spelling seen, and displayName runs once per space. If "Café"
      // comes first decomposed and then precomposed, both count in one rollup under the decomposed
      // id.
      rollups_.push_back({Rollup{raw, displayName_(raw)}, id});
    }
    rollups_[it->second].first.*field += amount;
  }

  // Rollups with a receipt, most receipts first, then by id.
  std::vector<Rollup> ranked() && {
    // Sorting pointers avoids swapping whole rollups. They stay valid because nothing is added to
    // rollups_ from here on.
    std::vector<std::pair<Rollup, std::string_view>*> kept;
    for (auto& entry : rollups_)
      if (entry.first.receipts() >= 1) kept.push_back(&entry);
    // Canonical ids are unique here, so no two entries compare equal and the order is fixed
    // without a stable sort.
    std::sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) {
      const auto ra = a->first.receipts(), rb = b->first.receipts();
      return ra != rb ? ra > rb : a->second < b->second;
    });
    std::vector<Rollup> out;
    out.reserve(kept.size());
    // Moves the rollups out, which is why ranked() can be called only on an expiring object.
    for (auto* entry : kept) out.push_back(std::move(entry->first));
    return out;
  }

 private:
  const std::function<std::string(const std::string&)>& displayName_;
  std::deque<std::string> normalized_;
  std::unordered_map<std::string_view, std::size_t> byId_;
  std::vector<std::pair<Rollup, std::string_view>> rollups_;  // with its canonical id
};

std::string counted(std::int64_t n, std::string_view singular, std::string_view plural) {
  if (n == 1) return "1 " + std::string(singular);
  return std::to_string(n) + " " + std::string(plural);
}

// Names the spaces behind one counter, largest count first. Counts of 5, 3, 1 and 1 give "A 5, B
// 3, +2 more"; a single space gives just its name, and none gives nullopt, so the line carries no
// attribution.
std::optional<std::string> attribution(const WeekReview& review, Count field) {
  std::vector<std::pair<std::string, const Rollup*>> qualified;
  for (const auto& rollup : review.spaces)
    if (rollup.*field >= 1) qualified.emplace_back(canonical(rollup.space), &rollup);
  if (qualified.empty()) return std::nullopt;
  // Equal counts fall back to the canonical id. A decoded review may repeat an id, and the stable
  // sort then keeps the stored order.
  std::stable_sort(qualified.begin(), qualified.end(), [&](const auto& a, const auto& b) {
    if (a.second->*field != b.second->*field) return a.second->*field > b.second->*field;
    return a.first < b.first;
  });
  if (qualified.size() == 1) return text::isolatedIfRightToLeft(qualified.front().second->display);
  std::string out;
  // At least two entries remain at this point, so both indexes exist.
  for (std::size_t i = 0; i < 2; ++i) {
    if (i > 0) out += ", ";
    out += text::isolatedIfRightToLeft(qualified[i].second->display) + " " +
           std::to_string(qualified[i].second->*field);
  }
  if (qualified.size() > 2) out += ", +" + std::to_string(qualified.size() - 2) + " more";
  return out;
}

std::string_view glyph(WeekReceiptLine::Kind kind) {
  switch (kind) {
    case WeekReceiptLine::Kind::calls:
      return "\u25CF";
    case WeekReceiptLine::Kind::surfaced:
      return "\u2726";
    case WeekReceiptLine::Kind::promises:
      return "\u25C6";
    default:
      return "\u2713";
  }
}

}  // namespace

WeekReview WeekReviewBuilder::build(
    const std::vector<InsertLogRow>& insertLog, const std::vector<UsageEvent>& usageEvents,
    const std::vector<CommitmentResolution>& resolutions,
    const std::vector<Observation>& promiseRecords, const std::vector<CallRecord>& calls,
    const std::function<std::string(const std::string&)>& displayName, const std::string& since,
    const std::string& until) {
  // Half-open and compared as text: a stamp equal to `until` belongs to the next window, so
  // adjoining weeks never share a receipt.
  const auto inside = [&](std::string_view at) { return at >= since && at < until; };
  WeekReview review;
  review.since = since;
  review.until = until;
  Rollups rollups(displayName);
  // Returns a view into the record itself, which add() may keep for the rest of the build; a
  // missing space becomes the empty view that add() ignores.
  const auto space = [](const std::optional<std::string>& s) {
    return s ? std::string_view(*s) : std::string_view();
  };

  for (const auto& row : insertLog) {
    if (!inside(row.at)) continue;
    ++review.draftsInserted;
    rollups.add(row.space, &Rollup::draftsInserted);
  }
  for (const auto& event : usageEvents) {
    if (!inside(event.ts)) continue;
    // Drafts add up from both the insert log and these events, with no matching between the two.
    if (event.kind == "draft_insert") {
      ++review.draftsInserted;
      rollups.add(space(event.space), &Rollup::draftsInserted);
    } else if (event.kind == "hero_moment") {
      ++review.surfacedForgotten;
      // Keeps the largest age seen; an event without an age still counts as surfaced.
      if (event.evidenceAgeDays &&
          (!review.oldestEvidenceDays || *event.evidenceAgeDays > *review.oldestEvidenceDays))
        review.oldestEvidenceDays = event.evidenceAgeDays;
      rollups.add(space(event.space), &Rollup::surfacedForgotten);
    } else if (event.kind == "gate_decision" && text::contains(event.detail, "lane=sheetwriter") &&
               text::contains(event.detail, "outcome=done")) {
      // Reached only when the detail text holds both the lane and the done outcome.
      ++review.catchesFixed;
      rollups.add(space(event.space), &Rollup::catchesFixed);
    }
  }
  for (const auto& resolution : resolutions) {
    if (resolution.status != CommitmentResolution::Status::done || !inside(resolution.at)) continue;
    ++review.commitmentsCleared;
    // Taking a view first matters: substr on the string itself would make a temporary, and the
    // rollups would keep a view of freed memory.
    const std::string_view key = resolution.key;
    // The space is the part before the first bar: "acme|item of acme" gives "acme". With no bar,
    // find returns npos and the whole key is taken as the space.
    rollups.add(key.substr(0, key.find('|')), &Rollup::commitmentsCleared);
  }
  for (const auto& call : calls) {
    if (!inside(call.startedAt)) continue;
    const auto n = static_cast<std::int64_t>(call.artifact.commitmentsMine.size() +
                                             call.artifact.commitmentsTheirs.size());
    // A call is one receipt however many commitments it holds; those are tallied separately and
    // stay out of the total.
    ++review.callsCaptured;
    review.callCommitments += n;
    rollups.add(space(call.artifact.spaceID), &Rollup::callsCaptured);
    rollups.add(space(call.artifact.spaceID), &Rollup::callCommitments, n);
  }
  for (const auto& record : promiseRecords) {
    // A record without a title can't be sorted into caught or kept, and one with any other title
    // adds nothing.
    if (record.app != PromiseLoop::recordApp || !inside(record.at) || !record.title) continue;
    if (*record.title == "caught") {
      ++review.promisesCaught;
      rollups.add(space(record.space), &Rollup::promisesCaught);
    } else if (*record.title == "fulfilled") {
      ++review.promisesKept;
      rollups.add(space(record.space), &Rollup::promisesKept);
    }
  }

  // Must sum the same seven counters as SpaceRollup::receipts(), or the week and its spaces would
  // count different things.
  review.totalReceipts = review.draftsInserted + review.surfacedForgotten +
                         review.commitmentsCleared + review.callsCaptured + review.promisesCaught +
                         review.promisesKept + review.catchesFixed;
  review.spaces = std::move(rollups).ranked();
  return review;
}

// Gives at most one line per kind, in a fixed order, and skips kinds that have nothing to show.
std::vector<WeekReceiptLine> WeekReviewBuilder::receiptLines(const WeekReview& r) {
  using Kind = WeekReceiptLine::Kind;
  std::vector<WeekReceiptLine> lines;
  if (r.callsCaptured >= 1) {
    std::string line = counted(r.callsCaptured, "call captured", "calls captured");
    if (r.callCommitments > 0)
      line +=
          " \u2192 " + counted(r.callCommitments, "commitment extracted", "commitments extracted");
    lines.push_back({Kind::calls, line, attribution(r, &Rollup::callsCaptured)});
  }
  if (r.surfacedForgotten > 0) {
    std::string line = "surfaced " + counted(r.surfacedForgotten, "thing you'd forgotten",
                                             "things you'd forgotten");
    // An age of zero days is left out, since nothing was buried.
    if (r.oldestEvidenceDays && *r.oldestEvidenceDays > 0)
      line += " \u2014 one buried " + std::to_string(*r.oldestEvidenceDays) +
              (*r.oldestEvidenceDays == 1 ? " day" : " days");
    lines.push_back({Kind::surfaced, line, attribution(r, &Rollup::surfacedForgotten)});
  }
  if (r.draftsInserted > 0)
    lines.push_back(
        {Kind::drafts,
         "typed " + counted(r.draftsInserted, "draft", "drafts") + " straight into your apps",
         attribution(r, &Rollup::draftsInserted)});
  // Either count brings the line, but the attribution follows the caught promises alone.
  if (r.promisesCaught > 0 || r.promisesKept > 0) {
    std::string line =
        "caught " + counted(r.promisesCaught, "promise", "promises") + " as you typed";
    if (r.promisesKept > 0) line += " \u2014 " + std::to_string(r.promisesKept) + " kept";
    lines.push_back({Kind::promises, line, attribution(r, &Rollup::promisesCaught)});
  }
  if (r.commitmentsCleared > 0)
    lines.push_back({Kind::cleared,
                     counted(r.commitmentsCleared, "tracked commitment", "tracked commitments") +
                         " marked done",
                     attribution(r, &Rollup::commitmentsCleared)});
  if (r.catchesFixed > 0)
    lines.push_back({Kind::catches,
                     "fixed " + counted(r.catchesFixed, "number", "numbers") + " in your sheets",
                     attribution(r, &Rollup::catchesFixed)});
  return lines;
}

std::string WeekReviewBuilder::renderPlain(const WeekReview& review) {
  // The first ten characters of an ISO stamp are its date.
  std::string out = review.headline() + "  (" + text::prefix(review.since, 10) + " \u2192 " +
                    text::prefix(review.until, 10) + ")\n";
  // The stored total decides this, not the separate counters.
  if (review.totalReceipts == 0)
    return out + "  No receipts this week \u2014 Lumo has nothing to show yet.\n";
  for (const auto& line : receiptLines(review)) {
    out += "  " + std::string(glyph(line.kind)) + " " + line.text;
    if (line.attribution) out += " \u00B7 " + *line.attribution;
    out += "\n";
  }
  if (!review.spaces.empty()) {
    out += "  by space: ";
    for (std::size_t i = 0; i < review.spaces.size(); ++i) {
      if (i > 0) out += " \u00B7 ";
      out += review.spaces[i].display + " " + std::to_string(review.spaces[i].receipts());
    }
    out += "\n";
  }
  return out;
}

}  // namespace lumo
