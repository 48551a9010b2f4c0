// Readers of files a person or a long life made huge: 200 MB of short lines under each, read
// the way the assistant reads them, beside a raw whole-file read of the same bytes. Each
// reader reads what it needs (a header's prefix, a ledger's newest tail), so its time and
// memory stay bounded whatever the file holds; the counters say how many bytes it read.
//   a space's name from SPACE.md            vs  reading the file whole
//   the newest MEMORY.md lines (whisper)    vs  reading the file whole
//   the usage ledger's newest events        vs  reading the file whole
//   a list file of 200 MB of tiny records   vs  reading the file whole
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/JsonList.hpp"
#include "kit/base/PersonText.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/UsageLedger.hpp"

namespace fs = std::filesystem;
using namespace lumo;

namespace {

constexpr std::size_t kFileBytes = std::size_t{200} << 20;

// One workspace holding each outsized file, made once for the program.
struct Outsized {
  ScratchFolder scratch;
  Workspace workspace{scratch.root};
  fs::path space, memory, usage, list;

  Outsized() {
    workspace.ensureSpace("acme", "Acme Cafe", "cafe", CloudPolicy::redacted,
                          Workspace::SpaceOrigin::named);
    fs::create_directories(workspace.agentDir());
    space = workspace.spaceDir("acme") / "SPACE.md";
    memory = workspace.spaceDir("acme") / "MEMORY.md";
    usage = UsageLedger(workspace).url();
    list = workspace.agentDir() / "policy-ledger.json";
    writeLines(space, "# Acme Cafe\n\nrole: cafe\ncloud_policy: redacted\n\n", "pasted line\n");
    writeLines(memory, "# Notes\n", "- a note\n");
    writeLines(usage, "",
               "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"resolve\",\"detail\":\"ok\"}\n");
    writeLines(list, "[\n", "  {},\n", "  {}\n]");
  }

  // Written a block at a time: the setup's own memory must not stand in the readers' peak.
  static void writeLines(const fs::path& file, const std::string& head, const std::string& line,
                         const std::string& tail = "") {
    std::string block;
    while (block.size() + line.size() < (std::size_t{1} << 20)) block += line;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << head;
    for (std::size_t written = head.size(); written + block.size() + tail.size() < kFileBytes;
         written += block.size())
      out << block;
    out << tail;
  }
};

Outsized& files() {
  static Outsized made;
  return made;
}

long peakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The bytes a run read from disk through the readers, and the process's peak so far.
template <class Read>
void measure(benchmark::State& state, const Read& read) {
  files();  // made before the timing starts
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::size_t before = personTextBytesRead();
    read();
    bytes = personTextBytesRead() - before;
  }
  state.counters["read_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_MB"] = static_cast<double>(peakKilobytes()) / 1024;
}

void BM_RawReadWhole200MB(benchmark::State& state) {
  const auto& file = files().memory;
  for (auto _ : state) benchmark::DoNotOptimize(readFile(file));
  state.counters["read_MB"] = static_cast<double>(kFileBytes) / (1 << 20);
}

void BM_SpaceNameOf200MBHeader(benchmark::State& state) {
  measure(state, [] { benchmark::DoNotOptimize(files().workspace.spaceDisplay("acme")); });
}

void BM_NewestNotesOf200MBMemory(benchmark::State& state) {
  measure(state, [] { benchmark::DoNotOptimize(files().workspace.recentMemory("acme", 20)); });
}

void BM_NewestEventsOf200MBUsageLedger(benchmark::State& state) {
  measure(state, [] { benchmark::DoNotOptimize(UsageLedger(files().workspace).all()); });
}

void BM_ListOf200MBTinyRecords(benchmark::State& state) {
  files();
  std::size_t parses = 0;
  for (auto _ : state) {
    const std::size_t before = jsonElementParses();
    const auto bytes = readFile(files().list);
    benchmark::DoNotOptimize(
        decodeListByRecord<int>(*bytes, [](const Json& j) { return static_cast<int>(j.size()); }));
    parses = jsonElementParses() - before;
  }
  state.counters["parses"] = static_cast<double>(parses);
  state.counters["peak_MB"] = static_cast<double>(peakKilobytes()) / 1024;
}

}  // namespace

// The bounded readers first: the peak they report is the process's whole life so far, so
// the whole-file reads come after them.
BENCHMARK(BM_SpaceNameOf200MBHeader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewestNotesOf200MBMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewestEventsOf200MBUsageLedger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOf200MBTinyRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawReadWhole200MB)->Unit(benchmark::kMillisecond);

// A header and a newest-lines read stay a small part of one raw read of the file.
LUMO_BENCH_PAIR("outsized: space name from a 200 MB SPACE.md", "BM_SpaceNameOf200MBHeader",
                "BM_RawReadWhole200MB", 0.01);
LUMO_BENCH_PAIR("outsized: newest notes of a 200 MB MEMORY.md", "BM_NewestNotesOf200MBMemory",
                "BM_RawReadWhole200MB", 0.01);
LUMO_BENCH_PAIR("outsized: newest events of a 200 MB usage ledger",
                "BM_NewestEventsOf200MBUsageLedger", "BM_RawReadWhole200MB");
LUMO_BENCH_PAIR("outsized: a 200 MB list of tiny records", "BM_ListOf200MBTinyRecords/iterations:1",
                "BM_RawReadWhole200MB");
