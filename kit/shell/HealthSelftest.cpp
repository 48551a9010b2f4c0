#include "kit/shell/HealthSelftest.hpp"

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include "kit/base/Time.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/shell/HealthAlertLedger.hpp"
#include "kit/shell/HealthEngine.hpp"

namespace lumo {

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

TimePoint at(std::string_view iso) { return *parseInternetDateTime(iso); }

HealthSnapshot healthy() {
  HealthSnapshot s;
  s.now = at("2026-07-12T12:00:00Z");
  s.launchedAt = at("2026-07-12T08:00:00Z");
  s.lastJournalWriteAt = at("2026-07-12T11:55:00Z");
  s.lastActivityAt = at("2026-07-12T11:59:00Z");
  s.accessibilityGranted = true;
  s.providers = {"anthropic"};
  s.modelCallsFailing = false;
  s.blinded = false;
  s.callCaptureEnabled = true;
  s.micPermission = MicPermission::granted;
  s.callModelOnDisk = true;
  return s;
}

template <class Change>
std::vector<HealthItem> evaluateWith(Change&& change) {
  HealthSnapshot s = healthy();
  change(s);
  return HealthEngine::evaluate(s);
}

const HealthItem& itemOf(const std::vector<HealthItem>& items, HealthCheckID id) {
  return *std::find_if(items.begin(), items.end(),
                       [id](const HealthItem& i) { return i.id == id; });
}

bool is(const HealthItem& item, HealthState state, std::optional<HealthFixAction> fix) {
  return item.state == state && item.fix == fix;
}

bool linkContains(HealthFixAction action, std::string_view anchor) {
  const auto link = deepLink(action);
  return link && link->find(anchor) != std::string_view::npos;
}

std::vector<HealthCheckID> ids(const std::vector<HealthItem>& items) {
  std::vector<HealthCheckID> result;
  for (const auto& item : items) result.push_back(item.id);
  return result;
}

}  // namespace

void runHealthSelftest(const std::function<void(const std::string&, bool)>& check) {
  using enum HealthCheckID;
  using enum HealthState;
  using A = HealthFixAction;

  const auto ok4 = HealthEngine::evaluate(healthy());
  const auto revoked = evaluateWith([](HealthSnapshot& s) { s.accessibilityGranted = false; });

  check("health: evaluates all four checks in fixed order",
        ids(ok4) == std::vector<HealthCheckID>{accessibility, brain, journal, callCapture});
  check("health: a healthy snapshot is all ok",
        std::all_of(ok4.begin(), ok4.end(), [](const HealthItem& i) { return i.state == ok; }));
  check("health: ok items carry NO fix action",
        std::none_of(ok4.begin(), ok4.end(), [](const HealthItem& i) { return i.fix; }));
  check("health: all-green summary line", HealthEngine::summary(ok4) == "Health — all green");

  check("health/ax: revoked ⇒ broken", itemOf(revoked, accessibility).state == broken);
  check("health/ax: fix is the Accessibility pane deep link",
        itemOf(revoked, accessibility).fix == A::openAccessibilitySettings);
  check("health/ax: summary counts the issues (journal degrades with it)",
        HealthEngine::summary(revoked) == "Health — 2 need a fix");

  check("health/brain: no provider ⇒ broken, fix = set the key",
        is(itemOf(evaluateWith([](HealthSnapshot& s) { s.providers.clear(); }), brain), broken,
           A::setAPIKey));
  check("health/brain: providers up but calls failing ⇒ broken (key rejected)",
        is(itemOf(evaluateWith([](HealthSnapshot& s) { s.modelCallsFailing = true; }), brain),
           broken, A::setAPIKey));
  check("health/brain: online detail names the provider",
        itemOf(ok4, brain).detail.find("anthropic") != std::string::npos);

  check("health/journal: blinded ⇒ degraded, fix = resume watching",
        is(itemOf(evaluateWith([](HealthSnapshot& s) { s.blinded = true; }), journal), degraded,
           A::resumeWatching));
  check("health/journal: deaf ⇒ the AX fix, not a capture nudge",
        itemOf(revoked, journal).fix == A::openAccessibilitySettings);
  check("health/journal: never written but just launched ⇒ ok (warming up)",
        itemOf(evaluateWith([](HealthSnapshot& s) {
                 s.lastJournalWriteAt.reset();
                 s.launchedAt = at("2026-07-12T11:45:00Z");
               }),
               journal)
                .state == ok);
  check("health/journal: never written past the warmup ⇒ broken + nudge",
        is(itemOf(evaluateWith([](HealthSnapshot& s) { s.lastJournalWriteAt.reset(); }), journal),
           broken, A::wakeCapture));
  check("health/journal: fresh write ⇒ ok with a relative age",
        itemOf(ok4, journal).state == ok &&
            itemOf(ok4, journal).detail.find("5m ago") != std::string::npos);
  check("health/journal: stale WHILE active ⇒ broken (writes are failing)",
        is(itemOf(evaluateWith(
                      [](HealthSnapshot& s) { s.lastJournalWriteAt = at("2026-07-12T09:00:00Z"); }),
                  journal),
           broken, A::wakeCapture));
  check("health/journal: stale while idle ⇒ degraded, not a false alarm",
        itemOf(evaluateWith([](HealthSnapshot& s) {
                 s.lastJournalWriteAt = at("2026-07-12T09:00:00Z");
                 s.lastActivityAt = at("2026-07-12T09:05:00Z");
               }),
               journal)
                .state == degraded);

  const auto callOff = evaluateWith([](HealthSnapshot& s) { s.callCaptureEnabled = false; });
  check("health/call: disabled ⇒ degraded, fix = turn it on",
        is(itemOf(callOff, callCapture), degraded, A::enableCallCapture));
  check("health/call: mic denied ⇒ broken, fix = the Microphone pane",
        is(itemOf(evaluateWith([](HealthSnapshot& s) { s.micPermission = MicPermission::denied; }),
                  callCapture),
           broken, A::openMicrophoneSettings));
  check("health/call: no whisper weights ⇒ degraded, fix = download",
        is(itemOf(evaluateWith([](HealthSnapshot& s) { s.callModelOnDisk = false; }), callCapture),
           degraded, A::downloadCallModel));
  check(
      "health/call: undetermined mic ⇒ still ok (asks on first call)",
      itemOf(evaluateWith([](HealthSnapshot& s) { s.micPermission = MicPermission::undetermined; }),
             callCapture)
              .state == ok);

  check("health/fix: Accessibility anchor is Privacy_Accessibility",
        linkContains(A::openAccessibilitySettings, "Privacy_Accessibility"));
  check("health/fix: Microphone anchor is Privacy_Microphone",
        linkContains(A::openMicrophoneSettings, "Privacy_Microphone"));
  check("health/fix: Screen Recording anchor is Privacy_ScreenCapture (not 'ScreenRecording')",
        linkContains(A::openScreenRecordingSettings, "Privacy_ScreenCapture"));
  check("health/fix: Automation anchor is Privacy_Automation (the catch-denial fix)",
        linkContains(A::openAutomationSettings, "Privacy_Automation"));
  check("health/fix: non-pane fixes carry no deep link",
        std::all_of(std::begin(kAllHealthFixActions) + 4, std::end(kAllHealthFixActions),
                    [](A a) { return !deepLink(a); }));
  check("health/fix: every fix has a non-empty button label",
        std::all_of(std::begin(kAllHealthFixActions), std::end(kAllHealthFixActions),
                    [](A a) { return !label(a).empty(); }));
  check("health/fix: an item's fixLabel is its action's label",
        itemOf(revoked, accessibility).fixLabel() ==
            std::optional<std::string>("Turn on Accessibility"));

  const TimePoint t0 = at("2026-07-12T12:00:00Z");
  HealthAlertLedger ledgerA(60);
  check("health/ledger: the FIRST evaluation only records a baseline (no launch-time pop-up)",
        ledgerA.alerts(revoked, t0).empty());
  check("health/ledger: still broken on the next pass ⇒ still silent",
        ledgerA.alerts(revoked, t0 + seconds(60)).empty());

  HealthAlertLedger ledgerB(60);
  ledgerB.alerts(ok4, t0);
  const auto fired = ledgerB.alerts(revoked, t0 + seconds(60));
  check("health/ledger: ok→broken WHILE RUNNING fires exactly the broken checks",
        fired.size() == 1 && fired[0].id == accessibility &&
            fired[0].fix == A::openAccessibilitySettings);
  check("health/ledger: broken→broken after firing stays silent",
        ledgerB.alerts(revoked, t0 + seconds(120)).empty());
  ledgerB.alerts(ok4, t0 + seconds(180));
  check("health/ledger: a resolve→break flap inside the cooldown does NOT re-fire",
        ledgerB.alerts(revoked, t0 + seconds(240)).empty());
  ledgerB.alerts(ok4, t0 + seconds(300));
  check("health/ledger: after the cooldown, a fresh break fires again",
        ids(ledgerB.alerts(revoked, t0 + seconds(3900))) ==
            std::vector<HealthCheckID>{accessibility});

  HealthAlertLedger ledgerC(60);
  ledgerC.alerts(ok4, t0);
  check("health/ledger: ok→degraded never pops a card (tray-only)",
        ledgerC.alerts(callOff, t0 + seconds(60)).empty());

  std::error_code ec;
  const fs::path folder =
      fs::temp_directory_path(ec) / ("lumo-health-selftest-" + std::to_string(::getpid()));
  fs::remove_all(folder, ec);
  const DayJournal dayJournal(folder, std::make_shared<PassthroughJournalCodec>());
  check("health/lastWrite: empty journal ⇒ nil", !dayJournal.lastWrite());
  Observation run;
  run.at = "2026-07-11T09:00:00Z";
  run.until = "2026-07-11T09:10:00Z";
  run.app = "x";
  run.appName = "X";
  run.title = "t";
  run.n = 1;
  dayJournal.append(run, "2026-07-10");
  dayJournal.append(run, "2026-07-11");
  const auto last = dayJournal.lastWrite();
  check("health/lastWrite: reports the NEWEST day", last && last->day == "2026-07-11");
  check("health/lastWrite: carries the file's mtime", last && last->at.has_value());
  fs::remove_all(folder, ec);

  check("health/summary: singular issue reads 'needs'",
        HealthEngine::summary(callOff) == "Health — 1 needs a fix");
}

}  // namespace lumo
