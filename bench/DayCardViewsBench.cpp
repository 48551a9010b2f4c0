// The day card's views, offscreen, each beside a raw baseline in the same run:
//   the whole summon at 10/50/200 spaces × 50/500 commitments (the workspace read, the plan
//   and the card's widgets built, laid out and first painted), vs reading and decoding the
//   same files once each (within 1.5×), with the resident memory before and after it; and
//   the same summon after every file was written again, so each is decoded anew;
//   a full day card (proposals, work rows with every control, waiting, recent calls and an
//   info row) built and laid out, vs as many plain QLabels holding the same texts in the
//   same fonts laid out in a column of the same width (within 1.5×);
//   the transcript of 3,000 segments built, shown and laid out to its end, vs a plain
//   QTextDocument of the same text laid out at the same width and its first screen
//   painted (within 2×).
#include <benchmark/benchmark.h>

// The kit first: its names ("signals") are macros once Qt's headers are in.
#include "bench/BenchPairs.hpp"
#include "bench/DayWorkspace.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/DayCardSamples.hpp"

#include <malloc.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include "app/cards/BriefRow.hpp"
#include "app/cards/CardLabels.hpp"
#include "app/cards/CitationChip.hpp"
#include "app/cards/ClickView.hpp"
#include "app/cards/HudCard.hpp"
#include "app/cards/TranscriptWindow.hpp"
#include "app/cards/test/DayFixture.hpp"
#include "app/island/PillButton.hpp"
#include "bench/OffscreenApp.hpp"

namespace lumo {
namespace {

const TimePoint kNow = *parseIso("2026-07-16T14:00:00Z");

// --- the day card -----------------------------------------------------------------------

// The program's one application, on the offscreen platform with one screen of 2560 × 1600
// points: the drawer shows a summoned card at most 1600 high. Every row of the program runs
// on it, whichever comes first.
QApplication& screenApp() {
  static QApplication& app = []() -> QApplication& {
    const auto config = std::filesystem::temp_directory_path() /
                        ("lumo-bench-summon-screen-" + std::to_string(getpid()) + ".json");
    std::ofstream(config) << R"({"screens":[{"name":"bench","x":0,"y":0,"width":2560,)"
                             R"("height":1600,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
    const std::string platform = "offscreen:configfile=" + config.string();
    QApplication& made = bench::offscreenApp(platform.c_str());
    std::filesystem::remove(config);
    return made;
  }();
  return app;
}

// The sample day's proposals and work rows through the composer's own sections, the view
// fixture's waiting row (a call chip) and info row, and the sample recent calls.
std::vector<CardSection> fullDay() {
  static std::vector<std::string> log;
  const auto nothing = [](const BriefItem&) {};
  DayCardActions actions;
  actions.keepProposal = actions.rejectProposal = actions.done = actions.dismiss = nothing;
  actions.snooze = actions.act = actions.forgotten = actions.openCallOrigin = nothing;
  actions.reopenCall = nothing;
  actions.correct = [](const BriefItem&, const CorrectionVerb&) {};
  actions.refileTargets = [](const BriefItem&) { return DayCardSamples::refileTargets(); };
  std::vector<CardSection> sections;
  if (auto review = DayCardComposer::reviewSection(DayCardSamples::reviewRows(kNow), actions))
    sections.push_back(std::move(*review));
  if (auto work = DayCardComposer::workSection(DayCardSamples::workRows(kNow), true, actions))
    sections.push_back(std::move(*work));
  auto fixture = test::daySections(log);
  sections.push_back(fixture[2]);  // waiting on, heard on a call
  if (auto calls =
          DayCardComposer::recentCallSection(DayCardSamples::recentCalls(kNow), kNow, "", actions))
    sections.push_back(std::move(*calls));
  sections.push_back(fixture[3]);  // one info row
  return sections;
}

HudCard* buildCard(std::vector<CardSection> sections) {
  auto* card =
      new HudCard(DayCardSamples::fullTitle(6), std::move(sections), DayCardComposer::footer,
                  DayCardComposer::endStateDateString(kNow), false);
  card->layout()->activate();
  return card;
}

// One text the card shows, with the font it is drawn in and whether it wraps.
struct Shown {
  QString text;
  QFont font;
  bool wraps = false;
};

// Every text the laid-out card shows, in widget order.
std::vector<Shown> shownTexts(QWidget& card) {
  std::vector<Shown> out;
  for (auto* w : card.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&card)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->text().isEmpty()) out.push_back({label->text(), w->font(), label->wordWrap()});
    } else if (auto* button = qobject_cast<TextClickView*>(w)) {
      out.push_back({button->shownText(), w->font(), false});
    } else if (auto* row = qobject_cast<BriefRow*>(
                   w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
               row && row->header() == w) {
      // A row's header paints its company (small capitals) and date itself, where its
      // labels of them stood.
      const auto lines = row->headerTexts();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        out.push_back({lines[i].fullText,
                       i == 0 ? smallCapsFont(TypeStep::caption) : cardFont(TypeStep::meta),
                       false});
      }
    } else if (auto* painted = qobject_cast<PaintedLabel*>(w)) {
      // The card's title and footer, painted where their labels stood.
      out.push_back({painted->text(), w->font(), painted->wordWrap()});
    } else if (auto* caps = qobject_cast<SmallCapsLabel*>(w)) {
      out.push_back({caps->text(), smallCapsFont(TypeStep::caption), false});
    } else if (auto* elided = qobject_cast<ElidedLabel*>(w)) {
      out.push_back({elided->text(), w->font(), false});
    } else if (auto* body = qobject_cast<BodyText*>(w)) {
      out.push_back({body->plainText(), cardFont(TypeStep::body), true});
    } else if (auto* chip = qobject_cast<CitationChip*>(w)) {
      out.push_back({chip->caption(), w->font(), false});
    } else if (auto* pill = qobject_cast<PillButton*>(w)) {
      out.push_back({pill->title(), w->font(), false});
    }
  }
  return out;
}

// Between runs, as the app's event loop would between two cards: the events posted to the
// widgets just built (and deleted) are cleared, so no run scans the ones before it.
void settle() { QCoreApplication::sendPostedEvents(); }

void BM_DayCardLayout(benchmark::State& state) {
  screenApp();
  const auto sections = fullDay();
  int texts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = sections;
    state.ResumeTiming();
    auto* card = buildCard(std::move(copy));
    benchmark::DoNotOptimize(card->height());
    state.PauseTiming();
    texts = static_cast<int>(shownTexts(*card).size());
    delete card;
    settle();
    state.ResumeTiming();
  }
  state.counters["texts"] = texts;
}
BENCHMARK(BM_DayCardLayout)->Unit(benchmark::kMillisecond);

// Out of line, so a profile can tell its cost from the benchmark's own.
[[gnu::noinline]] QWidget* buildColumn(const std::vector<Shown>& texts) {
  auto* column = new QWidget;
  column->setFixedWidth(HudCard::kWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  for (const auto& shown : texts) {
    auto* label = new QLabel(shown.text, column);
    label->setTextFormat(Qt::PlainText);
    label->setFont(shown.font);
    label->setWordWrap(shown.wraps);
    layout->addWidget(label);
  }
  column->adjustSize();
  layout->activate();
  return column;
}

// Baseline: the same texts, each in its own plain QLabel, in one column as wide as the card;
// built and laid out, its deletion untimed like the card's.
void BM_DayCardRawLabels(benchmark::State& state) {
  screenApp();
  std::unique_ptr<HudCard> card(buildCard(fullDay()));
  const auto texts = shownTexts(*card);
  for (auto _ : state) {
    auto* column = buildColumn(texts);
    benchmark::DoNotOptimize(column->height());
    state.PauseTiming();
    delete column;
    settle();
    state.ResumeTiming();
  }
  state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_DayCardRawLabels)->Unit(benchmark::kMillisecond);

// --- the whole summon -------------------------------------------------------------------

const TimePoint kSummonNow = *parseIso("2026-07-16T10:00:00Z");

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// The phases of one summon, in milliseconds.
struct SummonPhases {
  double read = 0, plan = 0, widgets = 0, render = 0;
  double total() const { return read + plan + widgets + render; }
};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The summon's widgets and first paint, each out of line so a profile (callgrind's
// inclusive cost per function) reads each phase apart.
[[gnu::noinline]] std::unique_ptr<HudCard> buildSummonedCard(DayCardPlan& plan) {
  // As the presenter builds it: the rows below the first screen wait for the card to be up.
  auto card = std::make_unique<HudCard>(plan.title, std::move(plan.sections), plan.footer,
                                        plan.endStateDate, false, HudCard::firstScreenHeight());
  card->addReceiptToggle("receipt", [] {});
  card->layout()->activate();
  return card;
}

[[gnu::noinline]] void paintSummonedCard(HudCard& card, QImage& screen) {
  // What the drawer shows first: the card's top, at most a screen high (a taller card
  // scrolls, and what lies below is built and painted after it is up).
  QPainter painter(&screen);
  card.render(&painter, QPoint(), QRegion(screen.rect()));
}

// What the presenter does for a summon, on one thread: the workspace read, the plan (every
// row's action present, so the long sections page), the card built, laid out and painted.
std::unique_ptr<HudCard> summonCard(const Workspace& workspace, QImage& screen,
                                    SummonPhases& phases) {
  InMemoryDefaults defaults;
  const auto nothing = [](const BriefItem&) {};
  DayCardActions actions;
  actions.done = actions.dismiss = actions.snooze = actions.act = actions.chase = nothing;
  actions.staleDone = actions.staleLetGo = actions.keepStale = nothing;
  actions.markDelivered = actions.markWaitingDismissed = nothing;
  actions.moreStale = actions.moreWaiting = [] {};
  DayCardPlan plan;
  auto start = std::chrono::steady_clock::now();
  {
    const auto sources = DaySources::read(workspace, defaults, kSummonNow);
    phases.read += millisecondsSince(start);
    start = std::chrono::steady_clock::now();
    plan = DayCardComposer::plan(sources, {}, kSummonNow, actions, nullptr, nullptr, nullptr);
  }
  phases.plan += millisecondsSince(start);
  start = std::chrono::steady_clock::now();
  auto card = buildSummonedCard(plan);
  phases.widgets += millisecondsSince(start);
  start = std::chrono::steady_clock::now();
  paintSummonedCard(*card, screen);
  phases.render += millisecondsSince(start);
  return card;
}

// One workspace per size for the whole run: both rows of a pair read the same files, and a
// repetition does not write 100,000 commitments again.
const bench::DayWorkspace& summonWorkspace(const benchmark::State& state) {
  static std::map<std::array<int, 3>, std::unique_ptr<bench::DayWorkspace>> made;
  const std::array<int, 3> size = {static_cast<int>(state.range(0)),
                                   static_cast<int>(state.range(1)),
                                   static_cast<int>(state.range(2))};
  auto& day = made[size];
  if (!day) day = std::make_unique<bench::DayWorkspace>(size[0], size[1], size[2]);
  return *day;
}

// The untimed summon before a row's runs, apart from them for a profile: callgrind run
// with `--collect-atstart=no --toggle-collect='*summonCard*' --toggle-collect='*warmUpSummon*'`
// counts the timed summons only, and with `--dump-before='*buildSummonedCard*'
// --dump-after='*paintSummonedCard*'` writes each summon's read and plan, widgets and first
// paint apart.
[[gnu::noinline]] std::unique_ptr<HudCard> warmUpSummon(const Workspace& workspace, QImage& screen,
                                                        SummonPhases& phases) {
  return summonCard(workspace, screen, phases);
}

// The first summon in this process, timed apart: fonts, glyphs and styles are loaded then.
// Only the first row to run pays it; the others report what it cost.
SummonPhases& processFirstSummon() {
  static SummonPhases first;
  return first;
}

// A summon of a workspace unchanged since the last one (`changed` false), as most summons
// are, or of one whose every file was written since (each then decoded again).
void summonRow(benchmark::State& state, bool changed) {
  screenApp();
  const bench::DayWorkspace& day = summonWorkspace(state);
  QImage screen(HudCard::kWidth, HudCard::firstScreenHeight(), QImage::Format_ARGB32_Premultiplied);
  ::malloc_trim(0);
  const double idle = residentMegabytes();
  // One summon untimed first, at this size: the process's one-time loading (which the app
  // pays at launch, when its tray menu and island are made) and this workspace's first
  // read are not what a summon costs.
  static bool firstInProcess = true;
  SummonPhases warmUp;
  auto card = warmUpSummon(day.workspace, screen, warmUp);
  if (firstInProcess) processFirstSummon() = warmUp;
  firstInProcess = false;
  SummonPhases phases;
  for (auto _ : state) {
    state.PauseTiming();
    card.reset();
    settle();
    if (changed) day.touchEveryFile();
    state.ResumeTiming();
    card = summonCard(day.workspace, screen, phases);
  }
  // The rows after this one meet the files as a summon does, not written just now.
  if (changed) bench::DayWorkspace::settle();
  // What the card builds once it is up (in the app, after its first paint), timed apart.
  state.counters["deferred"] = static_cast<double>(card->deferredRows());
  // The widgets of the card as it is first shown (the card itself included).
  state.counters["widgets"] = static_cast<double>(card->findChildren<QWidget*>().size() + 1);
  const auto rest = std::chrono::steady_clock::now();
  card->buildDeferredRows();
  card->layout()->activate();
  state.counters["rest_ms"] = millisecondsSince(rest);
  // As the app leaves it: the card up with every row, the plan's freed pages handed back.
  ::malloc_trim(0);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["idle_MB"] = idle;
  state.counters["after_MB"] = residentMegabytes();
  state.counters["rows"] = static_cast<double>(card->model().rows().size());
  state.counters["screen"] = screen.height();

  state.counters["height"] = card->height();
  state.counters["read_ms"] = phases.read / runs;
  state.counters["plan_ms"] = phases.plan / runs;
  state.counters["widgets_ms"] = phases.widgets / runs;
  state.counters["render_ms"] = phases.render / runs;
  const SummonPhases& first = processFirstSummon();
  state.counters["first_ms"] = first.total();
  state.counters["first_widgets_ms"] = first.widgets;
  state.counters["first_render_ms"] = first.render;
}

void BM_DaySummon(benchmark::State& state) { summonRow(state, false); }
void BM_DaySummonChanged(benchmark::State& state) { summonRow(state, true); }

void BM_DaySummonRawRead(benchmark::State& state) {
  const bench::DayWorkspace& day = summonWorkspace(state);
  benchmark::DoNotOptimize(day.rawRead());  // untimed, as the summon's first read is
  for (auto _ : state) benchmark::DoNotOptimize(day.rawRead());
}

std::vector<std::array<int, 3>> summonSizes() {
  return {{10, 50, 1000}, {50, 50, 1000}, {10, 500, 1000}, {50, 500, 1000}, {200, 500, 1000}};
}

// Each size's summon, its baseline and the summon after every file changed, their runs
// alternating three times over, each run at least half a second: a 10 ms summon is then the
// mean of ~150 runs and a 1.5 s one of three.
[[maybe_unused]] const int declaredSummonPairs = [] {
  for (const auto& [spaces, per, res] : summonSizes()) {
    const std::string args =
        bench::registerAlternating({{"BM_DaySummon", &BM_DaySummon},
                                    {"BM_DaySummonRawRead", &BM_DaySummonRawRead},
                                    {"BM_DaySummonChanged", &BM_DaySummonChanged}},
                                   {spaces, per, res}, 0.5, 3);
    const std::string size = std::to_string(spaces) + " × " + std::to_string(per);
    bench::declarePair("day card: summon to card shown, " + size, "BM_DaySummon" + args,
                       "BM_DaySummonRawRead" + args, 1.5);
    // The first summon after the files changed decodes them all again, as the raw read does.
    bench::declarePair("day card: summon, every file changed, " + size,
                       "BM_DaySummonChanged" + args, "BM_DaySummonRawRead" + args);
  }
  return 0;
}();

// --- the transcript ---------------------------------------------------------------------

std::vector<CallSegment> segments(int n) {
  static const char* lines[] = {
      "Can you send the revised quote before Friday so finance can sign off?",
      "Sure, I'll loop in Sam on the security review and send it by Thursday.",
      "What about the SSO add-on — is that in the pilot or after October?",
      "After October; the pilot covers the seat count we agreed last week.",
      "Great, and the signed SOW for phase two, who owns that?",
      "That's on me. I'll have it to you tomorrow morning."};
  std::vector<CallSegment> out;
  for (int i = 0; i < n; ++i)
    out.push_back({i % 2 ? CallSegment::Speaker::me : CallSegment::Speaker::them,
                   lines[i % 6] + std::string(" (") + std::to_string(i) + ")", 4.0 * i,
                   4.0 * i + 3.5});
  return out;
}

constexpr QSize kWindow{460, 520};

void BM_TranscriptView(benchmark::State& state) {
  screenApp();
  const auto all = segments(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QWidget* view = TranscriptWindow::contentView(all, false, std::nullopt, std::nullopt);
    view->resize(kWindow);
    view->show();
    QCoreApplication::processEvents();
    auto* text = view->findChild<QTextBrowser*>("transcriptText");
    benchmark::DoNotOptimize(text->document()->size());  // laid out to its end
    delete view;
  }
}
BENCHMARK(BM_TranscriptView)->Arg(3000)->Unit(benchmark::kMillisecond);

// Baseline: the same plain text in a QTextDocument at the view's text width, laid out whole
// and its first screen painted.
void BM_TranscriptRawDocument(benchmark::State& state) {
  screenApp();
  const auto all = segments(static_cast<int>(state.range(0)));
  QTextDocument rendered;
  const QString plain =
      TranscriptWindow::render(all, false, std::nullopt, std::nullopt, rendered).plainText;
  // The width the view gives its text.
  QWidget* view = TranscriptWindow::contentView(all, false, std::nullopt, std::nullopt);
  view->resize(kWindow);
  view->show();
  QCoreApplication::processEvents();
  const qreal width = view->findChild<QTextBrowser*>("transcriptText")->document()->textWidth();
  delete view;
  QImage screen(kWindow, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QTextDocument document;
    document.setDefaultFont(cardFont(TypeStep::body));
    document.setPlainText(plain);
    document.setTextWidth(width);
    benchmark::DoNotOptimize(document.size());
    QPainter painter(&screen);
    document.drawContents(&painter, QRectF(QPointF(0, 0), QSizeF(kWindow)));
  }
  state.counters["width"] = width;
}
BENCHMARK(BM_TranscriptRawDocument)->Arg(3000)->Unit(benchmark::kMillisecond);

LUMO_BENCH_PAIR("day card: full card laid out", "BM_DayCardLayout", "BM_DayCardRawLabels", 1.5);
LUMO_BENCH_PAIR("transcript: 3,000 segments", "BM_TranscriptView/3000",
                "BM_TranscriptRawDocument/3000", 2.0);

}  // namespace
}  // namespace lumo
