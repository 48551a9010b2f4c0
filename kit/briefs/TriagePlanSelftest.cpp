/*
 * Exercises the triage and the snoozing that feeds it, reporting each expectation to the callback.
 * The first part is pure: hand-made inputs go through score, reason and tie-breaks, then a list of
 * five goes through ranking, splitting and snoozing. The last part writes to a snooze ledger in a
 * temporary folder, and its steps build on each other: snooze, snooze again, look at tomorrow,
 * undo. Those steps must keep their order, while the checks before them only read constant
 * fixtures.
 */
#include <algorithm>
#include "kit/briefs/TriagePlan.hpp"
#include "kit/memory/SelftestFolder.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {
namespace {

// Three consecutive days: scoring uses the middle one, and the outer two show that a snooze holds
// for its own day alone.
constexpr const char* kToday = "2026-07-16";
constexpr const char* kYesterday = "2026-07-15";
constexpr const char* kTomorrow = "2026-07-17";

// Display and description derive from `space`, so the space alone decides the key: "acme" gives
// "acme|the acme item". Items meant to be distinct need different spaces.
TriageInput item(const std::string& space, const std::string& direction,
                 std::optional<std::string> due, bool openable,
                 std::optional<std::string> observed = std::nullopt) {
  return {space,     "Display " + space, "the " + space + " item",
          direction, std::move(due),     std::move(observed),
          openable};
}

// Fills in score and reason as the ranking would for `kToday`, so that `orderBefore` can be tested
// on single pairs.
RankedTriageItem ranked(const TriageInput& input) {
  return {input, TriagePlan::score(input, kToday), TriagePlan::reason(input, kToday)};
}

// A set hides duplicates, so a check that nothing is doubled has to compare sizes as well.
std::set<std::string> keysOf(const std::vector<RankedTriageItem>& items) {
  std::set<std::string> keys;
  for (const auto& i : items) keys.insert(i.key());
  return keys;
}

bool containsKey(const std::vector<RankedTriageItem>& items, const std::string& key) {
  return std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.key() == key; });
}

}  // namespace

// Every use of the ledger below sits behind `folder.ok()`: if the folder could not be made, those
// checks report false and the rest still run.
void runTriagePlanSelftest(const std::function<void(const std::string&, bool)>& check) {
  const std::string overdue = "2026-07-10", future = "2026-08-01";
  const auto score = [](const TriageInput& i) { return TriagePlan::score(i, kToday); };
  const auto reason = [](const TriageInput& i) { return TriagePlan::reason(i, kToday); };

  // These share one space and so one key, which does no harm because each is scored and explained
  // alone and they are never ranked together.
  const auto overdueMine = item("acme", "i_owe", overdue, true);
  const auto overdueTheirs = item("acme", "they_owe", overdue, false);
  const auto todayMine = item("acme", "i_owe", std::string(kToday), false);
  const auto todayTheirs = item("acme", "they_owe", std::string(kToday), false);
  const auto futureMine = item("acme", "i_owe", future, false);
  const auto undatedMineOpenable = item("acme", "i_owe", std::nullopt, true);
  const auto undatedTheirsOpenable = item("acme", "they_owe", std::nullopt, true);
  const auto undatedTheirs = item("acme", "they_owe", std::nullopt, false);
  // Free text is not a calendar date, so the score of 1 comes from the direction alone.
  const auto freeform = item("acme", "i_owe", std::string("next week"), false);
  const auto undatedMine = item("acme", "i_owe", std::nullopt, false);

  check("triage.score: overdue i_owe openable \u21D2 3+1+1 = 5", score(overdueMine) == 5);
  check("triage.score: overdue they_owe not-openable \u21D2 3", score(overdueTheirs) == 3);
  check("triage.score: due-today i_owe \u21D2 2+1 = 3", score(todayMine) == 3);
  check("triage.score: due-today they_owe \u21D2 2", score(todayTheirs) == 2);
  check("triage.score: dated-future i_owe (not overdue/today) \u21D2 iOwe only = 1",
        score(futureMine) == 1);
  check("triage.score: no-due i_owe openable \u21D2 1+1 = 2", score(undatedMineOpenable) == 2);
  check("triage.score: they_owe openable no-due \u21D2 openable only = 1",
        score(undatedTheirsOpenable) == 1);
  // An item counted as both overdue and due today would reach 3 + 2 = 5; the expected 3 rules that
  // out.
  check(
      "triage.score: overdue and due-today are mutually exclusive (overdue wins, no double "
      "count)",
      TriagePlan::isOverdue(overdueTheirs, kToday) &&
          !TriagePlan::isDueToday(overdueTheirs, kToday) &&
          TriagePlan::isDueToday(todayTheirs, kToday) &&
          !TriagePlan::isOverdue(todayTheirs, kToday) && score(overdueTheirs) == 3);
  check("triage.score: a freeform due never string-compares as overdue/today (iOwe only)",
        score(freeform) == 1 && !TriagePlan::isOverdue(freeform, kToday) &&
            !TriagePlan::isDueToday(freeform, kToday));

  check("triage.reason: overdue \u21D2 'overdue'", reason(overdueTheirs) == "overdue");
  check("triage.reason: due today \u21D2 'due today'", reason(todayTheirs) == "due today");
  // This item is openable too, so the check also pins that owing takes precedence over "ready to
  // open".
  check("triage.reason: undated i_owe \u21D2 'you owe \u00B7 <display>'",
        reason(undatedMineOpenable) == "you owe \u00B7 Display acme");
  check("triage.reason: openable they_owe \u21D2 'ready to open'",
        reason(undatedTheirsOpenable) == "ready to open");
  check("triage.reason: plain they_owe \u21D2 'waiting \u00B7 <display>'",
        reason(undatedTheirs) == "waiting \u00B7 Display acme");

  {
    // Both dates lie after today and both items score 1, which leaves the due date to decide. Each
    // pair in this block is tested in both directions, so an order that answers true either way
    // fails.
    const auto sooner = ranked(item("a", "i_owe", std::string("2026-07-20"), false));
    const auto later = ranked(item("b", "i_owe", future, false));
    check("triage.tiebreak: equal score \u21D2 the sooner-due item ranks first",
          TriagePlan::orderBefore(sooner, later) && !TriagePlan::orderBefore(later, sooner));
    const auto recent = ranked(item("a", "i_owe", std::nullopt, false, "2026-07-15T10:00:00Z"));
    const auto older = ranked(item("b", "i_owe", std::nullopt, false, "2026-07-14T10:00:00Z"));
    check(
        "triage.tiebreak: equal score + no due \u21D2 the more-recently-observed item ranks "
        "first",
        TriagePlan::orderBefore(recent, older) && !TriagePlan::orderBefore(older, recent));
    // The dated item has the larger key, "b", so falling through to the key comparison would put
    // the undated one first.
    const auto dated = ranked(item("b", "i_owe", future, false));
    const auto undated = ranked(item("a", "i_owe", std::nullopt, false));
    check(
        "triage.tiebreak: a dated item outranks an undated one at equal score (nil due sorts "
        "last)",
        TriagePlan::orderBefore(dated, undated) && !TriagePlan::orderBefore(undated, dated));
  }

  // The numbers on the right are the scores. West (due today and owed, 2 + 1) and centre (overdue,
  // 3) tie, and centre's earlier date puts it ahead, so the full order is east, centre, west,
  // north, south.
  const std::vector<TriageInput> five = {
      item("north", "i_owe", std::nullopt, false),                   // 1
      item("east", "i_owe", overdue, true),                          // 5
      item("south", "they_owe", std::nullopt, false),                // 0
      item("west", "i_owe", std::string(kToday), false),             // 3
      item("centre", "they_owe", std::string("2026-07-05"), false),  // 3
  };
  const std::set<std::string> none;
  const auto plan = TriagePlan::rank(five, kToday, none);
  check("triage.rank: the overdue openable i_owe leads the plan",
        !plan.empty() && plan.front().key() == five[1].key() && plan.front().score == 5);
  check("triage.rank: the zero-score they_owe promise sinks to the bottom",
        !plan.empty() && plan.back().key() == five[2].key() && plan.back().score == 0);
  // is_sorted fails only where a later score is higher than the one before it, so the equal
  // neighbours in 5, 3, 3, 1, 0 pass.
  check("triage.rank: scores are monotonically non-increasing down the list",
        plan.size() == 5 &&
            std::is_sorted(plan.begin(), plan.end(),
                           [](const auto& a, const auto& b) { return a.score > b.score; }));

  // A cap of 3 puts east, centre and west on top and leaves north and south.
  const auto split = TriagePlan::plan(five, kToday, none, 3);
  check("triage.plan: top honors the cap (\u22643)", split.top.size() == 3);
  // The sizes are tested first, because `plan.begin() + 3` needs at least three items. The
  // comparison covers score and reason as well as the input.
  check("triage.plan: rest is the remainder",
        split.rest.size() == 2 && plan.size() == 5 &&
            std::equal(split.rest.begin(), split.rest.end(), plan.begin() + 3));
  const auto topSet = keysOf(split.top), restSet = keysOf(split.rest);
  check("triage.plan: a top item NEVER reappears in the rest (dedup is structural)",
        std::none_of(topSet.begin(), topSet.end(),
                     [&](const auto& k) { return restSet.count(k) != 0; }));
  std::set<std::string> all, both = topSet;
  for (const auto& i : five) all.insert(i.key());
  both.insert(restSet.begin(), restSet.end());
  // The union shows that no key is missing, and the summed sizes show that none is there twice: 3
  // + 2 = 5.
  check(
      "triage.plan: top \u222A rest is exactly the whole live set (nothing dropped, nothing "
      "doubled)",
      both == all && split.top.size() + split.rest.size() == five.size());
  check("triage.plan: topKeys matches the top slice's keys",
        TriagePlan::topKeys(five, kToday, none, 3) == topSet);
  // As many items as the cap allows, so this is the largest list that still leaves the rest empty.
  const auto whole = TriagePlan::plan(five, kToday, none, TriagePlan::topCap);
  check("triage.plan: default cap is 5 (fewer items \u21D2 all in top, empty rest)",
        TriagePlan::topCap == 5 && whole.top.size() == 5 && whole.rest.empty());

  // West, one of the two items scoring 3. Taken from the middle of the ranking, it leaves
  // neighbours on both sides that must stay.
  const std::string snoozedKey = five[3].key();
  const auto withoutSnoozed = TriagePlan::rank(five, kToday, {snoozedKey});
  check("triage.snooze: a snoozed-today item is excluded from the ranked plan entirely",
        withoutSnoozed.size() == 4 && !containsKey(withoutSnoozed, snoozedKey));
  check("triage.snooze: the un-snoozed items still rank (only the snoozed one drops)",
        withoutSnoozed.size() == 4 && containsKey(withoutSnoozed, five[0].key()) &&
            containsKey(withoutSnoozed, five[1].key()) &&
            containsKey(withoutSnoozed, five[2].key()) &&
            containsKey(withoutSnoozed, five[4].key()));
  // The cap of 2 splits the remaining four evenly into east and centre, then north and south, so
  // both halves have content to search.
  const auto snoozedSplit = TriagePlan::plan(five, kToday, {snoozedKey}, 2);
  check("triage.snooze: excluded from BOTH the top and the rest (not merely ranked low)",
        !containsKey(snoozedSplit.top, snoozedKey) && !containsKey(snoozedSplit.rest, snoozedKey) &&
            snoozedSplit.top.size() + snoozedSplit.rest.size() == 4);

  // One entry per day, with keys in the same "<space>|<description>" form that `TriageInput::key`
  // builds.
  const std::vector<SnoozeEntry> entries = {{"acme|send deck", kToday},
                                            {"beta|call back", kYesterday}};
  check("snooze.today: only entries stamped today count as snoozed-today",
        Snoozes::snoozedToday(entries, kToday) == std::set<std::string>{"acme|send deck"});
  check("snooze.tomorrow: the same set is empty tomorrow (the item is back on the plan)",
        Snoozes::snoozedToday(entries, kTomorrow).empty());
  // The two negative cases each get one half right: a known key on the wrong day, once stamped
  // yesterday and asked for today, once the reverse.
  check("snooze.isSnoozedToday: matches key + day",
        Snoozes::isSnoozedToday(entries, "acme|send deck", kToday) &&
            !Snoozes::isSnoozedToday(entries, "beta|call back", kToday) &&
            !Snoozes::isSnoozedToday(entries, "acme|send deck", kYesterday));
  check("snooze.prune: drops every day but today",
        Snoozes::prune(entries, kToday) == std::vector<SnoozeEntry>{entries[0]});

  // Declared before the workspace and the ledger, so it is destroyed after both of them.
  const SelftestFolder folder("lumo-snooze-");
  const Workspace workspace(folder.path());
  const SnoozeLedger ledger(workspace);
  const auto& target = five[3];
  // The ledger receives space and description separately, and the check below looks for the joined
  // key, so both sides must build it alike.
  if (folder.ok()) ledger.snooze(target.space, target.description, kToday);
  check(
      "snooze.ledger: after snooze, the key is off today's plan",
      folder.ok() && ledger.snoozedToday(kToday).count(target.key()) == 1 &&
          !containsKey(TriagePlan::rank(five, kToday, ledger.snoozedToday(kToday)), target.key()));
  // Repeats the call above unchanged; the ledger must still hold one entry in total, not one per
  // call.
  if (folder.ok()) ledger.snooze(target.space, target.description, kToday);
  check("snooze.ledger: re-snoozing the same day is idempotent (no duplicate)",
        folder.ok() && ledger.all().size() == 1);
  // The entry is still in the ledger at this point, so it is the question about another day that
  // brings all five items back.
  check("snooze.ledger: it is BACK tomorrow (natural expiry, no field on the commitment)",
        folder.ok() && ledger.snoozedToday(kTomorrow).empty() &&
            TriagePlan::rank(five, kTomorrow, ledger.snoozedToday(kTomorrow)).size() == 5);
  // Undoing takes the joined key and the day, unlike `snooze`. It needs the entry written above,
  // so it comes last.
  if (folder.ok()) ledger.unsnooze(target.key(), kToday);
  check("snooze.ledger: un-snooze (Undo / bring back today) drops the entry",
        folder.ok() && ledger.snoozedToday(kToday).count(target.key()) == 0);
}

}  // namespace lumo
