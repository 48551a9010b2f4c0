// Hot paths of the island's models: the drawer spring stepped once per frame, and the
// styling of a notice. Each beside a raw baseline in the same run.
#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include "bench/BenchPairs.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "kit/ui-models/NotchSpring.hpp"
#include "kit/ui-models/NoticeStyle.hpp"

namespace {

// The spring's step at 60 Hz: four semi-implicit Euler sub-steps of 1/240 s.
void BM_NotchSpringStep(benchmark::State& state) {
  lumo::NotchSpring spring(0.38, 0.8, 0, 1);
  for (auto _ : state) {
    spring.step(1.0 / 60);
    if (spring.isSettled()) spring.reset(0), spring.retarget(1);
    benchmark::DoNotOptimize(spring.value());
  }
}
BENCHMARK(BM_NotchSpringStep);

// Baseline: the same four sub-steps written out by hand.
void BM_RawEulerFourSubsteps(benchmark::State& state) {
  double x = 0, v = 0;
  const double omega = 2 * std::numbers::pi / 0.38;
  const double k = omega * omega, c = 2 * 0.8 * omega, h = 1.0 / 240;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) {
      v += h * (-k * (x - 1) - c * v);
      x += h * v;
    }
    if (std::abs(x - 1) < 0.0005 && std::abs(v) < 0.0005) x = 0, v = 0;
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_RawEulerFourSubsteps);

// A two-line catch notice of about 2 KB.
const std::string& notice() {
  static const std::string text = [] {
    std::string body = "● Sheet total $1,234.50 — not $999 and shows €12\n";
    while (body.size() < 2048) body += "the invoice (was due Mon) is overdue; total $77.10 ";
    return body;
  }();
  return text;
}

void BM_NoticeStyled(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lumo::NoticeStyle::styled(notice()));
}
BENCHMARK(BM_NoticeStyled);

// Baseline: three precompiled ICU patterns run over the same text.
void BM_RawIcuThreeFindAll(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  const char* patterns[] = {R"(\((?:was )?due[^)]*\)|overdue)",
                            R"((?<=total )(?:MX\$|[$€£])\d[\d,]*(?:\.\d{2})?)",
                            R"((?<=not )(?:MX\$|[$€£])\d[\d,]*(?:\.\d{2})?)"};
  std::unique_ptr<icu::RegexPattern> compiled[3];
  for (int i = 0; i < 3; ++i) {
    compiled[i].reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(patterns[i]),
                                                 i == 0 ? UREGEX_CASE_INSENSITIVE : 0, status));
  }
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(notice());
  for (auto _ : state) {
    int found = 0;
    for (auto& p : compiled) {
      std::unique_ptr<icu::RegexMatcher> m(p->matcher(text, status));
      while (m->find()) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_RawIcuThreeFindAll);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("island: notch spring step", "BM_NotchSpringStep", "BM_RawEulerFourSubsteps");
LUMO_BENCH_PAIR("island: notice styling", "BM_NoticeStyled", "BM_RawIcuThreeFindAll");

}  // namespace
