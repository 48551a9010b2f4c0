/*
 * Feeds one hand-built week of ledger rows through the builder, the call rows, the JSON form and
 * the schedule, and passes a description and a result for each expectation to the caller's
 * `check`. Small constructors make the input rows; `runWeekReviewSelftest` builds one shared
 * review from them, which the count, rollup, line, JSON and surfacing checks read. Adding or
 * moving a fixture row therefore shifts several expected numbers at once. Short side fixtures
 * cover singular wording, long attributions, window edges and the empty week.
 */
#include <algorithm>
#include <map>
#include "kit/base/Text.hpp"
#include "kit/briefs/WeekCallReceipts.hpp"
#include "kit/briefs/WeekReviewBuilder.hpp"
#include "kit/briefs/WeekReviewSchedule.hpp"

namespace lumo {
namespace {

// The fixture stamps share this fixed-width UTC form, so comparing them as text gives their order
// in time.
const std::string kSince = "2026-07-06T00:00:00Z";  // a Monday
const std::string kUntil = "2026-07-13T00:00:00Z";

// A, B, C and D; only C's display name differs from its id.
std::string display(const std::string& id) {
  static const std::map<std::string, std::string> names = {
      {"acme", "acme"}, {"beta", "beta"}, {"cobalt", "Cobalt & Sons"}, {"delta", "delta"}};
  const auto it = names.find(id);
  return it == names.end() ? id : it->second;
}

// Fields are filled by position, so this order must follow the declaration of UsageEvent. `age` is
// in days; left out, it stays absent rather than 0.
UsageEvent event(std::string ts, std::string kind, std::string space, std::string detail = "",
                 std::optional<std::int64_t> age = std::nullopt) {
  return {std::move(ts), std::move(kind), std::move(space), std::move(detail), age, std::nullopt};
}

// The default `app` marks the record as a promise; another app with the same title gives a row
// that must not count.
Observation promise(std::string at, std::string space, std::string title,
                    std::string app = "com.lumo.promise") {
  Observation o;
  o.at = at;
  // `at` is copied above and moved from only here; the other way round `o.at` would get a
  // moved-from string.
  o.until = std::move(at);
  o.space = std::move(space);
  o.app = std::move(app);
  o.title = std::move(title);
  return o;
}

// Makes `n` identical entries, as just their number matters. `n` must not be negative: the cast
// would turn -1 into an enormous length.
std::vector<StoredCommitment> commitments(int n, const std::string& direction) {
  return std::vector<StoredCommitment>(
      static_cast<std::size_t>(n), StoredCommitment{.description = "c", .direction = direction});
}

CallRecord call(std::string start, std::string end, std::optional<std::string> space, int mine,
                int theirs) {
  return {std::move(start), std::move(end),
          CallArtifact{std::move(space), "", commitments(mine, "i_owe"),
                       commitments(theirs, "they_owe")}};
}

TimePoint at(const char* iso) { return *parseIso(iso); }

}  // namespace

void runWeekReviewSelftest(const std::function<void(const std::string&, bool)>& check) {
  using Status = CommitmentResolution::Status;
  // The third row is dated before `kSince` and stays out. Later draft fixtures reuse `rows[0]` and
  // `rows[1]`, so their space and order matter too.
  const std::vector<InsertLogRow> rows = {
      {"2026-07-07T09:00:00Z", "acme", "mail", false, 10},
      {"2026-07-08T09:00:00Z", "acme", "mail", false, 10},
      {"2026-07-01T09:00:00Z", "acme", "mail", false, 10},
  };
  // The event at `kUntil` would raise the surfaced count to 3 and the oldest age to 9 if it were
  // let in. brief_open earns no receipt. Of the gate decisions just the first is a fixed catch:
  // the second failed, and the third comes from the insert lane with needsConfirm.
  const std::vector<UsageEvent> events = {
      event(kSince, "draft_insert", "beta"),
      event("2026-07-08T10:00:00Z", "hero_moment", "beta", "", 6),
      event("2026-07-09T10:00:00Z", "hero_moment", "acme", "", 3),
      event(kUntil, "hero_moment", "beta", "", 9),
      event("2026-07-09T11:00:00Z", "brief_open", "acme"),
      event("2026-07-09T12:00:00Z", "gate_decision", "cobalt",
            "lane=sheetwriter tier=t2 decision=approved outcome=done grad=0->1"),
      event("2026-07-09T12:05:00Z", "gate_decision", "cobalt",
            "lane=sheetwriter tier=t2 decision=approved outcome=failed grad=1->1"),
      event("2026-07-09T12:10:00Z", "gate_decision", "acme",
            "lane=insert tier=t1 decision=needsConfirm outcome=done grad=0->1"),
  };
  // The part before the first "|" is the space. The dismissed row and the one from 1 July drop
  // out, leaving one cleared commitment each for cobalt and beta.
  const std::vector<CommitmentResolution> resolutions = {
      {"cobalt|send the quote", Status::done, std::nullopt, "2026-07-07T10:00:00Z"},
      {"beta|call back", Status::done, std::nullopt, "2026-07-08T10:00:00Z"},
      {"acme|ignore me", Status::dismissed, std::nullopt, "2026-07-08T10:00:00Z"},
      {"cobalt|old one", Status::done, std::nullopt, "2026-07-01T10:00:00Z"},
  };
  // The title tells caught from kept. The last row has a matching title but a mail app, so it is
  // passed over.
  const std::vector<Observation> promises = {
      promise("2026-07-07T08:00:00Z", "acme", "caught"),
      promise("2026-07-07T08:30:00Z", "beta", "caught"),
      promise("2026-07-08T08:00:00Z", "acme", "fulfilled"),
      promise("2026-07-01T08:00:00Z", "acme", "caught"),
      promise("2026-07-08T09:00:00Z", "beta", "caught", "com.apple.mail"),
  };
  // The June call carries 10 commitments, so letting it in would give 14 instead of 4.
  const std::vector<CallRecord> calls = {
      call("2026-07-09T15:00:00Z", "2026-07-09T15:30:00Z", "delta", 2, 1),
      call("2026-07-10T15:00:00Z", "2026-07-10T15:20:00Z", "acme", 1, 0),
      call("2026-06-29T15:00:00Z", "2026-06-29T15:20:00Z", "delta", 5, 5),
  };
  // Counts the builder's requests for a name: once per receipt would give 13, once per space gives
  // 4.
  int displayCalls = 0;
  const auto countingDisplay = [&](const std::string& id) {
    ++displayCalls;
    return display(id);
  };
  const auto review = WeekReviewBuilder::build(rows, events, resolutions, promises, calls,
                                               countingDisplay, kSince, kUntil);
  // A space without a rollup yields a default one, so its checks fail instead of dereferencing the
  // end iterator.
  const auto rollup = [&](const std::string& id) {
    const auto it = std::find_if(review.spaces.begin(), review.spaces.end(),
                                 [&](const auto& r) { return r.space == id; });
    return it == review.spaces.end() ? WeekReview::SpaceRollup{} : *it;
  };

  check("week.counts: draftsInserted = 3 (two log rows in the week, one event at since)",
        review.draftsInserted == 3);
  check("week.counts: surfacedForgotten = 2 (the event at until is out)",
        review.surfacedForgotten == 2);
  check("week.counts: oldestEvidenceDays = 6 (the largest age inside the week)",
        review.oldestEvidenceDays == std::optional<std::int64_t>(6));
  check("week.counts: commitmentsCleared = 2 (done only, inside the week)",
        review.commitmentsCleared == 2);
  check("week.counts: callsCaptured = 2", review.callsCaptured == 2);
  check("week.counts: callCommitments = 4 (both directions)", review.callCommitments == 4);
  check("week.counts: promisesCaught = 2 (promise records only)", review.promisesCaught == 2);
  check("week.counts: promisesKept = 1", review.promisesKept == 1);
  check("week.counts: catchesFixed = 1 (sheet writer, outcome done)", review.catchesFixed == 1);
  // 3 drafts + 2 surfaced + 2 cleared + 2 calls + 2 caught + 1 kept + 1 fixed = 13. A kept promise
  // is a receipt beside its caught one, while the 4 commitments are a detail of the 2 calls.
  check("week.counts: totalReceipts = 13 (call commitments not included)",
        review.totalReceipts == 13);

  check("week.headline: \"Lumo's week \u2014 13 receipts across 4 spaces\"",
        review.headline() == "Lumo's week \u2014 13 receipts across 4 spaces");
  check("week.headline: a week with receipts is not empty", !review.isEmpty());

  check("week.window: a stamp equal to since is inside (B has 1 draft)",
        rollup("beta").draftsInserted == 1);
  check("week.window: a stamp equal to until is outside (B has 1 surfaced)",
        rollup("beta").surfacedForgotten == 1);

  const auto a = rollup("acme");
  check("week.rollup: A gathers 2 drafts, 1 surfaced, 1 call, 1 caught, 1 kept = 6",
        a.draftsInserted == 2 && a.surfacedForgotten == 1 && a.callsCaptured == 1 &&
            a.promisesCaught == 1 && a.promisesKept == 1 && a.receipts() == 6);
  std::vector<std::pair<std::string, std::int64_t>> order;
  for (const auto& r : review.spaces) order.emplace_back(r.space, r.receipts());
  check("week.spaces: most receipts first, then by id (A 6, B 4, C 2, D 1)",
        order == std::vector<std::pair<std::string, std::int64_t>>{
                     {"acme", 6}, {"beta", 4}, {"cobalt", 2}, {"delta", 1}});
  check("week.display: names come from the display-name function",
        rollup("cobalt").display == "Cobalt & Sons");
  check("week.display: the function is asked once per space", displayCalls == 4);

  const auto lines = WeekReviewBuilder::receiptLines(review);
  using Kind = WeekReceiptLine::Kind;
  std::vector<Kind> kinds;
  for (const auto& l : lines) kinds.push_back(l.kind);
  check("week.lines: six lines in the fixed order",
        kinds == std::vector<Kind>{Kind::calls, Kind::surfaced, Kind::drafts, Kind::promises,
                                   Kind::cleared, Kind::catches});
  // An index past the end gives a blank line, so missing lines fail the checks below and the
  // selftest still runs to its end.
  const auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : WeekReceiptLine{}; };
  check("week.lines: \"2 calls captured \u2192 4 commitments extracted\"",
        line(0).text == "2 calls captured \u2192 4 commitments extracted");
  // delta's call is first in the fixture and in time, so acme leading shows that the tie is
  // settled by id.
  check("week.lines: calls attribution names both spaces with counts, equal counts by id",
        line(0).attribution == std::optional<std::string>("acme 1, delta 1"));
  check("week.lines: surfaced line names the oldest buried days",
        text::contains(line(1).text, "2 things you'd forgotten \u2014 one buried 6 days"));
  check("week.lines: promises line counts caught and kept",
        text::contains(line(3).text, "2 promises as you typed \u2014 1 kept"));
  {
    const auto single =
        WeekReviewBuilder::build({rows[0]}, {}, {}, {}, {}, display, kSince, kUntil);
    const auto singleLines = WeekReviewBuilder::receiptLines(single);
    check("week.lines: one draft of one space reads singular, attributed by name alone",
          singleLines.size() == 1 &&
              singleLines[0].text == "typed 1 draft straight into your apps" &&
              singleLines[0].attribution == std::optional<std::string>("acme"));
    // acme has two drafts and the others one each, so beta comes second by id, and cobalt and
    // delta make up the "+2 more".
    const std::vector<InsertLogRow> spread = {rows[0],
                                              rows[1],
                                              {rows[0].at, "beta", "", false, 1},
                                              {rows[0].at, "cobalt", "", false, 1},
                                              {rows[0].at, "delta", "", false, 1}};
    const auto wide = WeekReviewBuilder::build(spread, {}, {}, {}, {}, display, kSince, kUntil);
    const auto wideLines = WeekReviewBuilder::receiptLines(wide);
    check("week.lines: over three or more spaces the first two are named, then \", +N more\"",
          wideLines.size() == 1 &&
              wideLines[0].attribution == std::optional<std::string>("acme 2, beta 1, +2 more"));
  }

  // 9 July goes in before 10 July, so the row with 1 commitment coming first shows the reversal.
  // The explicit zone keeps weekday names independent of the machine.
  const auto callRows = WeekCallReceipts::rows(calls, kSince, kUntil, display, "UTC");
  check("week.calls: only calls inside the window, newest first",
        callRows.size() == 2 && callRows[0].commitments == 1 && callRows[1].commitments == 3);
  check("week.calls: each row keeps its record's startedAt",
        callRows.size() == 2 && callRows[0].startedAt == calls[1].startedAt &&
            callRows[1].startedAt == calls[0].startedAt);
  // 13:00 to 14:37 is 97 minutes, not split into hours, and 4 + 2 commitments make 6.
  const auto quillmar = WeekCallReceipts::rows(
      {call("2026-07-09T13:00:00Z", "2026-07-09T14:37:00Z", "quillmar", 4, 2)}, kSince, kUntil,
      [](const std::string&) { return std::string("Quillmar Contabilidad"); }, "UTC");
  check("week.calls: \"Thu \u00B7 Quillmar Contabilidad \u00B7 97m \u2014 caught 6 commitments\"",
        quillmar.size() == 1 &&
            quillmar[0].text ==
                "Thu \u00B7 Quillmar Contabilidad \u00B7 97m \u2014 caught 6 commitments" &&
            quillmar[0].commitments == 6);
  const auto edges = WeekCallReceipts::rows(
      {call(kSince, kSince, "acme", 0, 0), call(kUntil, kUntil, "acme", 0, 0)}, kSince, kUntil,
      display, "UTC");
  check("week.calls: a call at since is kept, one at until is not", edges.size() == 1);
  check("week.calls: no commitments reads \"captured\", never \"caught 0\"",
        edges.size() == 1 && edges[0].text == "Mon \u00B7 acme \u00B7 <1m \u2014 captured");
  const auto unresolved = WeekCallReceipts::rows(
      {call("2026-07-08T10:00:00Z", "2026-07-08T10:02:00Z", std::nullopt, 1, 0)}, kSince, kUntil,
      display, "UTC");
  check("week.calls: a call without a space reads \"Unresolved\"",
        unresolved.size() == 1 && unresolved[0].display == "Unresolved" &&
            unresolved[0].text == "Wed \u00B7 Unresolved \u00B7 2m \u2014 caught 1 commitment");
  check("week.calls: an empty week has no call rows",
        WeekCallReceipts::rows({}, kSince, kUntil, display, "UTC").empty());

  const auto empty = WeekReviewBuilder::build({}, {}, {}, {}, {}, display, kSince, kUntil);
  check("week.empty: no rows give 0 receipts, isEmpty and no rollups",
        empty.totalReceipts == 0 && empty.isEmpty() && empty.spaces.empty() &&
            empty.headline() == "Lumo's week \u2014 0 receipts");
  check("week.empty: no receipt lines", WeekReviewBuilder::receiptLines(empty).empty());
  check("week.empty: the plain text says there are no receipts",
        text::contains(WeekReviewBuilder::renderPlain(empty), "No receipts this week"));
  check(
      "week.plain: the full week ends with the by-space line",
      text::endsWith(WeekReviewBuilder::renderPlain(review),
                     "\n  by space: acme 6 \u00B7 beta 4 \u00B7 Cobalt & Sons 2 \u00B7 delta 1\n"));

  const std::string encoded = toPrettyJson(Json(review));
  check("week.json: encoding twice gives identical bytes", encoded == toPrettyJson(Json(review)));
  // The quotes around each name keep the search from matching part of a longer key. Rollups can
  // repeat such names, but they sit under "spaces", which sorts later, so the first hit is the
  // top-level key.
  const auto cc = encoded.find("\"callsCaptured\""), di = encoded.find("\"draftsInserted\""),
             sp = encoded.find("\"spaces\"");
  check("week.json: keys are present and sorted (callsCaptured, draftsInserted, spaces)",
        cc != std::string::npos && di != std::string::npos && sp != std::string::npos && cc < di &&
            di < sp);
  // Turns true in one place, so unparsable text, a throwing read and an unequal review all end as
  // a failed check. The catch keeps a failed read from escaping the selftest.
  bool roundTrip = false;
  if (const auto parsed = parseJson(encoded)) {
    try {
      roundTrip = parsed->get<WeekReview>() == review;
    } catch (const std::exception&) {
    }
  }
  check("week.json: reading the encoding back gives the same review", roundTrip);
  // Here the exception is the expected result. The key is erased from a separate document, so
  // `review` stays intact for the checks below.
  bool refused = false;
  {
    Json lacking = review;
    lacking.erase("totalReceipts");
    try {
      (void)lacking.get<WeekReview>();
    } catch (const std::exception&) {
      refused = true;
    }
  }
  check("week.json: a document without totalReceipts does not read", refused);
  // The empty week has no surfaced event and so no age. Looking for the key and reading it back
  // are both needed: neither a written null nor a default 0 would pass.
  bool absentKept = false;
  {
    const Json plain = empty;
    try {
      absentKept = !plain.contains("oldestEvidenceDays") &&
                   !plain.get<WeekReview>().oldestEvidenceDays.has_value();
    } catch (const std::exception&) {
    }
  }
  check("week.json: an absent oldestEvidenceDays is not written and reads back absent", absentKept);

  // A named zone takes the ICU branch of `nextWeeklyFire`; an empty one would go through the C
  // library and depend on the machine.
  const auto next = [](const char* from) {
    return formatIso(WeekReviewSchedule::nextWeeklyFire(at(from), "UTC"));
  };
  check("week.schedule: from Wednesday the slot is this Friday 17:00",
        next("2026-07-08T09:00:00Z") == "2026-07-10T17:00:00Z");
  // At day offset 0 the slot equals `after` and fails the strict comparison, so the search has to
  // reach offset 7.
  check("week.schedule: from the slot itself the next is a week later",
        next("2026-07-10T17:00:00Z") == "2026-07-17T17:00:00Z");
  check("week.schedule: from Saturday the slot is next Friday",
        next("2026-07-11T09:00:00Z") == "2026-07-17T17:00:00Z");
  check("week.schedule: Wednesday and the Sunday after share \"2026-W28\"",
        WeekReviewSchedule::weekKey(at("2026-07-08T09:00:00Z"), "UTC") == "2026-W28" &&
            WeekReviewSchedule::weekKey(at("2026-07-12T09:00:00Z"), "UTC") == "2026-W28");
  // On Wednesday the next slot is 10 July, in the same week W28, so it lies ahead. On Saturday it
  // is 17 July, in W29, so this week's has gone by.
  check("week.schedule: the slot has not passed on Wednesday, has on Saturday",
        !WeekReviewSchedule::slotPassedThisWeek(at("2026-07-08T09:00:00Z"), "UTC") &&
            WeekReviewSchedule::slotPassedThisWeek(at("2026-07-11T09:00:00Z"), "UTC"));
  check("week.surface: receipts, last shown in an earlier week \u21D2 surfaces",
        WeekReviewSchedule::shouldAutoSurface(review, "2026-W27", "2026-W28"));
  check("week.surface: already shown this week \u21D2 silent",
        !WeekReviewSchedule::shouldAutoSurface(review, "2026-W28", "2026-W28"));
  // The receipt count is tested before the keys, so a week of 0 receipts ends there.
  check("week.surface: an empty week never surfaces, whatever the keys",
        !WeekReviewSchedule::shouldAutoSurface(empty, std::nullopt, "2026-W28") &&
            !WeekReviewSchedule::shouldAutoSurface(empty, "2026-W27", "2026-W28"));
  check("week.surface: receipts and no week shown yet \u21D2 surfaces",
        WeekReviewSchedule::shouldAutoSurface(review, std::nullopt, "2026-W28"));
}

}  // namespace lumo
