// The day card's evidence pass, beside a raw baseline in the same run:
//   indexing 1,000 commitments (10 spaces, sourced over 3 days) against 3 sealed journal
//   days of 2,000 observations each, vs reading the same files and decrypting, parsing and
//   normalising each observation (and each commitment) once (within 1.5×);
//   30 staged proposals' citations from one day, vs the same raw work on that day's files.
// The process-wide decoded-day cache is emptied before every run, so each run decrypts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchPairs.hpp"
#include "bench/RawSeal.hpp"
#include "bench/SampleCommitments.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/ui-models/Evidence.hpp"

namespace lumo {
namespace {

constexpr int kSpaces = 10;
constexpr int kCommitments = 1000;
constexpr int kPerDay = 2000;
const std::vector<std::string> kDays = {"2026-07-14", "2026-07-15", "2026-07-16"};
const std::string kToday = "2026-07-16";

const crypto::Bytes& key() {
  static const crypto::Bytes k(32, 0x5a);
  return k;
}

std::string spaceName(int s) { return "client-" + std::to_string(s); }

// A deterministic mix of screen words, with the commitments' own phrases among them, so
// scores vary the way a real day's do.
std::string screenText(int i) {
  static const std::vector<std::string> words = {
      "send",    "the",     "signed",  "contract", "to",   "Ana",      "review", "draft",
      "invoice", "renewal", "pricing", "terms",    "deck", "Q3",       "budget", "meeting",
      "notes",   "follow",  "up",      "with",     "Sam",  "security", "SSO",    "pilot",
      "October", "seat",    "count",   "phase",    "SOW",  "Friday",   "by",     "today",
      "thanks",  "for",     "call",    "I'll",     "loop", "in",       "open",   "points"};
  std::string out = "Re: thread " + std::to_string(i % 97) + " \u2014 ";
  unsigned x = static_cast<unsigned>(i) * 2654435761u + 17u;
  const int count = 25 + i % 30;
  for (int w = 0; w < count; ++w) {
    x = x * 1103515245u + 12345u;
    out += words[(x >> 16) % words.size()];
    out += w % 9 == 8 ? ". " : " ";
  }
  return out + "(phase " + std::to_string(i % 100) + ")";
}

Observation observation(const std::string& day, int i) {
  Observation o;
  char at[32];
  std::snprintf(at, sizeof at, "%sT%02d:%02d:%02dZ", day.c_str(), 8 + i / 240 % 10, i / 4 % 60,
                i % 60);
  o.at = o.until = at;
  // Every twentieth run belongs to no space; a few have no text.
  if (i % 20 != 0) o.space = spaceName(i % kSpaces);
  o.app = i % 3 ? "org.mozilla.thunderbird" : "org.libreoffice.calc";
  o.appName = i % 3 ? "Thunderbird" : "LibreOffice Calc";
  o.title = "Inbox \u2014 thread " + std::to_string(i % 97);
  if (i % 50 != 7) o.text = screenText(i);
  o.n = 1 + i % 12;
  return o;
}

// The workspace, its sealed journal and its commitments, built once.
struct EvidenceDay {
  ScratchFolder folder;
  Workspace workspace{folder.root};
  std::shared_ptr<const JournalCodec> codec = std::make_shared<EncryptedJournalCodec>(key());
  DayJournal journal{workspace, codec};

  EvidenceDay() {
    std::filesystem::create_directories(journal.dir());
    for (const auto& day : kDays) {
      std::ofstream out(journal.url(day), std::ios::binary);
      for (int i = 0; i < kPerDay; ++i)
        out << codec->encode(observation(day, i).toJournalJson()) << '\n';
    }
    FileMemoryStore store(workspace);
    for (int s = 0; s < kSpaces; ++s) {
      workspace.ensureSpace(spaceName(s), "Client " + std::to_string(s), "client",
                            CloudPolicy::redacted);
      auto list = sampleCommitments(kCommitments / kSpaces, [](int i) {
        return "Send Ana the signed contract for phase " + std::to_string(i) +
               (i % 2 ? " by Friday" : " and the Q3 pricing deck");
      });
      for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& day = kDays[i % kDays.size()];
        list[i].sourceFile = "journal:" + day;
        list[i].observedAt = day + "T12:00:00Z";
      }
      store.replaceCommitments(spaceName(s), list);
    }
  }

  std::vector<std::string> spaces() const {
    std::vector<std::string> out;
    for (int s = 0; s < kSpaces; ++s) out.push_back(spaceName(s));
    return out;
  }
};

EvidenceDay& fixture() {
  static EvidenceDay day;
  return day;
}

void BM_EvidenceIndex(benchmark::State& state) {
  auto& day = fixture();
  const auto spaces = day.spaces();
  for (auto _ : state) {
    DayJournal::clearDayCache();
    EvidenceLookup lookup(day.workspace, day.journal, kToday, nullptr);
    auto index = lookup.index(spaces);
    benchmark::DoNotOptimize(index);
    if (index.size() != kCommitments || !index.begin()->second.citation)
      state.SkipWithError("the lookup cited nothing");
  }
}
BENCHMARK(BM_EvidenceIndex)->Unit(benchmark::kMillisecond);

// Baseline: every journal line of the days read, decrypted, parsed and its text
// normalised once; every commitments file read and parsed, each description normalised.
std::size_t rawDays(const EvidenceDay& day, const std::vector<std::string>& days) {
  std::size_t words = 0;
  for (const auto& d : days) {
    std::ifstream in(day.journal.url(d), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      const auto o = nlohmann::json::parse(rawOpen(line, key())).get<Observation>();
      if (o.text) words += CommitmentDedup::normalize(*o.text).size();
    }
  }
  return words;
}

void BM_EvidenceRawDecryptParseNormalize(benchmark::State& state) {
  auto& day = fixture();
  for (auto _ : state) {
    std::size_t words = rawDays(day, kDays);
    for (const auto& space : day.spaces()) {
      const auto bytes = readFile(day.workspace.spaceDir(space) / "commitments.json");
      for (const auto& c : Json::parse(*bytes).get<std::vector<StoredCommitment>>())
        words += CommitmentDedup::normalize(c.description).size();
    }
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_EvidenceRawDecryptParseNormalize)->Unit(benchmark::kMillisecond);

// 30 staged proposals sourced today: one lookup run, today's day read once.
void BM_ProposalCitations(benchmark::State& state) {
  auto& day = fixture();
  for (auto _ : state) {
    DayJournal::clearDayCache();
    EvidenceLookup lookup(day.workspace, day.journal, kToday, nullptr);
    int found = 0;
    for (int i = 0; i < 30; ++i) {
      const auto space = spaceName(i % kSpaces);
      found +=
          lookup
              .citationFor(space, "Review the renewal pricing terms, phase " + std::to_string(i),
                           "journal:" + kToday, kToday + "T12:00:00Z")
              .has_value();
    }
    benchmark::DoNotOptimize(found);
    if (found != 30) state.SkipWithError("a proposal went without a citation");
  }
}
BENCHMARK(BM_ProposalCitations)->Unit(benchmark::kMillisecond);

void BM_ProposalRawDecryptParseNormalize(benchmark::State& state) {
  auto& day = fixture();
  for (auto _ : state) {
    std::size_t words = rawDays(day, {kToday});
    for (int i = 0; i < 30; ++i)
      words +=
          CommitmentDedup::normalize("Review the renewal pricing terms, phase " + std::to_string(i))
              .size();
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_ProposalRawDecryptParseNormalize)->Unit(benchmark::kMillisecond);

LUMO_BENCH_PAIR("evidence: index 1,000 commitments, 3 × 2,000 sealed", "BM_EvidenceIndex",
                "BM_EvidenceRawDecryptParseNormalize");
LUMO_BENCH_PAIR("evidence: 30 proposals' citations, 1 day", "BM_ProposalCitations",
                "BM_ProposalRawDecryptParseNormalize");

}  // namespace
}  // namespace lumo
