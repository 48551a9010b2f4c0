// The spreadsheet catch's hot paths beside raw baselines measured in the same run:
//   Money::parse over ASCII amounts        vs  trim + std::from_chars of the same texts
//   the 500×30 pass (cell rule, sections,  vs  one Money::parse per cell, and the shortest
//     assembly, detection)                     text of each number its shown text misreads
//   CatchEngine::detect over n items       vs  grouping the same keys in a hash map
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/catch/CatchEngine.hpp"
#include "kit/catch/CatchParser.hpp"
#include "kit/catch/Money.hpp"
#include "kit/catch/SheetScan.hpp"
#include "kit/catch/flow/SheetCellText.hpp"

using namespace lumo;

namespace {

const std::vector<std::string>& amounts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i)
      out.push_back(" " + std::to_string(i * 37 + 1) + "." + std::to_string(10 + i % 90) + " ");
    return out;
  }();
  return texts;
}

void BM_MoneyParseAscii(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& t : amounts()) benchmark::DoNotOptimize(Money::parse(t));
  state.SetItemsProcessed(state.iterations() * amounts().size());
}
BENCHMARK(BM_MoneyParseAscii);

void BM_RawTrimFromChars(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& t : amounts()) {
      std::string_view s = t;
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      double value = 0;
      std::from_chars(s.data(), s.data() + s.size(), value);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * amounts().size());
}
BENCHMARK(BM_RawTrimFromChars);
LUMO_BENCH_PAIR("Money::parse, ASCII", "BM_MoneyParseAscii", "BM_RawTrimFromChars");

// A 500×30 read: a label, an amount, a reference and 27 other values per row, with a
// blank row every 25 rows and a total closing each block.
struct Sheet {
  std::vector<std::vector<double>> values;
  std::vector<std::vector<std::string>> shown;
};

const Sheet& sheet() {
  static const Sheet s = [] {
    Sheet out;
    for (int r = 0; r < 500; ++r) {
      std::vector<double> values(30, 0);
      std::vector<std::string> shown(30);
      if (r % 25 != 24) {
        shown[0] = r % 25 == 23 ? "Total" : "Line item " + std::to_string(r % 7);
        values[1] = 1000 + (r % 13) * 25.5;
        shown[1] = "$" + std::to_string(1000 + (r % 13) * 25) + ".50";
        shown[2] = "row " + std::to_string(r + 1);
        for (int c = 3; c < 30; ++c) {
          values[c] = c * 1.5;
          shown[c] = std::to_string(c) + ".5";
        }
      }
      out.values.push_back(std::move(values));
      out.shown.push_back(std::move(shown));
    }
    return out;
  }();
  return s;
}

void BM_CatchPass500x30(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::vector<std::string>> cells;
    cells.reserve(500);
    for (std::size_t r = 0; r < 500; ++r) {
      std::vector<std::string> row(30);
      for (std::size_t c = 0; c < 30; ++c)
        row[c] = sheet().values[r][c] != 0
                     ? SheetCellText::forNumber(sheet().values[r][c], sheet().shown[r][c])
                     : SheetCellText::forText(sheet().shown[r][c]);
      cells.push_back(std::move(row));
    }
    std::size_t catches = 0;
    for (const auto& section : SheetScan::sectionsStructured(cells, "bench"))
      if (const auto ledger = CatchParser::assemble(section))
        catches += CatchEngine::detect(*ledger).size();
    benchmark::DoNotOptimize(catches);
  }
}
BENCHMARK(BM_CatchPass500x30)->Unit(benchmark::kMicrosecond);

// The least a pass must do per cell: read its shown text as money and, for a number cell
// whose shown text reads as another amount, write the number's shortest text instead.
void BM_RawParseEveryCellAndFormatMismatches(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t r = 0; r < 500; ++r) {
      for (std::size_t c = 0; c < 30; ++c) {
        const double value = sheet().values[r][c];
        const auto read = Money::parse(sheet().shown[r][c]);
        if (value != 0 && read && static_cast<double>(read->minor) != std::round(value * 100)) {
          char buffer[64];
          benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        }
        benchmark::DoNotOptimize(read);
      }
    }
  }
}
BENCHMARK(BM_RawParseEveryCellAndFormatMismatches)->Unit(benchmark::kMicrosecond);
LUMO_BENCH_PAIR("catch pass, 500x30 sheet", "BM_CatchPass500x30",
                "BM_RawParseEveryCellAndFormatMismatches");

Ledger ledgerOf(int n) {
  Ledger ledger{"bench", {}, Money{0, "USD"}, "B1"};
  for (int i = 0; i < n; ++i)
    ledger.items.push_back({"Vendor " + std::to_string(i % (n / 2 + 1)),
                            {100 + i % 997, "USD"},
                            "row " + std::to_string(i)});
  return ledger;
}

void BM_Detect(benchmark::State& state) {
  const Ledger ledger = ledgerOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(CatchEngine::detect(ledger));
}
BENCHMARK(BM_Detect)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RawHashGrouping(benchmark::State& state) {
  const Ledger ledger = ledgerOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<std::string, int> groups;
    for (const auto& item : ledger.items)
      ++groups[item.label + "|" + std::to_string(item.amount.minor)];
    benchmark::DoNotOptimize(groups);
  }
}
BENCHMARK(BM_RawHashGrouping)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
LUMO_BENCH_PAIR("detect, 1k items", "BM_Detect/1000", "BM_RawHashGrouping/1000");
LUMO_BENCH_PAIR("detect, 10k items", "BM_Detect/10000", "BM_RawHashGrouping/10000");
LUMO_BENCH_PAIR("detect, 100k items", "BM_Detect/100000", "BM_RawHashGrouping/100000");

}  // namespace
