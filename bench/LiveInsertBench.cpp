// One live 200-character insert through the typist (target checks, the element of the
// target's process, the write in the toolkit's unit, the exact read-back) into a Qt line
// edit of another process, beside a raw AT-SPI insert of the same text at the caret with
// one read of the text. Each iteration takes the text out again untimed. Needs the test
// session (scripts/run-tests starts it; run this program inside one).
#include <atspi/atspi.h>
#include <benchmark/benchmark.h>

#include <QThread>
#include <future>

#include "app/platform/atspi/AtSpiWorker.hpp"
#include "bench/BenchPairs.hpp"
#include "bench/TypistSession.hpp"

namespace {

using namespace lumo;

template <class F>
auto onWorker(F f) {
  return AtSpiWorker::shared().call(std::move(f));
}

const std::string& reply() {
  static const std::string text = [] {
    std::string t;
    while (t.size() < 200) t += "Thanks, Ana \u2014 caf\u00e9 at 9? ";
    return t.substr(0, 200);
  }();
  return text;
}

// The typist's session, and the raw baseline's element, found once.
struct Session : bench::TypistSession {
  AtspiAccessible* field = nullptr;

  Session() : TypistSession(QStringList{"--title", "Insert bench", "--edit", "", "--focus-edit"}) {
    if (!target) return;
    field = onWorker([pid = probe->pid()] { return focusedEditable(pid); });
  }

  // Worker thread: the first editable element of the process's tree.
  static AtspiAccessible* focusedEditable(int pid) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !found; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      if (static_cast<int>(atspi_accessible_get_process_id(app, nullptr)) == pid)
        found = firstEditable(app, 0);
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
  }
  static AtspiAccessible* firstEditable(AtspiAccessible* a, int depth) {
    if (AtspiEditableText* e = atspi_accessible_get_editable_text_iface(a)) {
      g_object_unref(e);
      return static_cast<AtspiAccessible*>(g_object_ref(a));
    }
    const int n = depth < 8 ? atspi_accessible_get_child_count(a, nullptr) : 0;
    AtspiAccessible* found = nullptr;
    for (int i = 0; i < n && !found; ++i) {
      if (AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, nullptr)) {
        found = firstEditable(c, depth + 1);
        g_object_unref(c);
      }
    }
    return found;
  }
};

Session& session() {
  static Session s;
  return s;
}

void BM_LiveInsert200(benchmark::State& state) {
  auto& s = session();
  if (!s.target) return state.SkipWithError("needs the test display and AT-SPI bus");
  for (auto _ : state) {
    const auto outcome = s.inserter->insert(reply(), *s.target);
    if (!outcome.as<InsertOutcome::Inserted>()) return state.SkipWithError("the insert failed");
    state.PauseTiming();
    s.inserter->restoreField("", reply(), *s.target);
    state.ResumeTiming();
  }
}

void BM_RawAtSpiInsert200(benchmark::State& state) {
  auto& s = session();
  if (!s.field) return state.SkipWithError("needs the test display and AT-SPI bus");
  for (auto _ : state) {
    onWorker([&] {
      AtspiEditableText* editor = atspi_accessible_get_editable_text_iface(s.field);
      AtspiText* text = atspi_accessible_get_text_iface(s.field);
      const int caret = atspi_text_get_caret_offset(text, nullptr);
      // Qt counts the length in UTF-16 units: the reply has no astral characters.
      atspi_editable_text_insert_text(editor, caret, reply().c_str(),
                                      static_cast<int>(g_utf8_strlen(reply().c_str(), -1)),
                                      nullptr);
      const int count = atspi_text_get_character_count(text, nullptr);
      g_free(atspi_text_get_text(text, 0, count, nullptr));
      g_object_unref(text);
      g_object_unref(editor);
      return 0;
    });
    state.PauseTiming();
    onWorker([&] {
      AtspiEditableText* editor = atspi_accessible_get_editable_text_iface(s.field);
      atspi_editable_text_delete_text(editor, 0, 1 << 20, nullptr);
      g_object_unref(editor);
      return 0;
    });
    state.ResumeTiming();
  }
}

BENCHMARK(BM_LiveInsert200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAtSpiInsert200)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("AccessibilityInserter::insert, 200 characters live", "BM_LiveInsert200",
                "BM_RawAtSpiInsert200");

}  // namespace
