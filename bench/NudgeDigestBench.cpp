// The open nudges' digest on 500 spaces of 500 commitments with 90,000 verdicts, beside
// raw baselines measured in the same run:
//   an update at rest                      vs  a stat of every file the nudges come from
//   a check of the ledger 100 ms after a verdict, the first and the next  vs  a stat of it
//   an update after one verdict            vs  reading and decoding the ledger once
//   an update after one space's change     vs  reading and decoding that space's file once
//   the whole read every change made before vs  reading and decoding every file once
//   the switch card's open rows at its offer (perception worker): the ledgers followed, at
//   rest and after a verdict, and decoded whole as each offer did before  vs  reading and
//   decoding the ledger once; with the peak each took and the table kept at rest
//   the verdict table made from a whole ledger, and its overlay folded in: the peak each
//   took beside the table it made (more than the table and its sorted keys is a copy)
//   what the digest keeps at rest by the length of the keys (descriptions of about 30 and
//   of 256 bytes), and of it the verdict table
// and the day card's plan after one change, at 200 and 500 spaces of 500 commitments (37,000
// and 90,000 verdicts), with the peak memory the change took above what was resident:
//   a whole read, as every change made before    vs  reading and decoding every file once
//   the kept plan after one space's change       vs  reading and decoding that space's file
//   the kept plan after one verdict              vs  reading and decoding the ledger once
//   the kept plan after one verdict at 500x500   vs  the same in the empty workspace
//   the kept plan after one snooze at 500x500    vs  the same in the empty workspace
//   the kept plan after a page further than any asked since, of stale and of waiting rows
//   (merged from every space's kept order)       vs  reading and decoding every file once
//   the kept plan back to the first page         vs  reading and decoding every file once
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/DayWorkspace.hpp"
#include "kit/base/FileStamp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Heap.hpp"
#include "kit/drafting/SwapComposer.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Settlements.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/DayPlanKeeper.hpp"
#include "kit/ui-models/DaySourceFiles.hpp"
#include "kit/ui-models/EveningReceipt.hpp"
#include "kit/ui-models/LedgerCards.hpp"
#include "kit/ui-models/NudgeDigest.hpp"
#include "kit/ui-models/ReceiptKeeper.hpp"
#include "kit/ui-models/WeekCard.hpp"
#include "kit/ui-models/WeekCardKeeper.hpp"

using namespace lumo;

namespace {

bench::DayWorkspace& day() {
  static const auto made = [] {
    auto d = std::make_unique<bench::DayWorkspace>(500, 500, 90000);
    d->workspace.scaffold("ana");
    return d;
  }();
  return *made;
}

TimePoint now() { return std::chrono::system_clock::now(); }

NudgeDigest& digest() {
  static NudgeDigest made;
  made.update(day().workspace, WaitingOnConfig{}, AgingConfig{}, now());
  return made;
}

void BM_RawStatSources(benchmark::State& state) {
  const auto& workspace = day().workspace;
  for (auto _ : state) benchmark::DoNotOptimize(DaySourceFiles::stamp(workspace));
}

void BM_DigestAtRest(benchmark::State& state) {
  auto& kept = digest();
  for (auto _ : state) {
    const auto pass = kept.update(day().workspace, WaitingOnConfig{}, AgingConfig{}, now());
    if (!pass.unchanged()) state.SkipWithError("an update at rest decoded something");
  }
}

void BM_RawDecodeLedger(benchmark::State& state) {
  const ResolutionLedger ledger(day().workspace);
  for (auto _ : state) benchmark::DoNotOptimize(decodeResolutionList(*readFile(ledger.url())));
}

std::string spaceFile() {
  return (day().workspace.spaceDir("client-7") / "commitments.json").string();
}

void BM_RawDecodeOneSpace(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decodeCommitmentList(*readFile(spaceFile())));
}

void BM_DigestAfterASpaceChange(benchmark::State& state) {
  auto& kept = digest();
  FileMemoryStore store(day().workspace);
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.addCommitments("client-7", sampleCommitments(1, [&](int) {
                           return "an added row " + std::to_string(++i);
                         }));
    state.ResumeTiming();
    const auto pass = kept.update(day().workspace, WaitingOnConfig{}, AgingConfig{}, now());
    if (pass.spaces.size() != 1) {
      state.SkipWithError("not the one space read");
      break;
    }
  }
}

void BM_RawDecodeEveryFile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(day().rawRead());
}

void BM_WholeReadOfTheNudges(benchmark::State& state) {
  for (auto _ : state) {
    const auto sources = DaySources::read(day().workspace, WaitingOnConfig{}, AgingConfig{}, now());
    benchmark::DoNotOptimize(DayCardComposer::currentNudges(sources));
  }
}

// The switch card's rows at its offer, at rest: both ledgers as the process follows them,
// once their last write is past the clock's coarsest tick (before it, a look digests them).
void BM_SwitchCardOpenRows(benchmark::State& state) {
  SwapPayload payload;
  payload.spaceID = "client-7";
  payload.openCommitments = FileMemoryStore(day().workspace).commitments("client-7");
  const std::string today = localDayKey(now());
  SwapComposer::openNow(payload, day().workspace, today);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  for (auto _ : state)
    benchmark::DoNotOptimize(SwapComposer::openNow(payload, day().workspace, today));
}

// As it shows them now, on the GUI thread: the ledgers' stamps (two stats) and the worker's
// settled keys.
void BM_SwitchCardRowsFromKeys(benchmark::State& state) {
  SwapPayload payload;
  payload.spaceID = "client-7";
  payload.openCommitments = FileMemoryStore(day().workspace).commitments("client-7");
  const auto keys = digest().settledKeys();
  for (auto _ : state) {
    benchmark::DoNotOptimize(NudgeDigest::ledgerStamp(day().workspace));
    benchmark::DoNotOptimize(SwapComposer::openBy(
        payload, [&](std::string_view s, std::string_view d) { return keys->isSettled(s, d); }));
  }
}

// The day card's plan as a summon used to wait for it: a whole read of the workspace.
DayPlanRequest planRequest() {
  DayPlanRequest request{day().workspace};
  request.now = now();
  return request;
}

void BM_DayPlanWholeRead(benchmark::State& state) {
  const auto request = planRequest();
  for (auto _ : state) benchmark::DoNotOptimize(DayPlanKeeper::planFromRead(request));
}

// As a summon shows it now: the kept plan at once on the GUI thread ...
void BM_DayPlanKeptAtSummon(benchmark::State& state) {
  static DayPlanKeeper keeper;
  keeper.plan(planRequest());
  for (auto _ : state) benchmark::DoNotOptimize(keeper.kept(now()));
}

// ... and the worker's check of it: a stat of every file the plan reads.
void BM_DayPlanCheckAtRest(benchmark::State& state) {
  static DayPlanKeeper keeper;
  const auto request = planRequest();
  keeper.plan(request);
  for (auto _ : state) {
    if (keeper.plan(request).read) state.SkipWithError("a check at rest read the workspace");
  }
}

// Before: the evening's first summon read the receipt's ledgers on the GUI thread (the
// worker's read after a change costs the same, off that thread).
void BM_EveningReceiptAtSummon(benchmark::State& state) {
  const auto until = formatIso(now());
  const auto since = formatIso(startOfLocalDay(localDayKey(now())));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        LedgerCards::payload(day().workspace, {}, since, until, EveningReceipt::headline));
  }
}

// Before: the menu's away and week cards (and the away card after a cleared day) read the
// same ledgers on the GUI thread as they showed (now the worker's cost after a change).
void BM_WeekLedgerCardAtShow(benchmark::State& state) {
  const auto until = now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(LedgerCards::payload(day().workspace, {},
                                                  formatIso(until - std::chrono::hours(24 * 7)),
                                                  formatIso(until), LedgerCards::weeklyHeadline));
  }
}

ReceiptRequest receiptRequest() {
  return {day().workspace,
          {},
          formatIso(startOfLocalDay(localDayKey(now()))),
          formatIso(now()),
          EveningReceipt::headline};
}

// The keeper's read, and once more after the clock's coarsest tick when a file it read was
// just written (a card read then is not kept until its files settle).
void readSettled(ReceiptKeeper& keeper, const ReceiptRequest& request) {
  keeper.read(request);
  if (keeper.kept(request)) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  keeper.read(request);
}

// Now: the receipt last read, after a stat of each file it read.
void BM_EveningReceiptKeptAtSummon(benchmark::State& state) {
  static ReceiptKeeper keeper;
  readSettled(keeper, receiptRequest());
  for (auto _ : state) {
    if (!keeper.kept(receiptRequest())) state.SkipWithError("a summon at rest had to read");
  }
}

// The week card ("Lumo's week", pushed on Friday and asked for from the menu) gathers the
// same ledgers, the promise journal and the stored calls: on the GUI thread at first, then
// on a worker at each showing; now only when an input changed (BM_WeekCardKeptAtShow).
void BM_WeekCardGatherAtShow(benchmark::State& state) {
  const DayJournal promises(day().workspace.promiseJournalDir());
  const NoCallHistory calls;
  for (auto _ : state)
    benchmark::DoNotOptimize(WeekCard::gather(day().workspace, promises, calls, now(), ""));
}

// Now: the week kept by the keeper, its window moved on with the clock past no record: a
// stat of each input (the ledgers, the journal's days, the call folder, the headers named).
void BM_WeekCardKeptAtShow(benchmark::State& state) {
  const DayJournal promises(day().workspace.promiseJournalDir());
  const NoCallHistory calls;
  static WeekCardKeeper keeper;
  keeper.week(day().workspace, promises, calls, now(), "");
  const int gathers = keeper.gathers();
  for (auto _ : state)
    benchmark::DoNotOptimize(keeper.week(day().workspace, promises, calls, now(), ""));
  if (keeper.gathers() != gathers) state.SkipWithError("a showing at rest gathered again");
}

// Now: the week card last read, its window moved on with the clock past no record, after a
// stat of each file it read.
void BM_WeekLedgerCardKeptAtShow(benchmark::State& state) {
  const auto request = [] {
    const auto until = now();
    return ReceiptRequest{day().workspace,
                          {},
                          formatIso(until - std::chrono::hours(24 * 7)),
                          formatIso(until),
                          LedgerCards::weeklyHeadline};
  };
  static ReceiptKeeper keeper;
  readSettled(keeper, request());
  for (auto _ : state) {
    if (!keeper.kept(request())) state.SkipWithError("a week card at rest had to read");
  }
}

// Now: the away card from the stamp its last showing set, read ahead then.
void BM_AwayLedgerCardKeptAtShow(benchmark::State& state) {
  const auto stamp = formatIso(now());
  const auto request = [&] {
    return ReceiptRequest{
        day().workspace, {}, stamp, formatIso(now()), LedgerCards::awayHeadline(12)};
  };
  static ReceiptKeeper keeper;
  readSettled(keeper, {day().workspace, {}, stamp, stamp, LedgerCards::awayHeadline(12)});
  for (auto _ : state) {
    if (!keeper.kept(request())) state.SkipWithError("an away card at rest had to read");
  }
}

// After a reply typed (a line appended to the insert log) the worker's read decodes that
// log alone; before, a change to any of the three decoded them all, the verdicts with them.
// The first read already shows the replies' space: a reply in the window's last second is
// not shown yet, and the read that first shows a space decodes its header, as it must. A
// header decoded is reported (other_decodes); a ledger decoded ends the row.
void BM_EveningReceiptAfterAReply(benchmark::State& state) {
  static ReceiptKeeper keeper;
  const auto log = day().workspace.agentDir() / "insert-log.tsv";
  const auto typed = [&](const std::string& at) {
    std::ofstream(log, std::ios::app) << at << "\tclient-7\tmousepad\tcloud\t42\n";
  };
  typed(receiptRequest().since);
  keeper.read(receiptRequest());
  std::size_t others = 0;
  for (auto _ : state) {
    state.PauseTiming();
    typed(formatIso(now()));
    state.ResumeTiming();
    benchmark::DoNotOptimize(keeper.read(receiptRequest()));
    const auto decoded = keeper.decodedLast();
    const bool ledger = std::any_of(decoded.begin(), decoded.end(), [&](const auto& file) {
      return file != log && file.filename() != "SPACE.md";
    });
    if (ledger || std::find(decoded.begin(), decoded.end(), log) == decoded.end()) {
      state.SkipWithError(ledger ? "a ledger decoded after a reply" : "the reply not read");
      break;
    }
    others += decoded.size() - 1;
  }
  state.counters["other_decodes"] = static_cast<double>(others);
}

void BM_RawStatReceiptLedgers(benchmark::State& state) {
  const auto& w = day().workspace;
  const std::vector<std::filesystem::path> files{w.agentDir() / "insert-log.tsv",
                                                 UsageLedger(w).url(), ResolutionLedger(w).url()};
  for (auto _ : state) benchmark::DoNotOptimize(DaySourceFiles::stampOf(files));
}

// The day card's workspace at `spaces` spaces of 500 commitments, with as many verdicts
// per space as the 500-space one.
bench::DayWorkspace& dayOf(std::int64_t spaces) {
  if (spaces == 500) return day();
  static std::map<std::int64_t, std::unique_ptr<bench::DayWorkspace>> made;
  auto& at = made[spaces];
  if (!at) {
    at = std::make_unique<bench::DayWorkspace>(static_cast<int>(spaces), 500,
                                               static_cast<int>(spaces * 180));
    at->workspace.scaffold("ana");
  }
  return *at;
}

// The process's resident and peak resident memory, in MB; `resetPeak` starts the peak
// again from what is resident now.
double statusMB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024;
  }
  return 0;
}

void resetPeak() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Measures one change's plan: its time, and the peak it took above what was resident.
class ChangePeak {
 public:
  explicit ChangePeak(benchmark::State& state) : state_(state) {}
  void start() {
    resetPeak();
    before_ = statusMB("VmRSS");
  }
  void stop() { peak_ = std::max(peak_, statusMB("VmHWM") - before_); }
  ~ChangePeak() { state_.counters["peak_MB"] = peak_; }

 private:
  benchmark::State& state_;
  double before_ = 0, peak_ = 0;
};

// One more verdict in the 500-space workspace, each on another row.
void aVerdict() {
  static int i = 0;
  ++i;
  ResolutionLedger(day().workspace)
      .resolve("client-" + std::to_string(i * 37 % 500),
               "the signed SOW for phase " + std::to_string(i * 11 % 500),
               CommitmentResolution::Status::done, std::nullopt, "2026-07-16T10:00:00Z");
}

void BM_DigestAfterAVerdict(benchmark::State& state) {
  auto& kept = digest();
  ChangePeak peak(state);
  for (auto _ : state) {
    state.PauseTiming();
    aVerdict();
    peak.start();
    state.ResumeTiming();
    const auto pass = kept.update(day().workspace, WaitingOnConfig{}, AgingConfig{}, now());
    state.PauseTiming();
    peak.stop();
    if (!pass.ledgers || pass.whole) {
      state.SkipWithError("the verdict was not read as such");
      break;
    }
    state.ResumeTiming();
  }
}

SwapPayload switchPayload() {
  SwapPayload payload;
  payload.spaceID = "client-7";
  payload.openCommitments = FileMemoryStore(day().workspace).commitments("client-7");
  return payload;
}

// The switch card's offer before: both ledgers decoded whole at each offer.
void BM_SwitchCardOfferWholeRead(benchmark::State& state) {
  const auto payload = switchPayload();
  const auto& workspace = day().workspace;
  const std::string today = localDayKey(now());
  ChangePeak peak(state);
  for (auto _ : state) {
    state.PauseTiming();
    peak.start();
    state.ResumeTiming();
    const Settlements settled(ResolutionLedger(workspace).all(),
                              SnoozeLedger(workspace).snoozedToday(today), today);
    benchmark::DoNotOptimize(settled.open(payload.spaceID, payload.openCommitments));
    state.PauseTiming();
    peak.stop();
    state.ResumeTiming();
  }
}

// Now, after a verdict: the ledger followed past the appended bytes. kept_MB: the table of
// latest verdicts the process keeps at rest (shared with the nudge digest's settled keys).
void BM_SwitchCardOfferAfterAVerdict(benchmark::State& state) {
  const auto payload = switchPayload();
  const std::string today = localDayKey(now());
  SwapComposer::openNow(payload, day().workspace, today);
  ChangePeak peak(state);
  for (auto _ : state) {
    state.PauseTiming();
    aVerdict();
    const auto decoded = ResolutionLedger::followedBytes();
    peak.start();
    state.ResumeTiming();
    benchmark::DoNotOptimize(SwapComposer::openNow(payload, day().workspace, today));
    state.PauseTiming();
    peak.stop();
    if (ResolutionLedger::followedBytes() - decoded > 4096) {
      state.SkipWithError("more than the verdict decoded");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["kept_MB"] =
      static_cast<double>(Settlements::verdictsNow(day().workspace).table.bytes()) / (1024 * 1024);
}

constexpr double kMB = 1024.0 * 1024.0;

// The verdict table of a whole ledger (as read after a rewrite), made from the decoded list:
// peak_MB, what the build held at its peak above the list, beside table_MB, what the table
// keeps. The build needs the table and a sorted list of its keys (16 bytes a verdict).
void BM_VerdictTableBuild(benchmark::State& state) {
  const auto list = ResolutionLedger(day().workspace).all();
  ChangePeak peak(state);
  std::optional<LatestVerdictTable> table;
  for (auto _ : state) {
    state.PauseTiming();
    table.reset();
    peak.start();
    state.ResumeTiming();
    table.emplace(list);
    state.PauseTiming();
    peak.stop();
    state.ResumeTiming();
  }
  state.counters["table_MB"] = table ? static_cast<double>(table->bytes()) / kMB : 0;
}

// The overlay of verdicts folded into the bulk, as the verdict past LatestVerdictTable::kOverlay
// does: peak_MB above what was resident (the old bulk stays held by the table's other
// copies) beside table_MB, the new table.
void BM_VerdictTableFold(benchmark::State& state) {
  const LatestVerdictTable base(ResolutionLedger(day().workspace).all());
  std::vector<CommitmentResolution> added(LatestVerdictTable::kOverlay + 1);
  for (std::size_t i = 0; i < added.size(); ++i) {
    added[i].key = "client-" + std::to_string(i * 13 % 500) + "|" +
                   bench::DayWorkspace::description(1'000'000 + static_cast<int>(i));
    added[i].at = "2026-07-16T10:00:00Z";
  }
  ChangePeak peak(state);
  std::optional<LatestVerdictTable> table;
  for (auto _ : state) {
    state.PauseTiming();
    table.reset();
    table.emplace(base);
    peak.start();
    state.ResumeTiming();
    table->append(added);
    state.PauseTiming();
    peak.stop();
    state.ResumeTiming();
  }
  state.counters["table_MB"] = table ? static_cast<double>(table->bytes()) / kMB : 0;
}

// What the digest keeps at rest on 500 spaces of 500 commitments with 90,000 verdicts, by the
// length of the descriptions (0: about 30 bytes; so every key's length too), on a workspace
// of its own read for the first time: kept_MB, resident after the read once its leftovers
// were handed back (Heap::release, as the app does after a read), and of it table_MB, the
// verdict table the process follows. issue 92: the digest's own part still grows with the
// keys' length (every urgent nudge's key is kept as text for recounting after verdicts).
void BM_DigestKeptByKeyLength(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  double keptMB = 0, tableMB = 0;
  std::optional<bench::DayWorkspace> made;
  std::optional<NudgeDigest> kept;
  for (auto _ : state) {
    state.PauseTiming();
    kept.reset();
    made.reset();
    made.emplace(500, 500, 90000, length);
    made->workspace.scaffold("ana");
    Heap::release();
    const double before = statusMB("VmRSS");
    state.ResumeTiming();
    kept.emplace().update(made->workspace, WaitingOnConfig{}, AgingConfig{}, now());
    state.PauseTiming();
    Heap::release();
    keptMB = statusMB("VmRSS") - before;
    tableMB = static_cast<double>(Settlements::verdictsNow(made->workspace).table.bytes()) / kMB;
    state.ResumeTiming();
  }
  state.counters["kept_MB"] = keptMB;
  state.counters["table_MB"] = tableMB;
}

// A keeper's check of the ledger 100 ms after a verdict (another process's, say): the first
// check follows the appended bytes; the one after it finds nothing new. Before, within two
// seconds of the write each check also digested the whole ledger, whatever its disk's
// tick. Arg: 0 the first check, 1 the next one; 2 and 3 the same with every disk's tick
// the coarsest (two seconds), as every check took it before.
void BM_LedgerCheckSoonAfterAVerdict(benchmark::State& state) {
  const auto& workspace = day().workspace;
  FileStamp::Source previous;
  if (state.range(0) >= 2)
    previous = FileStamp::exchangeSource(
        [](const std::filesystem::path&, const struct stat& st) { return FileStamp::of(st); });
  Settlements::verdictsNow(workspace);
  const auto digested = FileVersion::digestedBytes();
  for (auto _ : state) {
    state.PauseTiming();
    aVerdict();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (state.range(0) % 2 == 1) Settlements::verdictsNow(workspace);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Settlements::verdictsNow(workspace));
  }
  state.counters["digested_MB"] = static_cast<double>(FileVersion::digestedBytes() - digested) /
                                  (1024 * 1024) / static_cast<double>(state.iterations());
  if (state.range(0) >= 2) FileStamp::exchangeSource(std::move(previous));
}

void BM_RawStatLedger(benchmark::State& state) {
  const auto url = ResolutionLedger(day().workspace).url();
  struct stat st {};
  for (auto _ : state) benchmark::DoNotOptimize(::stat(url.c_str(), &st));
}

DayPlanRequest planRequestAt(std::int64_t spaces) {
  DayPlanRequest request{dayOf(spaces).workspace};
  request.now = now();
  return request;
}

// Before: every change made a whole read of the workspace.
void BM_DayPlanChangeWholeRead(benchmark::State& state) {
  const auto request = planRequestAt(state.range(0));
  ChangePeak peak(state);
  for (auto _ : state) {
    state.PauseTiming();
    peak.start();
    state.ResumeTiming();
    benchmark::DoNotOptimize(DayPlanKeeper::planFromRead(request));
    state.PauseTiming();
    peak.stop();
    state.ResumeTiming();
  }
}

// The keeper of one workspace size, with its first plan made; its resident cost after that
// first plan (the pieces it keeps and the plan) is reported as kept_MB.
DayPlanKeeper& keeperAt(std::int64_t spaces, double& keptMB) {
  static std::map<std::int64_t, std::pair<std::unique_ptr<DayPlanKeeper>, double>> made;
  auto& [keeper, kept] = made[spaces];
  if (!keeper) {
    resetPeak();
    const double before = statusMB("VmRSS");
    keeper = std::make_unique<DayPlanKeeper>();
    keeper->plan(planRequestAt(spaces));
    ::malloc_trim(0);
    kept = statusMB("VmRSS") - before;
  }
  keptMB = kept;
  return *keeper;
}

void BM_DayPlanAfterASpaceChange(benchmark::State& state) {
  double keptMB = 0;
  auto& keeper = keeperAt(state.range(0), keptMB);
  const auto& workspace = dayOf(state.range(0)).workspace;
  FileMemoryStore store(workspace);
  ChangePeak peak(state);
  static int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.addCommitments("client-7", sampleCommitments(1, [&](int) {
                           return "an added row " + std::to_string(++i);
                         }));
    peak.start();
    state.ResumeTiming();
    const auto made = keeper.plan(planRequestAt(state.range(0)));
    state.PauseTiming();
    peak.stop();
    if (keeper.decodedLast().size() != 1 || keeper.summarizedLast().size() != 1) {
      state.SkipWithError(keeper.decodedLast().size() != 1 ? "not the one space decoded"
                                                           : "not the one space summarized");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["kept_MB"] = keptMB;
}

void BM_DayPlanAfterAVerdict(benchmark::State& state) {
  double keptMB = 0;
  auto& keeper = keeperAt(state.range(0), keptMB);
  const auto& workspace = dayOf(state.range(0)).workspace;
  const ResolutionLedger ledger(workspace);
  ChangePeak peak(state);
  static int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++i;
    ledger.resolve("client-" + std::to_string(i * 37 % 200),
                   "the signed SOW for phase " + std::to_string(i * 11 % 500),
                   CommitmentResolution::Status::done, std::nullopt, "2026-07-16T10:00:00Z");
    peak.start();
    state.ResumeTiming();
    const auto made = keeper.plan(planRequestAt(state.range(0)));
    state.PauseTiming();
    peak.stop();
    if (keeper.decodedLast() != std::vector<std::filesystem::path>{ledger.url()}) {
      state.SkipWithError("not the ledger alone decoded");
      break;
    }
    // The empty workspace has no space for the verdict to touch.
    if (keeper.summarizedLast().size() != (state.range(0) ? 1u : 0u)) {
      state.SkipWithError("not the verdict's space alone summarized");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["kept_MB"] = keptMB;
}

// A row snoozed for today: the plan again with the snooze ledger read (before: every
// space summarized anew, as at the first plan).
void BM_DayPlanAfterASnooze(benchmark::State& state) {
  double keptMB = 0;
  auto& keeper = keeperAt(state.range(0), keptMB);
  const auto& workspace = dayOf(state.range(0)).workspace;
  const SnoozeLedger snoozes(workspace);
  const std::string today = localDayKey(now());
  ChangePeak peak(state);
  static int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++i;
    snoozes.snooze("client-" + std::to_string(i * 41 % 200),
                   "the signed SOW for phase " + std::to_string(i * 13 % 500), today);
    peak.start();
    state.ResumeTiming();
    const auto made = keeper.plan(planRequestAt(state.range(0)));
    state.PauseTiming();
    peak.stop();
    if (keeper.summarizedLast().size() != (state.range(0) ? 1u : 0u)) {
      state.SkipWithError("not the snoozed row's space alone summarized");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["kept_MB"] = keptMB;
}

// A page of stale (0) or waiting (1) rows further than any asked since ("more"), each
// iteration one page deeper: its rows are merged from every space's kept order (before,
// every space was summarized again, as at the first plan).
void BM_DayPlanAfterTheNextPage(benchmark::State& state) {
  double keptMB = 0;
  auto& keeper = keeperAt(state.range(0), keptMB);
  auto request = planRequestAt(state.range(0));
  // Deeper across runs too: the warm-up's pages are asked already.
  static std::map<std::int64_t, DayCardPages> deepestOf;
  auto& deepest = deepestOf[state.range(1)];
  request.pages = deepest;
  ChangePeak peak(state);
  std::size_t summarized = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (state.range(1) ? deepest.waiting : deepest.stale) += DayCardPages::page;
    request.pages = deepest;
    peak.start();
    state.ResumeTiming();
    const auto made = keeper.plan(request);
    state.PauseTiming();
    peak.stop();
    summarized = std::max(summarized, keeper.summarizedLast().size());
    state.ResumeTiming();
  }
  state.counters["kept_MB"] = keptMB;
  state.counters["spaces_summarized"] = static_cast<double>(summarized);
}

// Back to the first page after the next one (a card summoned again after "more"): before,
// every space summarized again; now composed from the summaries kept for the longer page.
void BM_DayPlanBackToTheFirstPage(benchmark::State& state) {
  double keptMB = 0;
  auto& keeper = keeperAt(state.range(0), keptMB);
  auto request = planRequestAt(state.range(0));
  ChangePeak peak(state);
  for (auto _ : state) {
    state.PauseTiming();
    request.pages.stale = 2 * DayCardPages::page;
    keeper.plan(request);
    request.pages = {};
    peak.start();
    state.ResumeTiming();
    const auto made = keeper.plan(request);
    state.PauseTiming();
    peak.stop();
    state.ResumeTiming();
  }
  state.counters["kept_MB"] = keptMB;
}

void BM_RawDecodeEveryFileAt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dayOf(state.range(0)).rawRead());
}

void BM_RawDecodeSpaceFileAt(benchmark::State& state) {
  const auto file = dayOf(state.range(0)).workspace.spaceDir("client-7") / "commitments.json";
  for (auto _ : state) benchmark::DoNotOptimize(decodeCommitmentList(*readFile(file)));
}

void BM_RawDecodeLedgerAt(benchmark::State& state) {
  const ResolutionLedger ledger(dayOf(state.range(0)).workspace);
  for (auto _ : state) benchmark::DoNotOptimize(decodeResolutionList(*readFile(ledger.url())));
}

}  // namespace

BENCHMARK(BM_DayPlanChangeWholeRead)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_RawDecodeEveryFileAt)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_DayPlanAfterASpaceChange)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_RawDecodeSpaceFileAt)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayPlanAfterAVerdict)
    ->Arg(0)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_RawDecodeLedgerAt)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayPlanAfterTheNextPage)
    ->Args({500, 0})
    ->Args({500, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_DayPlanBackToTheFirstPage)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DayPlanAfterASnooze)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_RawStatSources)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDecodeLedger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestAfterAVerdict)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawDecodeOneSpace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestAfterASpaceChange)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawDecodeEveryFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WholeReadOfTheNudges)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SwitchCardOpenRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchCardOfferWholeRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SwitchCardOfferAfterAVerdict)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VerdictTableBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VerdictTableFold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DigestKeptByKeyLength)->Arg(0)->Arg(256)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SwitchCardRowsFromKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerCheckSoonAfterAVerdict)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_RawStatLedger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayPlanWholeRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DayPlanKeptAtSummon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayPlanCheckAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveningReceiptAtSummon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveningReceiptKeptAtSummon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStatReceiptLedgers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveningReceiptAfterAReply)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WeekLedgerCardAtShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekCardGatherAtShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekCardKeptAtShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekLedgerCardKeptAtShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwayLedgerCardKeptAtShow)->Unit(benchmark::kMillisecond);

LUMO_BENCH_PAIR("nudges: digest at rest", "BM_DigestAtRest", "BM_RawStatSources");
LUMO_BENCH_PAIR("ledger: first check 100 ms after a verdict",
                "BM_LedgerCheckSoonAfterAVerdict/0/iterations:20", "BM_RawStatLedger");
LUMO_BENCH_PAIR("ledger: next check 100 ms after a verdict",
                "BM_LedgerCheckSoonAfterAVerdict/1/iterations:20", "BM_RawStatLedger");
LUMO_BENCH_PAIR("ledger: first check 100 ms after, 2 s tick (before)",
                "BM_LedgerCheckSoonAfterAVerdict/2/iterations:20", "BM_RawStatLedger");
LUMO_BENCH_PAIR("ledger: next check 100 ms after, 2 s tick (before)",
                "BM_LedgerCheckSoonAfterAVerdict/3/iterations:20", "BM_RawStatLedger");
LUMO_BENCH_PAIR("nudges: digest after a verdict", "BM_DigestAfterAVerdict/iterations:5",
                "BM_RawDecodeLedger");
LUMO_BENCH_PAIR("nudges: digest after a space's change", "BM_DigestAfterASpaceChange",
                "BM_RawDecodeOneSpace");
LUMO_BENCH_PAIR("nudges: whole read (each change, before)", "BM_WholeReadOfTheNudges",
                "BM_RawDecodeEveryFile");
LUMO_BENCH_PAIR("evening receipt at summon, GUI (before: a read)", "BM_EveningReceiptAtSummon",
                "BM_RawDecodeLedger");
LUMO_BENCH_PAIR("switch card rows at offer, worker, a whole read (before)",
                "BM_SwitchCardOfferWholeRead/iterations:3", "BM_RawDecodeLedger");
LUMO_BENCH_PAIR("switch card rows at offer, worker, at rest (followed)", "BM_SwitchCardOpenRows",
                "BM_RawDecodeLedger");
LUMO_BENCH_PAIR("verdict table of a whole ledger, from its records",
                "BM_VerdictTableBuild/iterations:5", "BM_RawDecodeLedger");
LUMO_BENCH_PAIR("verdict table: the overlay folded in", "BM_VerdictTableFold/iterations:5",
                "BM_RawDecodeLedger");
LUMO_BENCH_PAIR("switch card rows at offer, worker, after a verdict (followed)",
                "BM_SwitchCardOfferAfterAVerdict/iterations:5", "BM_RawDecodeLedger");
LUMO_BENCH_PAIR("switch card rows at show, GUI (kept keys)", "BM_SwitchCardRowsFromKeys",
                "BM_RawStatSources");
LUMO_BENCH_PAIR("day card at summon, GUI (kept plan)", "BM_DayPlanKeptAtSummon",
                "BM_RawStatSources");
LUMO_BENCH_PAIR("day card check at rest, worker", "BM_DayPlanCheckAtRest", "BM_RawStatSources");
LUMO_BENCH_PAIR("day card plan, whole read (before: summon waited)", "BM_DayPlanWholeRead",
                "BM_RawDecodeEveryFile");
LUMO_BENCH_PAIR("evening receipt at summon, GUI (kept receipt)", "BM_EveningReceiptKeptAtSummon",
                "BM_RawStatReceiptLedgers");
LUMO_BENCH_PAIR("away and week cards at show, GUI (before: a read)", "BM_WeekLedgerCardAtShow",
                "BM_RawDecodeLedger");
LUMO_BENCH_PAIR("week card (Lumo's week) at show, worker, a whole gather (before)",
                "BM_WeekCardGatherAtShow", "BM_RawDecodeLedger");
LUMO_BENCH_PAIR("week card (Lumo's week) at show, worker (kept week)", "BM_WeekCardKeptAtShow",
                "BM_RawStatReceiptLedgers");
LUMO_BENCH_PAIR("week ledger card at show, GUI (kept card)", "BM_WeekLedgerCardKeptAtShow",
                "BM_RawStatReceiptLedgers");
LUMO_BENCH_PAIR("away card at show, GUI (kept card)", "BM_AwayLedgerCardKeptAtShow",
                "BM_RawStatReceiptLedgers");
LUMO_BENCH_PAIR("day card plan after a change, whole read (before) 200x500",
                "BM_DayPlanChangeWholeRead/200/iterations:2",
                "BM_RawDecodeEveryFileAt/200/iterations:2");
LUMO_BENCH_PAIR("day card plan after a change, whole read (before) 500x500",
                "BM_DayPlanChangeWholeRead/500/iterations:2",
                "BM_RawDecodeEveryFileAt/500/iterations:2");
LUMO_BENCH_PAIR("day card plan after a space's change 200x500",
                "BM_DayPlanAfterASpaceChange/200/iterations:5", "BM_RawDecodeSpaceFileAt/200");
LUMO_BENCH_PAIR("day card plan after a space's change 500x500",
                "BM_DayPlanAfterASpaceChange/500/iterations:5", "BM_RawDecodeSpaceFileAt/500");
LUMO_BENCH_PAIR("day card plan after a verdict 200x500", "BM_DayPlanAfterAVerdict/200/iterations:5",
                "BM_RawDecodeLedgerAt/200");
LUMO_BENCH_PAIR("day card plan after a verdict 500x500", "BM_DayPlanAfterAVerdict/500/iterations:5",
                "BM_RawDecodeLedgerAt/500");
LUMO_BENCH_PAIR("day card plan after the next page of stale rows 500x500",
                "BM_DayPlanAfterTheNextPage/500/0/iterations:4",
                "BM_RawDecodeEveryFileAt/500/iterations:2");
LUMO_BENCH_PAIR("day card plan after the next page of waiting rows 500x500",
                "BM_DayPlanAfterTheNextPage/500/1/iterations:4",
                "BM_RawDecodeEveryFileAt/500/iterations:2");
LUMO_BENCH_PAIR("day card plan back to the first page 500x500",
                "BM_DayPlanBackToTheFirstPage/500/iterations:2",
                "BM_RawDecodeEveryFileAt/500/iterations:2");
LUMO_BENCH_PAIR("day card plan after a snooze 500x500 vs the empty workspace",
                "BM_DayPlanAfterASnooze/500/iterations:5", "BM_DayPlanAfterASnooze/0/iterations:5");
LUMO_BENCH_PAIR("day card plan after a verdict 500x500 vs the empty workspace",
                "BM_DayPlanAfterAVerdict/500/iterations:5",
                "BM_DayPlanAfterAVerdict/0/iterations:5");
LUMO_BENCH_PAIR("evening receipt after a reply typed, worker (vs before: a whole read)",
                "BM_EveningReceiptAfterAReply/iterations:20", "BM_EveningReceiptAtSummon");
