/*
 * Gathers a week's records from the ledgers, promise journal and call history, then shapes them
 * into the texts and styled lines the card and window show. Data flows from gather through read,
 * which loads the records, to build, which cuts them to the window and makes the review and call
 * rows. The text methods work from those results and do no file access. Window bounds travel as
 * ISO strings of one format, so comparing them as text compares them in time. The scheduling
 * methods at the end turn week keys into push decisions.
 */
#include "kit/ui-models/WeekCard.hpp"

#include <algorithm>

#include "kit/base/Defaults.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/briefs/WeekCallReceipts.hpp"
#include "kit/briefs/WeekReviewBuilder.hpp"
#include "kit/briefs/WeekReviewSchedule.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {

namespace {

// Only exactly 1 is singular, so 0 takes the plural: "0 promises".
std::string counted(std::int64_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string shortDay(const std::string& bound) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Sanitizing comes before the cut, and the day check before any parsing, so stoi below only sees
  // digits and the month index stays within 0 to 11. "2026-03-06T00:00:00Z" becomes "2026-03-06",
  // then "Mar 6", as stoi drops the leading zero; "2026-02-30" is no day and returns unchanged.
  const auto day = text::prefix(text::sanitizeUtf8(bound), 10);
  if (!isDayKey(day)) return day;
  return std::string(kMonths[std::stoi(day.substr(5, 2)) - 1]) + " " +
         std::to_string(std::stoi(day.substr(8, 2)));
}

struct Glyph {
  const char* text;
  PaletteColor color;
};

Glyph glyphOf(WeekReceiptLine::Kind kind) {
  using K = WeekReceiptLine::Kind;
  // There is no default label: drafts, cleared and catches leave the switch for the shared check
  // mark below, and a kind without its own case would get that mark too.
  switch (kind) {
    case K::calls:
      return {"\u25cf", PaletteColor::white82};
    case K::surfaced:
      return {"\u2726", PaletteColor::accent};
    case K::promises:
      return {"\u25c6", PaletteColor::white82};
    case K::drafts:
    case K::cleared:
    case K::catches:
      break;
  }
  return {"\u2713", PaletteColor::white82};
}

TextStyle regular(double size, PaletteColor color) {
  return {size, FontWeight::regular, color, false, false};
}

}  // namespace

WeekCard::Week WeekCard::gather(const Workspace& workspace, const DayJournal& promiseJournal,
                                const CallHistoryReader& calls, TimePoint now,
                                const std::string& timeZone) {
  // The bounds are formatted once and handed on, so the read, the review and the call rows all
  // work from the same strings.
  const auto since = formatIso(now - span);
  const auto display = [&](const std::string& space) { return workspace.spaceDisplay(space); };
  return build(read(workspace, promiseJournal, calls, since), display, since, formatIso(now),
               timeZone);
}

WeekCard::Inputs WeekCard::read(const Workspace& workspace, const DayJournal& promiseJournal,
                                const CallHistoryReader& calls, const std::string& since) {
  Inputs inputs;
  std::string insertLog;
  // An absent log and a throwing read both leave the text empty, so the other sources still count.
  // Parsing stays outside the try.
  try {
    if (auto bytes = readFile(workspace.agentDir() / "insert-log.tsv")) insertLog = *bytes;
  } catch (const std::exception&) {
    // An unreadable log counts nothing.
  }
  inputs.inserts = InsertLog::parse(insertLog);
  // The journal is stored by day, so the cut here is coarse: with a start of 2026-07-10T17:00:00Z
  // all of 2026-07-10 is read, its morning included. The exact bound is left to build, which gets
  // since and until.
  const auto firstDay = since.substr(0, 10);
  for (const auto& day : promiseJournal.days()) {
    if (day < firstDay) continue;
    auto observations = promiseJournal.day(day);
    inputs.promises.insert(inputs.promises.end(), std::make_move_iterator(observations.begin()),
                           std::make_move_iterator(observations.end()));
  }
  inputs.calls = calls.list();
  inputs.usage = UsageLedger(workspace).all();
  inputs.verdicts = ResolutionLedger(workspace).all();
  return inputs;
}

WeekCard::Week WeekCard::build(const Inputs& in,
                               const std::function<std::string(const std::string&)>& display,
                               const std::string& since, const std::string& until,
                               const std::string& timeZone) {
  Week week;
  // The builder takes whole ledgers and the bounds, so records outside the window may be passed
  // in.
  week.review = WeekReviewBuilder::build(in.inserts, in.usage, in.verdicts, in.promises, in.calls,
                                         display, since, until);
  week.calls = WeekCallReceipts::rows(in.calls, since, until, display, timeZone);
  return week;
}

std::string WeekCard::rangeLabel(const std::string& since, const std::string& until) {
  return shortDay(since) + " \u2013 " + shortDay(until);
}

std::string WeekCard::spaceName(const WeekReview::SpaceRollup& rollup) {
  return text::isolatedIfRightToLeft(rollup.display);
}

// Pieces with a zero count are left out before joining, so no stray separators appear and a rollup
// of zeros gives an empty string.
std::string WeekCard::spaceDetail(const WeekReview::SpaceRollup& r) {
  std::vector<std::string> pieces;
  if (r.draftsInserted > 0) pieces.push_back(counted(r.draftsInserted, "draft") + " typed");
  if (r.surfacedForgotten > 0) pieces.push_back(std::to_string(r.surfacedForgotten) + " surfaced");
  if (r.callsCaptured > 0) {
    auto piece = counted(r.callsCaptured, "call");
    // Commitments hang on the calls piece, so they show only when the space has at least one
    // captured call.
    if (r.callCommitments > 0) piece += " (" + counted(r.callCommitments, "commitment") + ")";
    pieces.push_back(piece);
  }
  // Either count opens this piece and the caught count always leads it, so a space with 2 kept and
  // none caught reads "0 promises caught, 2 kept".
  if (r.promisesCaught > 0 || r.promisesKept > 0) {
    auto piece = counted(r.promisesCaught, "promise") + " caught";
    if (r.promisesKept > 0) piece += ", " + std::to_string(r.promisesKept) + " kept";
    pieces.push_back(piece);
  }
  if (r.commitmentsCleared > 0)
    pieces.push_back(std::to_string(r.commitmentsCleared) + " marked done");
  if (r.catchesFixed > 0) pieces.push_back(counted(r.catchesFixed, "number") + " fixed");
  return text::join(pieces, " \u00b7 ");
}

// Callers pass whether call rows exist, not the count, since one row is enough to make the summary
// line a duplicate.
std::vector<WeekReceiptLine> WeekCard::shownLines(const WeekReview& review, bool hasCallRows) {
  auto lines = WeekReviewBuilder::receiptLines(review);
  if (hasCallRows)
    std::erase_if(lines, [](const auto& l) { return l.kind == WeekReceiptLine::Kind::calls; });
  return lines;
}

namespace {

std::optional<std::string> moreCalls(std::size_t callRows) {
  // This check must precede the subtraction: the counts are unsigned, so 2 - 3 would wrap to a
  // huge number. With 5 rows, 5 - 3 gives "2 more calls this week".
  if (callRows <= WeekCard::shownCalls) return std::nullopt;
  const auto more = callRows - WeekCard::shownCalls;
  return std::to_string(more) + (more == 1 ? " more call" : " more calls") + " this week";
}

}  // namespace

std::optional<std::string> WeekCard::overflowLine(std::size_t callRows) {
  if (const auto more = moreCalls(callRows)) return "  +" + *more;
  return std::nullopt;
}

// Joins the parts in the order they appear on the card: rows, overflow, then receipt lines with
// their attribution. It takes the overflow text from moreCalls, without the "  +" that
// overflowLine adds for the eye.
std::string WeekCard::accessibilityLabel(const WeekReview& review,
                                         const std::vector<WeekCallReceipt>& calls) {
  std::string label = review.headline();
  // The receipt total decides alone, so rows passed with a total of zero are not spoken.
  if (review.totalReceipts <= 0) return label + ". No receipts yet.";
  for (std::size_t i = 0; i < calls.size() && i < shownCalls; ++i) label += ". " + calls[i].text;
  if (const auto more = moreCalls(calls.size())) label += ". " + *more;
  for (const auto& line : shownLines(review, !calls.empty())) {
    label += ". " + line.text;
    if (line.attribution) label += ". " + *line.attribution;
  }
  return label;
}

std::string WeekCard::windowSubtitle(const WeekReview& review) {
  auto headline = review.headline();
  const std::string lead = "Lumo's week \u2014 ";
  // The lead is cut only when the headline really starts with it; any other headline is shown
  // whole.
  if (text::startsWith(headline, lead)) headline = headline.substr(lead.size());
  return rangeLabel(review.since, review.until) + " \u00b7 " + headline;
}

StyledText WeekCard::callRowText(const WeekCallReceipt& row, double bodySize, double indent) {
  const std::string bullet = "\u25cf";
  StyledText out;
  out.text = bullet + " " + row.text;
  out.runs.push_back({0, out.text.size(), regular(bodySize, PaletteColor::white82)});
  // Runs hold byte offsets, so the mark's end is its UTF-8 length, 3, not 1. This run overlaps the
  // full-length one before it and must follow it, as the later run decides the style.
  out.runs.push_back({0, bullet.size(), regular(bodySize - 3, PaletteColor::white82)});
  out.hangingIndent = indent;
  return out;
}

StyledText WeekCard::receiptLineText(const WeekReceiptLine& line, double bodySize,
                                     double attributionSize, double indent) {
  const auto glyph = glyphOf(line.kind);
  const std::string mark = glyph.text;
  StyledText out;
  out.text = mark + " " + line.text;
  out.runs.push_back({0, out.text.size(), regular(bodySize, PaletteColor::white82)});
  const double markSize = line.kind == WeekReceiptLine::Kind::calls ? bodySize - 3 : bodySize;
  out.runs.push_back({0, mark.size(), regular(markSize, glyph.color)});
  if (line.attribution) {
    // The start is taken before the text grows, so the grey run covers the newline and the
    // attribution and leaves the line above as it was.
    const auto start = out.text.size();
    out.text += "\n" + *line.attribution;
    out.runs.push_back({start, out.text.size(), regular(attributionSize, PaletteColor::white62)});
  }
  out.hangingIndent = indent;
  return out;
}

// Only reads the defaults. The caller has to store the returned key under lastShownKey, or the
// same week would qualify again.
std::optional<std::string> WeekCard::weeklyPushKey(const WeekReview& review,
                                                   const Defaults& defaults, bool blinded,
                                                   TimePoint now, const std::string& timeZone) {
  if (blinded) return std::nullopt;
  auto key = WeekReviewSchedule::weekKey(now, timeZone);
  if (!WeekReviewSchedule::shouldAutoSurface(review, defaults.optionalString(lastShownKey), key))
    return std::nullopt;
  return key;
}

std::chrono::milliseconds WeekCard::untilNextSlot(TimePoint now, const std::string& timeZone) {
  const auto fire = WeekReviewSchedule::nextWeeklyFire(now, timeZone);
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(fire - now);
  // The floor keeps a timer from firing again and again just before the slot: 200 ms left becomes
  // 1000 ms.
  return std::max(wait, std::chrono::milliseconds(1000));
}

bool WeekCard::catchUpDue(TimePoint now, const std::string& timeZone) {
  // If the next slot falls in another week, this week's is behind. From Saturday 2026-07-18 the
  // next Friday is in the following week, so true; from Wednesday 2026-07-15 it is in the same
  // week, so false.
  return WeekReviewSchedule::weekKey(WeekReviewSchedule::nextWeeklyFire(now, timeZone), timeZone) !=
         WeekReviewSchedule::weekKey(now, timeZone);
}

}  // namespace lumo
