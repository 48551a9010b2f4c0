#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/calls/CallHistoryReader.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/PromiseWatch.hpp"
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/Evidence.hpp"

namespace lumo {

// What one plan of the day card is made from, gathered on the main thread: the settings
// read, the actions the rows call and what the app holds in memory. The workspace itself
// is read by DayPlanKeeper::plan, on a worker.
struct DayPlanRequest {
  Workspace workspace;
  WaitingOnConfig waiting;
  AgingConfig aging;
  TimePoint now;
  std::set<std::string> drafted;  // spaces with a reply prepared
  AppNameLookup appNames;
  std::shared_ptr<const CallHistoryReader> calls;
  std::optional<PromiseSection> promises;
  DayCardActions actions;
  std::shared_ptr<const EvidenceIndex> evidence;
  DayCardPages pages;
};

// The day card's last plan, kept with what it was made from, so a summon shows a card at
// once whatever the workspace's size and a plan is made again only when something it reads
// changed: the stamps of its files (the ledgers, the store, every space's header,
// commitments, staged proposals and signals: a stat of each) and the request's other
// inputs. What each file gave is kept too, keyed by its stamp, so a change decodes only the
// files that changed (a ledger, one space's commitments, a new space's files) and the plan
// is composed again from the kept pieces: the changed spaces' summaries (the records each
// could show) merged with the other spaces of their parts, and the card from every part's
// merged rows. A later page ("more") keeps to those too: each space's open stale and
// waiting rows are kept in the card's order, and the page's further rows are the first of
// them merged across spaces. The pieces keep only what the plan reads of a record, packed, not
// the files' records whole. The store's own files changing (a database's, or which store the
// workspace names) reads every space's commitments again. The recent calls are listed
// afresh each time; the title and date follow the clock. Safe to call from any thread;
// `plan` blocks and belongs on a worker.
class DayPlanKeeper {
 public:
  // The spaces' summaries are merged in this many parts (each space's by its id), and the
  // card from the parts: a change composes its space, its part and the parts' rows, not
  // every space's.
  static constexpr std::size_t kParts = 32;

  explicit DayPlanKeeper(std::size_t parts = kParts);
  ~DayPlanKeeper();

  struct Made {
    DayCardPlan plan;
    std::uint64_t version = 0;  // changes whenever the plan's rows may have
    bool read = false;          // composed anew: something it reads had changed
  };

  // The plan the request's inputs give: the kept one when none of them changed, else one
  // composed from the kept pieces once the files that changed are decoded, then kept.
  Made plan(const DayPlanRequest& request);
  // The last plan made, with its title and date for `now`; none before the first, when it
  // was made on another day or for later pages, or when it showed nothing (a day that
  // filled since would stay hidden behind the empty card).
  std::optional<Made> kept(TimePoint now) const;
  // Plans composed anew so far (after a change to a file or to the other inputs).
  int reads() const;
  // The files the last `plan` decoded, in the order it read them.
  std::vector<std::filesystem::path> decodedLast() const;
  // The spaces whose summary (the records a plan could show of them) the last `plan` made
  // again: those whose records, name, verdicts or snoozes changed; every space when what
  // all rows depend on did (the day, a setting, the operator's name). A later page makes
  // none: its further rows are merged from each space's rows kept in the card's order.
  std::vector<std::string> summarizedLast() const;
  // The spaces of the parts the last `plan` merged again: those of the parts of the spaces
  // it summarized, or whose spaces came or went; none when every record was composed (two
  // spaces holding one key).
  std::vector<std::string> mergedLast() const;
  // The part a space's summary is merged in.
  std::size_t partOf(const std::string& space) const;
  // The next plan decodes every file again, and nothing is kept to show before it.
  void forget();

  // A whole read's plan for the request, as `plan` makes it when anything changed.
  static DayCardPlan planFromRead(const DayPlanRequest& request);
  // A whole read kept to plan several requests that differ in their pages alone (a card and
  // its "more" pages): each plan equals planFromRead's while the files stay as they were read.
  class WholeRead {
   public:
    explicit WholeRead(const DayPlanRequest& request);
    DayCardPlan plan(const DayPlanRequest& request) const;

   private:
    DaySources sources_;
    std::vector<StagedProposal> proposals_;
  };

 private:
  static std::string inputsOf(const DayPlanRequest& request);

  // What each file gave, by its stamp; only `plan` touches it, under `reading_`.
  struct Pieces;
  const std::size_t parts_;
  std::mutex reading_;
  std::unique_ptr<Pieces> pieces_;
  std::vector<std::filesystem::path> decodedLast_;  // under mutex_
  std::vector<std::string> summarizedLast_;         // under mutex_
  std::vector<std::string> mergedLast_;             // under mutex_
  bool dropPieces_ = false;                         // under mutex_: `forget` was called

  mutable std::mutex mutex_;
  std::optional<DayCardPlan> core_;  // made without the recent calls
  std::string coreText_;             // what it shows, to tell a read that changed nothing
  std::string inputs_, today_;
  std::optional<PromiseSection> promises_;
  std::shared_ptr<const EvidenceIndex> evidence_;
  DayCardPages pages_;
  std::optional<CardSection> recentCalls_;
  std::string recentCallsText_;
  std::uint64_t version_ = 0;
  int reads_ = 0;
};

}  // namespace lumo
