// Space maintenance and folder sync, each beside a raw baseline in the same run: a merge
// of two large spaces beside the bare journal rewrite it mostly is (OpenSSL AES-256-GCM,
// JSON, atomic writes); the folder snapshot beside a plain recursive walk with lstat; the
// context proposer beside an ICU word split of the same titles; the clusterer per
// document from 1k to 10k documents.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include "bench/RawSeal.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/extraction/Clusterer.hpp"
#include "kit/extraction/SyncStateStore.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/spaces/ContextProposer.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace fs = std::filesystem;

namespace {

using namespace lumo;

const fs::path& scratch() {
  static const ScratchFolder folder;
  return folder.root;
}

const crypto::Bytes& key() {
  static const crypto::Bytes k(32, 0x5a);
  return k;
}

constexpr int kDays = 30;
constexpr int kRunsPerDay = 2000;
constexpr int kCommitments = 1000;

std::string dayKey(int d) {
  return "2026-06-" + std::string(d < 9 ? "0" : "") + std::to_string(d + 1);
}

Observation sampleRun(int day, int i) {
  return {"2026-06-01T09:00:00Z",
          "2026-06-01T09:04:10Z",
          i % 2 == 0 ? "harbor-old" : "meadow",
          "org.mozilla.firefox",
          "Firefox",
          "Re: Q3 renewal — pricing / terms (" + std::to_string(day * kRunsPerDay + i) + ")",
          "Thanks for the call. I'll send the revised proposal by Friday and loop in Sam on the "
          "security review.",
          3};
}

// A commitment as people word them: a verb, a thing, a person and a detail, drawn so that
// two descriptions rarely share more than a word or two.
std::string sampleDescription(int i) {
  static const std::vector<std::string> verbs = {
      "Send",    "Review", "Call",    "Book", "Draft", "Share",  "Fix", "Schedule",
      "Confirm", "Renew",  "Prepare", "Sign", "Order", "Update", "Plan"};
  static const std::vector<std::string> things = {
      "invoice",  "contract", "deck",      "roadmap", "budget",   "venue",   "pricing page",
      "proposal", "report",   "agenda",    "minutes", "estimate", "license", "timeline",
      "brief",    "survey",   "checklist", "mockups", "backlog",  "quote",   "statement"};
  static const std::vector<std::string> people = {"Ann",  "Bo",  "Cy", "Dana", "Eli",  "Fay", "Gus",
                                                  "Hana", "Ivo", "Jo", "Kai",  "Lena", "Mo"};
  const auto pick = [&](const std::vector<std::string>& list, int salt) {
    return list[static_cast<std::size_t>((i * 2654435761u + salt) % 1000003u) % list.size()];
  };
  return pick(verbs, 1) + " the " + pick(things, 7) + " for " + pick(people, 13) + " by week " +
         std::to_string(i % 52 + 1);
}

// Two spaces of 1,000 commitments each and 30 days of 2,000 sealed runs, half of them in
// the space that is merged away. Built once; each merge works on a fresh copy.
const fs::path& mergeTemplate() {
  static const fs::path root = [] {
    const fs::path r = scratch() / "merge-template";
    const Workspace workspace(r);
    FileMemoryStore store(workspace);
    for (const std::string id : {"harbor", "harbor-old"}) {
      workspace.ensureSpace(id, id, "client", CloudPolicy::cloudOK);
      std::vector<StoredCommitment> items;
      for (int i = 0; i < kCommitments; ++i) {
        StoredCommitment c;
        c.description = sampleDescription(id == "harbor" ? i : i + 7 * kCommitments);
        c.direction = i % 2 ? "i_owe" : "they_owe";
        c.sourceFile = "journal:2026-06-01";
        items.push_back(std::move(c));
      }
      store.addCommitments(id, items);
    }
    const fs::path dir = r / "agent/journal";
    fs::create_directories(dir);
    const EncryptedJournalCodec codec(key());
    for (int d = 0; d < kDays; ++d) {
      std::string bytes;
      for (int i = 0; i < kRunsPerDay; ++i)
        bytes += codec.encode(sampleRun(d, i).toJournalJson()) + "\n";
      std::ofstream(dir / (dayKey(d) + ".jsonl"), std::ios::binary) << bytes;
    }
    return r;
  }();
  return root;
}

fs::path freshCopy(const std::string& name) {
  const fs::path target = scratch() / name;
  fs::remove_all(target);
  fs::copy(mergeTemplate(), target, fs::copy_options::recursive);
  return target;
}

void BM_Merge(benchmark::State& state) {
  DayJournal::setDefaultCodec(std::make_shared<EncryptedJournalCodec>(key()));
  for (auto _ : state) {
    state.PauseTiming();
    const Workspace workspace(freshCopy("merge"));
    FileMemoryStore store(workspace);
    DayJournal::clearDayCache();
    state.ResumeTiming();
    benchmark::DoNotOptimize(SpaceMaintenance::merge("harbor", "harbor-old", workspace, store));
  }
  state.SetItemsProcessed(state.iterations() * kDays * kRunsPerDay);
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- raw journal rewrite ------------------------------------------------------------------

void rawAtomicWrite(const fs::path& file, const std::string& bytes) {
  const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".tmp");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
  ::fsync(fd);
  ::close(fd);
  ::rename(temp.c_str(), file.c_str());
}

void BM_RawJournalRewrite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = freshCopy("raw-merge");
    state.ResumeTiming();
    for (int d = 0; d < kDays; ++d) {
      const fs::path file = root / "agent/journal" / (dayKey(d) + ".jsonl");
      std::ifstream in(file, std::ios::binary);
      std::string out;
      for (std::string line; std::getline(in, line);) {
        auto run = nlohmann::json::parse(rawOpen(line, key()));
        if (run["space"] == "harbor-old") run["space"] = "harbor";
        out += rawSeal(run.dump(), key()) + "\n";
      }
      rawAtomicWrite(file, out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kDays * kRunsPerDay);
}
BENCHMARK(BM_RawJournalRewrite)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- folder snapshot ----------------------------------------------------------------------

// 100,000 entries: folders of other files, with the 400 text files deep inside.
const fs::path& bigTree() {
  static const fs::path root = [] {
    const fs::path r = scratch() / "tree";
    for (int f = 0; f < 1000; ++f) {
      const fs::path dir = r / ("f" + std::to_string(f / 100)) / ("g" + std::to_string(f));
      fs::create_directories(dir);
      for (int i = 0; i < 99; ++i) std::ofstream(dir / ("img" + std::to_string(i) + ".png")) << "x";
    }
    const fs::path deep = r / "f3/g345/a/b/c/notes";
    fs::create_directories(deep);
    for (int i = 0; i < 400; ++i) std::ofstream(deep / ("note" + std::to_string(i) + ".md")) << "x";
    return r;
  }();
  return root;
}

void BM_Snapshot(benchmark::State& state) {
  const SyncStateStore store(Workspace(scratch() / "brain"));
  const fs::path& tree = bigTree();
  for (auto _ : state) benchmark::DoNotOptimize(store.snapshot(tree, 400));
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);

void BM_RawWalk(benchmark::State& state) {
  const fs::path& tree = bigTree();
  for (auto _ : state) {
    std::size_t seen = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) == 0) ++seen;
    }
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_RawWalk)->Unit(benchmark::kMillisecond);

void BM_Plan400(benchmark::State& state) {
  std::map<std::string, FileFingerprint> snapshot;
  SyncState prior;
  for (int i = 0; i < 400; ++i) {
    const std::string path = "/home/op/Notes/client-" + std::to_string(i) + "/notes.md";
    snapshot[path] = {1000 + i, 1750000000.25 + i, std::nullopt};
    prior.files[path] = {1000 + i, 1750000000.25 + i + (i % 10 == 0), std::nullopt};
  }
  for (auto _ : state) benchmark::DoNotOptimize(SyncPlanner::plan(snapshot, prior, "now"));
}
BENCHMARK(BM_Plan400);

// --- context proposer ---------------------------------------------------------------------

const std::vector<Observation>& observations() {
  static const std::vector<Observation> runs = [] {
    const std::vector<std::string> titles = {
        "Q3 plan — Quillmar - Google Chrome",
        "docs.vantry.io/roadmap",
        "Orion budget review",
        "Inbox (3) - ann@quillmar.com - Mail",
        "Übersicht Zürich Büro — Notizen",
        "Pull request #42 · harbor/api · GitHub - Mozilla Firefox"};
    std::vector<Observation> out;
    for (int i = 0; i < 10000; ++i) {
      char at[32];
      std::snprintf(at, sizeof at, "2026-06-%02dT%02d:%02d:00Z", 1 + i / 1440 % 28, i / 60 % 24,
                    i % 60);
      out.push_back({at, at, std::nullopt, "org.mozilla.firefox", "Firefox",
                     titles[i % titles.size()] + " " + std::to_string(i % 97), std::nullopt, 1});
    }
    return out;
  }();
  return runs;
}

void BM_Propose(benchmark::State& state) {
  observations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ContextProposer::propose(
        observations(), {}, {}, PerceptionPolicy::defaultPolicy(), 3, 1, 2, 1));
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Propose)->Unit(benchmark::kMillisecond);

void BM_IcuWordSplit(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  observations();
  for (auto _ : state) {
    std::size_t count = 0;
    for (const auto& o : observations()) {
      const icu::UnicodeString title = icu::UnicodeString::fromUTF8(*o.title);
      words->setText(title);
      for (int32_t p = words->first(); p != icu::BreakIterator::DONE; p = words->next()) ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_IcuWordSplit)->Unit(benchmark::kMillisecond);

// --- clusterer ----------------------------------------------------------------------------

void BM_Cluster(benchmark::State& state) {
  const auto documents = static_cast<int>(state.range(0));
  std::vector<FileEntities> files;
  for (int d = 0; d < documents; ++d) {
    FileEntities file{"doc-" + std::to_string(d) + ".md", {}};
    for (int e = 0; e < 10; ++e) {
      file.entities.push_back({"Company " + std::to_string((d * 7 + e * 13) % 500),
                               e % 3 ? EntityKind::company : EntityKind::project,
                               e % 4 ? EntityRole::client : EntityRole::vendor});
    }
    files.push_back(std::move(file));
  }
  for (auto _ : state) benchmark::DoNotOptimize(Clusterer::cluster(files));
  state.SetComplexityN(documents);
  // Inverted rate of a millionth per document: microseconds per document.
  state.counters["us_per_doc"] =
      benchmark::Counter(documents * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_Cluster)
    ->RangeMultiplier(10)
    ->Range(1000, 10000)
    ->Arg(5000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
