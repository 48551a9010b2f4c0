#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/calls/CallRecord.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/ObligationRouter.hpp"
#include "kit/obligations/ProactiveEngine.hpp"
#include "kit/obligations/PromiseWatch.hpp"
#include "kit/obligations/WaitingOn.hpp"
#include "kit/ui-models/CardSection.hpp"
#include "kit/ui-models/EveningReceipt.hpp"
#include "kit/ui-models/Evidence.hpp"
#include "kit/ui-models/RecordIndices.hpp"

namespace lumo {

class Defaults;

// A commitment staged for the operator's keep-or-reject.
struct StagedProposal {
  std::string space;
  std::string display;
  StoredCommitment commitment;
};

// What one summon reads, each file once: every listed space's commitments (the store the
// workspace names), the resolution and snooze ledgers and the settings the rules need.
struct DaySources {
  std::string today;                                                 // the local day key
  std::map<std::string, std::vector<StoredCommitment>> commitments;  // by space id
  std::map<std::string, std::string> displays;
  std::vector<CommitmentResolution> resolutions;  // every verdict, in ledger order
  ResolutionIndex latest{resolutions};            // the latest verdict of each key
  std::set<std::string> snoozedToday;
  WaitingOnConfig waiting;
  AgingConfig aging;
  std::string operatorName;
  // What the others owe and the self-tasks, split once for the nudges and waiting rows, as
  // references into `commitments`: an item is made only where its row is (hence no copy of
  // a DaySources, whose references would point into the original).
  WaitingRefs partition;

  DaySources() = default;
  DaySources(DaySources&&) = default;
  DaySources& operator=(DaySources&&) = default;
  DaySources(const DaySources&) = delete;
  DaySources& operator=(const DaySources&) = delete;

  static DaySources read(const Workspace& workspace, const Defaults& defaults, TimePoint now);
  // The same with the settings already read, for a reader off the settings' thread.
  static DaySources read(const Workspace& workspace, WaitingOnConfig waiting, AgingConfig aging,
                         TimePoint now);
  // The same from pieces already read (a keeper's, by file): the rest is worked out here,
  // as `read` does it.
  static DaySources from(std::map<std::string, std::vector<StoredCommitment>> commitments,
                         std::map<std::string, std::string> displays,
                         std::vector<CommitmentResolution> resolutions,
                         std::set<std::string> snoozedToday, WaitingOnConfig waiting,
                         AgingConfig aging, std::string operatorName, std::string today);
  std::string display(const std::string& space) const;
};

// What the rows of the day card do; the delegate fills these in. An action left empty
// leaves its control off (the review section needs keep and reject to exist at all).
struct DayCardActions {
  CardSection::ItemAction keepProposal, rejectProposal;
  CardSection::ItemAction done, dismiss, snooze, act, forgotten, openCallOrigin;
  std::function<void(const BriefItem&, const CorrectionVerb&)> correct;
  std::function<std::vector<RefileTarget>(const BriefItem&)> refileTargets;
  CardSection::ItemAction markDelivered, markWaitingDismissed, chase;
  CardSection::ItemAction staleDone, staleLetGo, keepStale;
  CardSection::ItemAction reopenCall;  // a recent-call row: its `space` is the call's start
  // The next page of the stale or the waiting rows (none: those sections show only their
  // first rows, with the count of the rest).
  std::function<void()> moreStale, moreWaiting;
  // A caught promise's "Done" and "Dismissed", with the row as the promise watch made it.
  std::function<void(const PromiseRow&)> promiseDone, promiseDrop;
};

// Facts the triage needs that rows do not carry, by commitment key.
struct TriageFacts {
  std::optional<std::string> due;
  std::optional<std::string> observedAt;
  bool openable = false;
};
using TriageIndex = std::unordered_map<std::string, TriageFacts>;

// How many rows the long sections show: a section of thousands shows its first rows, and
// "more" pages the next ones in.
struct DayCardPages {
  static constexpr std::size_t page = 8;
  std::size_t stale = page;
  std::size_t waiting = page;
  bool operator==(const DayCardPages&) const = default;
};

// Open rows a keeper left out of a plan's sources because they cannot be among the rows
// shown: counted in the sections' "more" and in the ranking's "rest of today", never made.
struct DayCardUnlisted {
  std::size_t stale = 0;
  std::size_t waiting = 0;
};

// Of one space's records, those a plan with given pages could show whatever the other
// spaces hold (by index, in order), and the open rows of the space left out.
struct SpaceShown {
  std::vector<std::uint32_t> records;
  DayCardUnlisted unlisted;
};

// Every open stale and waiting row of one space, in the card's order, by record index: the
// rows of a page further than a summary keeps, taken by merging the spaces' runs.
struct SpaceOrder {
  RecordIndices stale, waiting;
  std::vector<bool> prominent;  // of each waiting row
};

// The day card as values: its sections in order, title, footer and end-state date.
struct DayCardPlan {
  std::string title;
  std::vector<CardSection> sections;
  std::string footer;
  std::string endStateDate;
  int workCount = 0;
  int proposalCount = 0;
  bool empty = false;  // nothing to show: the caller shows the done card or the notice
  std::vector<Nudge> workNudges;
  bool hasDecisions() const;
};

struct DayCardComposer {
  static constexpr std::size_t maxUrgent = 6;
  static constexpr std::size_t maxOthers = 4;
  static constexpr int bodyClip = 120;
  static constexpr int staleClip = 108;
  static constexpr const char* footer =
      "one shoulder, every company \u2014 nothing slips between them";
  static constexpr const char* proposalReason =
      "Lumo staged this from your day \u00b7 Keep confirms it \u00b7 Not real never proposes it "
      "again";
  static constexpr const char* draftReadyPrefix = "\u2713 Lumo already wrote your reply \u00b7 ";

  // Open nudges of every space: self-tasks count as owed (in memory only), resolved and
  // today-snoozed ones are left out.
  static std::vector<Nudge> currentNudges(const DaySources& sources);
  static std::vector<WaitingItem> waitingItems(const DaySources& sources);

  // Aging nudges go stale; of the rest the first 6 urgent (2 and up) then the first 4 others.
  struct NudgeSplit {
    std::vector<Nudge> work;
    std::vector<Nudge> stale;
  };
  static NudgeSplit split(std::vector<Nudge> nudges);
  // split(currentNudges(sources)) with only the kept nudges made: a large day owes
  // thousands of records and shows ten of them beside its stale ones.
  static NudgeSplit openSplit(const DaySources& sources);

  static std::string dateText(const Nudge& nudge, const std::string& today);
  static std::string reasonLine(const Nudge& nudge, const std::string& today,
                                const std::optional<ObligationCTA>& cta);
  // The first-paint row of a work nudge; `people` route it, a prewarmed draft of the space
  // prefixes the reason of a reply.
  // With `evidence` the row carries it and routes with the citation and last context.
  static BriefItem workRow(const Nudge& nudge, const std::string& today,
                           const std::vector<std::string>& people, bool draftReady,
                           const EvidenceEntry* evidence = nullptr);
  static BriefItem proposalRow(const StagedProposal& proposal, const AppNameLookup& appNames);

  static std::optional<CardSection> reviewSection(std::vector<BriefItem> rows,
                                                  const DayCardActions& actions);
  static std::optional<CardSection> workSection(std::vector<BriefItem> rows, bool withReview,
                                                const DayCardActions& actions);
  // The stale and waiting rows, those whose keys are `excluding` left out, the first `limit`
  // of the rest made and the others counted for "more".
  static std::optional<CardSection> staleSection(const std::vector<Nudge>& nudges,
                                                 const std::string& today,
                                                 const DayCardActions& actions,
                                                 const std::set<std::string>& excluding = {},
                                                 std::size_t limit = SIZE_MAX);
  static std::optional<CardSection> waitingSection(const std::vector<WaitingItem>& items,
                                                   const DayCardActions& actions,
                                                   const std::set<std::string>& excluding = {},
                                                   std::size_t limit = SIZE_MAX);
  // The same over a day's waiting records: the rows made only for those shown.
  static std::optional<CardSection> waitingSection(const WaitingRefs& refs,
                                                   const std::vector<WaitingRefs::Ref>& waiting,
                                                   const DayCardActions& actions,
                                                   const std::set<std::string>& excluding = {},
                                                   std::size_t limit = SIZE_MAX);
  static BriefItem waitingRow(const WaitingItem& item);
  // The day's waiting records not snoozed today, in order.
  static std::vector<WaitingRefs::Ref> unsnoozedWaiting(const DaySources& sources);

  // One informational row per call of the last day, newest first, at most two; acting on a
  // row reopens that call's summary. No recent call: no section. `timeZone` names the days
  // ("" for the process's zone).
  static constexpr int recentCallCap = 2;
  static std::optional<CardSection> recentCallSection(const std::vector<CallRecord>& calls,
                                                      TimePoint now, const std::string& timeZone,
                                                      const DayCardActions& actions);

  // The caught promises as day-card rows; "Done" and "Dismissed" hand the watch its own row
  // back. Without both verbs the rows would lie: no section.
  static std::optional<CardSection> promiseSection(const std::optional<PromiseSection>& promises,
                                                   const DayCardActions& actions);

  static TriageIndex triageRankIndex(
      const std::map<std::string, std::vector<StoredCommitment>>& commitments);
  static std::optional<CardSection> filteredSection(std::optional<CardSection> section,
                                                    const std::set<std::string>& excluding);
  // Sections in order: recent call, review, "Today, in order", work, stale, promise,
  // waiting; the ranked rows leave work, stale and waiting.
  static std::vector<CardSection> compose(
      std::optional<CardSection> recentCall, std::optional<CardSection> review,
      std::optional<CardSection> work, std::optional<CardSection> stale,
      std::optional<CardSection> promise, std::optional<CardSection> waiting,
      const std::string& today, const TriageIndex& index, const DayCardActions& actions);

  static std::string greeting(int hour);
  // "Friday, December 11" style: "EEEE, MMM d" in en_US and the local zone.
  static std::string endStateDateString(TimePoint now);

  // The whole plan card from what was read. `people` gives a space's known people,
  // `draftReady` whether a reply is prewarmed for a space. The ranking sees every open row;
  // the stale and waiting sections make only the rows `pages` shows.
  static DayCardPlan plan(const DaySources& sources, const std::vector<StagedProposal>& proposals,
                          TimePoint now, const DayCardActions& actions,
                          const std::function<std::vector<std::string>(const std::string&)>& people,
                          const std::function<bool(const std::string&)>& draftReady,
                          const AppNameLookup& appNames, const EvidenceIndex* evidence = nullptr,
                          std::optional<CardSection> promise = std::nullopt,
                          std::optional<CardSection> recentCall = std::nullopt,
                          const DayCardPages& pages = {}, const DayCardUnlisted& unlisted = {});

  // Each space's records that `plan` could show with `pages` whatever other spaces hold:
  // its first open rows of each group as the card orders them, its first waiting rows by
  // the ranking, every record whose description another of its records shares (they share
  // a key), and the count of its open stale and waiting rows left out. A plan made from
  // only these records, given those counts, equals the plan of every record, while no
  // space id holds "|" (two spaces' records could then share a key).
  // With `orders`, each space's order of its open stale and waiting rows too.
  static std::map<std::string, SpaceShown> shownBySpace(
      const DaySources& sources, const DayCardPages& pages,
      std::map<std::string, SpaceOrder>* orders = nullptr);
  // The same with every space of `sources` taken as one: their first rows together, so
  // spaces summarized apart are merged into one part the card is composed from.
  static std::map<std::string, SpaceShown> shownTogether(const DaySources& sources,
                                                         const DayCardPages& pages);

  // One space's rows for `firstRows`: its id and display as the plan's sources hold them,
  // its order (shownBySpace's) and its records, made one at a time by index.
  struct SpaceRun {
    const std::string* id = nullptr;
    const std::string* display = nullptr;
    const SpaceOrder* order = nullptr;
  };
  using RecordAt = std::function<StoredCommitment(std::size_t run, std::uint32_t index)>;
  struct FirstRows {
    std::vector<std::pair<std::size_t, std::uint32_t>> stale, waiting;  // (run, index)
  };
  // The first `stale` open stale rows and the first `waiting` waiting rows of every space
  // together, in the card's order: the spaces' sorted runs merged through a heap, so only
  // each run's head and the rows taken are made, however many spaces and pages. `runs` in
  // the spaces' id order (which breaks ties, as in the card).
  static FirstRows firstRows(const std::vector<SpaceRun>& runs, std::size_t stale,
                             std::size_t waiting, const RecordAt& recordAt,
                             const std::string& today, int staleAfterDays);
};

}  // namespace lumo
