/*
 * Runs the recap and its hand against a scratch workspace and reports each result to check as a
 * name and a bool. Two spaces are filled through the store and the ledger and a third is left
 * untouched; the later checks read that data, so the filling has to come first. The checks then
 * follow the data from the artifact's lists through the three renderings, the separation of spaces
 * and the empty case to the hand, the registry, the preview card and JSON.
 */
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/briefs/WeeklyStatusHand.hpp"
#include "kit/briefs/WeeklyStatusRecap.hpp"
#include "kit/hands/HandRegistry.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SelftestFolder.hpp"

namespace lumo {
namespace {

using Status = CommitmentResolution::Status;

const std::string kSpaceA = "halcyon";
const std::string kDisplayA = "Halcyon";
const std::string kSpaceB = "meridian";
const std::string kEmpty = "empty";
// Both markers begin with kMarkerStem and no other fixture text holds it, so a search for
// the stem finds space B's facts wherever they leak.
const std::string kMarkerStem = "ZORBA";
const std::string kOpenMarker = "ZORBAPLAINMARKERQ";
const std::string kDeliveredMarker = "ZORBAHANDEDOVERMARKQQ";
// Both ends are included and today is the last day. Of space A's two done stamps, 2 July falls
// inside and 1 May before the start.
const RecapPeriod kPeriod{"2026-06-15", "2026-07-05"};
const std::string kToday = "2026-07-05";

// Drops a std::exception from the step, so a fixture that could not be written shows up as failed
// checks instead of ending the run.
template <class Step>
void attempt(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// The source file is a filler, as the recap does not read it.
StoredCommitment owed(std::string description, std::string direction, std::string due) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  c.sourceFile = "x";
  return c;
}

// Needs the whole description to match, which suits facts expected word for word.
bool describes(const std::vector<RecapItem>& items, const std::string& description) {
  return std::any_of(items.begin(), items.end(),
                     [&](const RecapItem& i) { return i.description == description; });
}

// Matches part of a description, so a marker is found whatever text surrounds it.
bool mentions(const std::vector<RecapItem>& items, const std::string& fragment) {
  return std::any_of(items.begin(), items.end(),
                     [&](const RecapItem& i) { return text::contains(i.description, fragment); });
}

// Reads the list from the file itself, without going through the store or the ledger's own reader.
// Content that does not parse, or does not fit T, gives an empty list.
template <class T>
std::vector<T> decodedList(const std::filesystem::path& file) {
  const auto json = parseJson(readFile(file).value_or(""));
  if (!json) return {};
  try {
    return json->get<std::vector<T>>();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

void runWeeklyStatusRecapSelftest(const std::function<void(const std::string&, bool)>& check) {
  // Declared first and therefore destroyed last, after the store and the ledger that work in its
  // workspace.
  const SelftestFolder folder("lumo-recap-selftest-");
  const Workspace workspace =
      folder.workspace({{kSpaceA, kDisplayA}, {kSpaceB, "Meridian"}, {kEmpty, "Quiet Harbour"}});
  FileMemoryStore store(workspace);
  const ResolutionLedger ledger(workspace);
  attempt([&] {
    // Three items owed and one awaited. Resolving the prototype below takes it off the open list,
    // which leaves the two that the count check expects.
    store.addCommitments(kSpaceA, {owed("send Q3 invoice", "i_owe", "2026-06-20"),
                                   owed("ship the API docs", "i_owe", "2026-07-01"),
                                   owed("deliver the prototype", "i_owe", "2026-06-25"),
                                   owed("client signs the SOW", "they_owe", "2026-07-03")});
  });
  ledger.resolve(kSpaceA, "deliver the prototype", Status::done, std::nullopt,
                 "2026-07-02T10:00:00Z");
  // No commitment has this description: a done entry in the ledger is enough to make a delivered
  // item, so the date alone must keep this one out.
  ledger.resolve(kSpaceA, "kickoff call notes", Status::done, std::nullopt, "2026-05-01T10:00:00Z");
  attempt([&] {
    store.addCommitments(kSpaceB, {owed(kOpenMarker + " pay the vendor", "i_owe", "2026-07-01")});
  });
  // Space B's second marker travels through the ledger, which both spaces share, while the first
  // goes through B's own commitments. The two routes by which facts could cross are thus both
  // covered.
  ledger.resolve(kSpaceB, kDeliveredMarker + " launch the beta", Status::done, std::nullopt,
                 "2026-07-02T10:00:00Z");

  // Fixes the period, the day and the sources, so that two builds of one space can differ only in
  // segment and touches.
  const auto build = [&](const std::string& space, RecapSegment segment, std::int64_t touches) {
    return WeeklyStatusRecap::build(space, segment, kPeriod, kToday, workspace, store, ledger,
                                    touches);
  };
  const RecapArtifact main = build(kSpaceA, RecapSegment::clientStatus, 7);

  check("recap: delivered rolls up the resolution INSIDE the period",
        describes(main.delivered, "deliver the prototype"));
  check("recap: a resolution BEFORE the period is excluded from delivered",
        !describes(main.delivered, "kickoff call notes"));
  check("recap: open i_owe surfaces the still-open commitments", main.open.size() == 2);
  check("recap: a delivered (done) commitment is NOT also listed as open",
        !describes(main.open, "deliver the prototype"));
  // The invoice is due on 20 June and the docs on 1 July. The emptiness test comes first because
  // front on an empty vector is undefined.
  check("recap: open items sort overdue/soonest-first",
        !main.open.empty() && main.open.front().description == "send Q3 invoice");
  check("recap: they_owe surfaces as waiting",
        main.waiting.size() == 1 && main.waiting.front().description == "client signs the SOW");
  check("recap: activity count carried through", main.touches == 7);

  const std::string client = WeeklyStatusRecap::render(main);
  const std::string standup = WeeklyStatusRecap::render(build(kSpaceA, RecapSegment::standup, 7));
  const std::string study = WeeklyStatusRecap::render(build(kSpaceA, RecapSegment::studyReview, 7));
  const auto holds = [](const std::string& body, std::initializer_list<std::string> parts) {
    return std::all_of(parts.begin(), parts.end(),
                       [&](const std::string& part) { return text::contains(body, part); });
  };
  check("recap variant: client status leads with a status-update framing",
        holds(client,
              {"Status update \u2014 " + kDisplayA, "Delivered this period", "Waiting on you"}));
  check("recap variant: standup leads with shipped/in-flight framing",
        holds(standup, {"Standup \u2014 " + kDisplayA, "Shipped:", "In flight:"}));
  check("recap variant: study review leads with completed/to-study framing",
        holds(study, {"Study review \u2014 " + kDisplayA, "Completed:", "To study next:"}));
  check("recap variant: the 3 framings are pairwise DISTINCT text from identical data",
        client != standup && standup != study && client != study);
  check("recap variant: every framing still names the SAME delivered fact (data unchanged)",
        text::contains(client, "deliver the prototype") &&
            text::contains(standup, "deliver the prototype") &&
            text::contains(study, "deliver the prototype"));
  // Joined into one text, so a single search covers the three framings.
  const std::string all = client + standup + study;
  check("recap TAINT: space-B open commitment is ABSENT from space A's recap text",
        !text::contains(all, kOpenMarker));
  check("recap TAINT: space-B delivered item is ABSENT from space A's recap text",
        !text::contains(all, kDeliveredMarker));
  check("recap TAINT: space-B facts are absent from the ARTIFACT data too",
        !mentions(main.delivered, kMarkerStem) && !mentions(main.open, kMarkerStem) &&
            !mentions(main.waiting, kMarkerStem));
  const auto ledgerFile = decodedList<CommitmentResolution>(ledger.url());
  // An absence check also passes when the marker was never written, so its presence in the file is
  // shown separately.
  check("recap TAINT: the ledger genuinely holds the space-B canary (test is meaningful)",
        std::any_of(ledgerFile.begin(), ledgerFile.end(), [](const CommitmentResolution& r) {
          return text::contains(r.key, kDeliveredMarker);
        }));
  // Hands over the ledger with both spaces' entries, which leaves the key prefix as the one thing
  // keeping B out. Looking for the prototype as well shows that the filter has not simply dropped
  // everything.
  const auto rescoped = WeeklyStatusRecap::assemble(
      kSpaceA, kDisplayA, RecapSegment::clientStatus, kPeriod, kToday,
      decodedList<StoredCommitment>(workspace.spaceDir(kSpaceA) / "commitments.json"), ledgerFile,
      0);
  check(
      "recap TAINT: assemble re-scopes an UNFILTERED whole-ledger to space A only "
      "(defense-in-depth)",
      !mentions(rescoped.delivered, kMarkerStem) &&
          describes(rescoped.delivered, "deliver the prototype"));

  const RecapArtifact empty = build(kEmpty, RecapSegment::clientStatus, 0);
  check("recap empty: an untouched space yields isEmpty == true",
        empty.delivered.empty() && empty.open.empty() && empty.waiting.empty());
  // The check above looks at the lists themselves; this one shows that render takes its short path
  // for them, with the closing sentence and no section headings.
  const std::string emptyText = WeeklyStatusRecap::render(empty);
  check("recap empty: renders an honest 'nothing to report', not a fabricated status",
        text::contains(emptyText, "No tracked updates") &&
            !text::contains(emptyText, "Delivered this period"));

  auto hand = std::make_shared<WeeklyStatusHand>();
  HandRegistry registry;
  registry.registerHand(hand);
  const ActionScript script = hand->describe(main);
  check("recap hand: builds a T0 produce-artifact script on the .recap lane",
        script.tier == ActionTier::t0 && script.lane == ActionLane::recap());
  check("recap hand: payload carries the exact rendered artifact body", script.payload == client);
  check("recap hand: T0 auto-proceeds without any confirm",
        ActionGate().authorize(script, false, std::nullopt).label() == "autoProceed");
  // The registry's perform path: a gate with no earned trust authorizes, the lane's hand
  // runs the script, the gate records the outcome.
  const auto perform = [&](const ActionScript& s) {
    // A new gate for each call, so a run cannot build on what an earlier one recorded.
    ActionGate gate;
    return registry.perform(s, gate, false);
  };
  const auto produced = perform(script);
  // Null for another kind of outcome, which is why the check tests the pointer before it reads the
  // count.
  const auto* chars = std::get_if<HandOutcome::Produced>(&produced.value);
  check("recap hand: runs to .produced with the body's char count",
        chars && chars->chars == static_cast<std::int64_t>(text::characterCount(client)));
  // The empty text still has a header, a period line and a sentence, so its character count is
  // above zero and verify accepts the script.
  check("recap hand: an empty-space recap still produces an honest artifact (verify passes)",
        perform(hand->describe(empty)).is<HandOutcome::Produced>());
  check("recap hand: registry routes the .recap lane to the recap hand",
        registry.hand(ActionLane::recap()) != nullptr);

  // The counts follow from the fixture: the prototype is delivered, the invoice and the docs are
  // open, and the SOW is awaited.
  const auto card = main.previewCard();
  check("recap preview: the card counts 1 delivered, 2 open, 1 waiting over the rendered body",
        card.deliveredCount == 1 && card.openCount == 2 && card.waitingCount == 1 &&
            card.body == client);
  // Starts as false and stays so if encoding, parsing or decoding throws, since attempt swallows
  // the exception and the check then fails.
  bool roundTrip = false;
  attempt([&] { roundTrip = parseJson(Json(main).dump())->get<RecapArtifact>() == main; });
  check("recap artifact: a JSON encode and decode gives back the same artifact", roundTrip);
}

}  // namespace lumo
