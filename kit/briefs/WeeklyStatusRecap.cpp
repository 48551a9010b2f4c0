/*
 * Builds a space's recap and renders it as plain text. build gathers the commitments, resolutions
 * and "not today" marks and passes them to assemble, which indexes the space's part of the ledger
 * once and derives three lists from it: delivered comes from the ledger itself, open and waiting
 * from the commitments the ledger does not settle. render then works from the artifact alone, with
 * wording chosen by segment. Ledger keys are the space, a bar and the description, and they are
 * compared in NFC form, so composed and decomposed spellings of a letter match.
 */
#include "kit/briefs/WeeklyStatusRecap.hpp"

#include <algorithm>
#include <deque>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include "kit/base/Text.hpp"
#include "kit/memory/SnoozeLedger.hpp"

namespace lumo {
namespace {

// Keys compare as canonical text: ASCII ones (nearly all) as they are, without a copy.
std::string_view canonical(std::string_view s, std::deque<std::string>& store) {
  // The result points into s or into the copy held by store, so whichever it is must outlive the
  // view. A deque leaves its existing elements in place when it grows at the end; a vector could
  // move its strings and leave earlier views dangling.
  return text::isAscii(s) ? s : std::string_view(store.emplace_back(text::nfc(s)));
}

// The space's resolutions by canonical key: the latest verdict of each and where it sits
// in the space's part of the ledger. Keys are views into the caller's resolutions (or
// their normalised copies), which outlive it.
class Scoped {
 public:
  Scoped(const std::string& space, const std::vector<CommitmentResolution>& resolutions,
         const std::set<std::string>& snoozedToday) {
    // The bar belongs to the prefix so that the space "acme" does not take in "acme2|x". For an
    // ASCII name the view points into the temporary string, which is why it is copied within the
    // same statement.
    prefix_ = std::string(canonical(space + "|", normalized_));
    std::size_t index = 0;
    for (const auto& r : resolutions) {
      const std::string_view key = canonical(r.key, normalized_);
      if (!text::startsWith(key, prefix_)) continue;
      const Latest latest{&r, index++};
      // A later entry replaces both verdict and index. For the keys A, B, A the map ends with A at
      // 2 and B at 1. The index advances only for entries that passed the prefix test, so it is a
      // position within this space.
      latest_.insert_or_assign(key, latest);
    }
    for (const auto& key : snoozedToday) {
      const std::string_view canonicalKey = canonical(key, normalized_);
      if (text::startsWith(canonicalKey, prefix_)) snoozedToday_.insert(canonicalKey);
    }
  }

  const std::string& prefix() const { return prefix_; }

  // Marked "not today" on the day card, today.
  bool isSnoozedToday(std::string_view key) const { return snoozedToday_.count(key) > 0; }

  // The latest verdict on the key, as a search from the end of the uncompacted list finds.
  const CommitmentResolution* latest(std::string_view key) const {
    // The key must already be canonical and carry the space prefix, as live builds it. Null means
    // the space has no verdict on that key.
    const auto it = latest_.find(key);
    return it == latest_.end() ? nullptr : it->second.resolution;
  }

  // Calls `visit(resolution, key, index)` once per key with its latest verdict and that
  // verdict's position in the space's list, in no particular order.
  template <class Visit>
  void forEachLatest(Visit&& visit) const {
    for (const auto& [key, latest] : latest_) visit(*latest.resolution, key, latest.index);
  }

 private:
  struct Latest {
    const CommitmentResolution* resolution;
    std::size_t index;
  };
  // Owns the normalized copies of non-ASCII keys that the map and the set below refer to.
  std::deque<std::string> normalized_;
  std::string prefix_;
  std::unordered_map<std::string_view, Latest> latest_;
  std::unordered_set<std::string_view> snoozedToday_;
};

// The latest verdict of each key when it is done and its day lies in the period, oldest
// first; equal stamps keep the order in which their keys last occur.
std::vector<RecapItem> delivered(const Scoped& scoped, const RecapPeriod& period) {
  struct Kept {
    const CommitmentResolution* resolution;
    std::string_view key;
    std::size_t index;
  };
  std::vector<Kept> kept;
  std::string prefixed;
  scoped.forEachLatest([&](const CommitmentResolution& r, std::string_view key, std::size_t index) {
    // The index keeps the last verdict alone, so an item marked done and later dismissed is not
    // reported, even if the done stamp lies in the period.
    if (r.status != CommitmentResolution::Status::done) return;
    std::string_view day = r.at;
    if (text::isAscii(day)) {
      // "2026-07-02T10:00:00Z" becomes "2026-07-02", and days in this form sort correctly as plain
      // strings. A shorter stamp is taken whole, because substr from 0 does not throw. Both ends
      // of the period count as inside.
      day = day.substr(0, 10);
    } else {
      // The view needs a string that outlives this branch, so the cut text goes into a buffer
      // declared outside the lambda and overwritten on the next use.
      prefixed = text::prefix(r.at, 10);
      day = prefixed;
    }
    if (period.start <= day && day <= period.end) kept.push_back({&r, key, index});
  });
  // The hash map yields its entries in arbitrary order. Indexes are unique within the space, so
  // stamp and index together decide every pair and the result is the same on each run.
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.resolution->at != b.resolution->at) return a.resolution->at < b.resolution->at;
    return a.index < b.index;
  });
  std::vector<RecapItem> items;
  items.reserve(kept.size());
  // What remains after the prefix is the description in its canonical form. Delivered items carry
  // neither a due date nor a direction.
  for (const auto& k : kept)
    items.push_back(
        {std::string(k.key.substr(scoped.prefix().size())), std::nullopt, std::nullopt});
  return items;
}

// Lists the commitments of one direction that are still unsettled, dated ones first. assemble
// calls it once for "i_owe" and once for "they_owe", with the same index.
std::vector<RecapItem> live(const Scoped& scoped, const std::vector<StoredCommitment>& commitments,
                            const std::string& direction, const std::string& today) {
  struct Kept {
    const StoredCommitment* commitment;
    std::string_view order;  // the canonical description
  };
  std::deque<std::string> normalized;
  std::vector<Kept> kept;
  std::string key = scoped.prefix();
  for (const auto& c : commitments) {
    if (c.direction != direction) continue;
    const std::string_view description = canonical(c.description, normalized);
    // Cuts the buffer back to the prefix before adding the next description, so one string serves
    // the whole loop: "acme|" and "send invoice" give "acme|send invoice".
    key.resize(scoped.prefix().size());
    key += description;
    // Settled as every surface settles it (Settlements): done, dismissed, snoozed until a
    // later day, or put out of sight for today.
    if (scoped.isSnoozedToday(key)) continue;
    if (const auto* r = scoped.latest(key)) {
      using Status = CommitmentResolution::Status;
      if (r->status == Status::done || r->status == Status::dismissed) continue;
      // The until day itself no longer hides the item: with today at 2026-07-05, a snooze until
      // 2026-07-06 holds and one until 2026-07-05 has ended. A snooze without a date does not hide
      // it either.
      if (r->status == Status::snoozed && r->until && today < *r->until) continue;
    }
    kept.push_back({&c, description});
  }
  // A dated item goes before an undated one, earlier dates go first, and equal or absent dates
  // fall back to the canonical description. Duplicates that tie on both keep the order of the
  // input, thanks to the stable sort.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    const auto& da = a.commitment->dueDate;
    const auto& db = b.commitment->dueDate;
    if (da.has_value() != db.has_value()) return da.has_value();
    if (da && *da != *db) return *da < *db;
    return a.order < b.order;
  });
  std::vector<RecapItem> items;
  items.reserve(kept.size());
  // The reader gets the description as it was stored; the canonical form serves lookup and
  // ordering only.
  for (const auto& k : kept)
    items.push_back({k.commitment->description, k.commitment->dueDate, direction});
  return items;
}

// The wording of one segment. blankAfterEachSection chooses between an empty line after each
// written section and a single one after the last.
struct Words {
  const char* header;
  const char* deliveredHeading;
  const char* deliveredMark;
  const char* openHeading;
  const char* openMark;
  const char* waitingHeading;
  const char* waitingMark;
  bool blankAfterEachSection;
  const char* verb;
  const char* noun;
  const char* emptySentence;
};

// The tables are static, so the returned reference stays valid after the call. A segment without
// its own case gets the client wording.
const Words& wordsFor(RecapSegment segment) {
  static const Words client{"Status update \u2014 ",
                            "Delivered this period",
                            "\u2713",
                            "In progress / up next",
                            "\u2192",
                            "Waiting on you",
                            "\u2022",
                            true,
                            "Worked on this",
                            "update",
                            "No tracked updates to report for this period."};
  static const Words standup{"Standup \u2014 ",
                             "Shipped:",
                             "- [x]",
                             "In flight:",
                             "- [ ]",
                             "Blocked / waiting on:",
                             "- [~]",
                             false,
                             "Touchpoints",
                             "commit",
                             "No activity logged for this period."};
  static const Words study{"Study review \u2014 ",
                           "Completed:",
                           "\u2714",
                           "To study next:",
                           "\u2610",
                           "Awaiting feedback / grades:",
                           "\u2026",
                           false,
                           "Study sessions",
                           "session",
                           "Nothing studied or logged for this period yet."};
  switch (segment) {
    case RecapSegment::standup:
      return standup;
    case RecapSegment::studyReview:
      return study;
    default:
      return client;
  }
}

// Line feed to carriage return, NEL, line and paragraph separators.
bool isLineBreakAt(std::string_view s, std::size_t i, std::size_t& length) {
  // Where plain char is signed, bytes from 0x80 up are negative and would not equal 0xC2 or 0xE2,
  // hence the cast. length is written only on a match.
  const auto c = static_cast<unsigned char>(s[i]);
  if (c >= 0x0A && c <= 0x0D) return length = 1, true;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85)
    return length = 2, true;
  if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
       static_cast<unsigned char>(s[i + 2]) == 0xA9))
    return length = 3, true;
  return false;
}

std::string trimLineBreaks(std::string_view s) {
  std::size_t length = 0;
  while (!s.empty() && isLineBreakAt(s, 0, length)) s.remove_prefix(length);
  for (;;) {
    bool trimmed = false;
    // Going backwards, the start of a break is unknown, so each possible byte length is tried. The
    // test length == n makes sure the break reaches the very end: in "a\nb", n = 2 finds a
    // one-byte break with "b" after it and must not cut. A trailing "\r\n" goes in two rounds.
    for (const std::size_t n : {1u, 2u, 3u}) {
      if (s.size() >= n && isLineBreakAt(s, s.size() - n, length) && length == n) {
        s.remove_suffix(n);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return std::string(s);
}

}  // namespace

RecapArtifact WeeklyStatusRecap::build(const std::string& space, RecapSegment segment,
                                       const RecapPeriod& period, const std::string& today,
                                       const Workspace& workspace, MemoryStore& store,
                                       const ResolutionLedger& ledger, std::int64_t touches) {
  std::vector<StoredCommitment> commitments;
  // If the store throws, the recap goes on without open and waiting items; delivered ones come
  // from the ledger and still appear.
  try {
    commitments = store.commitments(space);
  } catch (const std::exception&) {
  }
  // The ledgers' writers replace their files atomically, so an unlocked read sees a whole one.
  const auto resolutions = ledger.all();
  std::set<std::string> snoozed;
  // Kept apart from the read above, so a failure here costs only the marks: commitments put off
  // for today are then listed again.
  try {
    snoozed = SnoozeLedger(workspace).snoozedToday(today);
  } catch (const std::exception&) {
  }
  return assemble(space, workspace.spaceDisplay(space), segment, period, today, commitments,
                  resolutions, std::max<std::int64_t>(touches, 0), snoozed);
}

RecapArtifact WeeklyStatusRecap::assemble(const std::string& space, const std::string& display,
                                          RecapSegment segment, const RecapPeriod& period,
                                          const std::string& today,
                                          const std::vector<StoredCommitment>& commitments,
                                          const std::vector<CommitmentResolution>& resolutions,
                                          std::int64_t touches,
                                          const std::set<std::string>& snoozedToday) {
  // One index serves the three lists below. It holds pointers and views into resolutions and
  // snoozedToday, which stay alive for the whole call.
  const Scoped scoped(space, resolutions, snoozedToday);
  return RecapArtifact{space,
                       display,
                       segment,
                       period,
                       delivered(scoped, period),
                       live(scoped, commitments, "i_owe", today),
                       live(scoped, commitments, "they_owe", today),
                       std::max<std::int64_t>(touches, 0)};
}

std::string WeeklyStatusRecap::render(const RecapArtifact& a) {
  const Words& w = wordsFor(a.segment);
  const std::string periodLine = a.period.start + " \u2192 " + a.period.end;
  // Returns before the activity line, so touches is not shown for an empty artifact even when it
  // is above zero.
  if (a.isEmpty()) return w.header + a.display + "\n" + periodLine + "\n\n" + w.emptySentence;

  std::vector<std::string> lines = {w.header + a.display, periodLine, ""};
  bool wroteSection = false;
  // An empty list writes nothing, not even its heading, and leaves wroteSection as it was.
  const auto section = [&](const std::vector<RecapItem>& items, const char* heading,
                           const char* mark, bool showDue) {
    if (items.empty()) return;
    lines.emplace_back(heading);
    for (const auto& item : items) {
      std::string line = std::string("  ") + mark + " " + item.description;
      if (showDue && item.dueDate) line += " (due " + *item.dueDate + ")";
      lines.push_back(std::move(line));
    }
    if (w.blankAfterEachSection) lines.emplace_back();
    wroteSection = true;
  };
  section(a.delivered, w.deliveredHeading, w.deliveredMark, false);
  section(a.open, w.openHeading, w.openMark, true);
  section(a.waiting, w.waitingHeading, w.waitingMark, true);
  // Separates the last section from the activity line for the compact segments; client sections
  // have already added their own blank line.
  if (!w.blankAfterEachSection && wroteSection) lines.emplace_back();
  // Seven touches in the client wording give "Worked on this: 7 updates this period.", and a
  // single touch drops the "s". Without touches an empty line is added, which the trim below
  // removes together with the blank line left by the last section.
  if (a.touches >= 1)
    lines.push_back(std::string(w.verb) + ": " + std::to_string(a.touches) + " " + w.noun +
                    (a.touches == 1 ? "" : "s") + " this period.");
  else
    lines.emplace_back();
  return trimLineBreaks(text::join(lines, "\n"));
}

}  // namespace lumo
