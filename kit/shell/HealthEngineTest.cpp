/*
 * Checks the verdicts by starting from one healthy snapshot and changing only the facts a case is
 * about. A table holds one row per branch or boundary, and a single loop applies the row's change,
 * evaluates and compares the item the row names. The other tests cover the healthy result in full,
 * the summary wording and the mapping of fix actions to text, labels and links.
 */
#include "kit/shell/HealthEngine.hpp"

#include <gtest/gtest.h>
#include "kit/base/Time.hpp"

namespace lumo {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// A fixed moment that every age below is measured from, so the minutes in the expected texts don't
// depend on when the test runs.
const TimePoint kNow = *parseInternetDateTime("2026-07-12T12:00:00Z");

// The base of the table: all four checks are ok, so a verdict that differs comes from the row's
// own change. The launch is 240 minutes back, well past the 30-minute warm-up, so clearing the
// last write alone is enough to break the journal.
HealthSnapshot healthy() {
  HealthSnapshot s;
  s.now = kNow;
  s.launchedAt = kNow - minutes(240);
  s.lastJournalWriteAt = kNow - minutes(5);
  s.lastActivityAt = kNow - minutes(1);
  s.accessibilityGranted = true;
  s.providers = {"anthropic"};
  s.callCaptureEnabled = true;
  s.micPermission = MicPermission::granted;
  s.callModelOnDisk = true;
  return s;
}

TEST(HealthEngineTest, AHealthySnapshotIsFourOkItemsInFixedOrder) {
  const auto items = HealthEngine::evaluate(healthy());
  ASSERT_EQ(items.size(), 4u);
  const HealthItem expected[] = {
      {HealthCheckID::accessibility, HealthState::ok, "Accessibility",
       "granted — Lumo can see and type", std::nullopt},
      {HealthCheckID::brain, HealthState::ok, "Brain", "online via anthropic", std::nullopt},
      {HealthCheckID::journal, HealthState::ok, "Journal", "writing — last write 5m ago",
       std::nullopt},
      {HealthCheckID::callCapture, HealthState::ok, "Call capture", "armed", std::nullopt},
  };
  // Compares whole items, titles included; the table further down leaves the title out.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(items[i], expected[i]);
  EXPECT_EQ(HealthEngine::summary(items), "Health — all green");
  // No items at all also counts as no issues.
  EXPECT_EQ(HealthEngine::summary({}), "Health — all green");
}

// One row of the table. `change` is a plain function pointer, so the lambdas can't capture and
// must take everything from the snapshot they are given.
struct Case {
  const char* name;
  void (*change)(HealthSnapshot&);
  HealthCheckID id;
  HealthState state;
  const char* detail;
  std::optional<HealthFixAction> fix;
};

TEST(HealthEngineTest, EachRowOfEachCheck) {
  using A = HealthFixAction;
  using C = HealthCheckID;
  using S = HealthState;
  const Case cases[] = {
      {"no ax", [](HealthSnapshot& s) { s.accessibilityGranted = false; }, C::accessibility,
       S::broken, "not granted — Lumo is deaf to every window", A::openAccessibilitySettings},
      {"a browser off the bus", [](HealthSnapshot& s) { s.browserOffBus = "Chromium"; },
       C::accessibility, S::degraded,
       "granted — restart Chromium: it started before accessibility was on, so nothing of it "
       "is kept",
       std::nullopt},
      {"no provider", [](HealthSnapshot& s) { s.providers.clear(); }, C::brain, S::broken,
       "offline — no model key resolves", A::setAPIKey},
      {"no ledger key beats no provider",
       [](HealthSnapshot& s) {
         // Both faults are set at once to pin their order: were providers tested first, this would
         // come out broken and ask for a key.
         s.egressRecorded = false;
         s.providers.clear();
       },
       C::brain, S::degraded, "waiting — cloud calls wait for the keyring", A::unlockKeyring},
      {"no ledger key with a provider", [](HealthSnapshot& s) { s.egressRecorded = false; },
       C::brain, S::degraded, "waiting — cloud calls wait for the keyring", A::unlockKeyring},
      {"calls failing", [](HealthSnapshot& s) { s.modelCallsFailing = true; }, C::brain, S::broken,
       "model calls failing — key rejected?", A::setAPIKey},
      {"two providers",
       [](HealthSnapshot& s) {
         s.providers = {"anthropic", "ollama"};
       },
       C::brain, S::ok, "online via anthropic, ollama", std::nullopt},
      {"no journal key beats blinded",
       [](HealthSnapshot& s) {
         s.journalSealed = false;
         s.blinded = true;
       },
       C::journal, S::broken, "not writing — the keyring gave no key to seal it", A::unlockKeyring},
      {"blinded beats no ax",
       [](HealthSnapshot& s) {
         // Either fault alone degrades the journal, so the detail and the fix are what show which
         // one won.
         s.blinded = true;
         s.accessibilityGranted = false;
       },
       C::journal, S::degraded, "paused — you blinded Lumo", A::resumeWatching},
      {"no ax stalls the journal", [](HealthSnapshot& s) { s.accessibilityGranted = false; },
       C::journal, S::degraded, "stalled — Accessibility is off, nothing to write",
       A::openAccessibilitySettings},
      {"warming up",
       [](HealthSnapshot& s) {
         s.lastJournalWriteAt.reset();
         // One second short of the limit: 29m59s truncates to 29, which is below 30.
         s.launchedAt = s.now - minutes(29) - seconds(59);
       },
       C::journal, S::ok, "warming up — first write lands soon", std::nullopt},
      {"launched in the future",
       [](HealthSnapshot& s) {
         s.lastJournalWriteAt.reset();
         // The age is -100 minutes here, so the limit isn't reached and no negative number is
         // shown.
         s.launchedAt = s.now + minutes(100);
       },
       C::journal, S::ok, "warming up — first write lands soon", std::nullopt},
      {"exactly 30 min since launch",
       [](HealthSnapshot& s) {
         s.lastJournalWriteAt.reset();
         // The limit itself already counts as too long, as the comparison includes 30.
         s.launchedAt = s.now - minutes(30);
       },
       C::journal, S::broken, "nothing written since launch (30m)", A::wakeCapture},
      {"4 h since launch", [](HealthSnapshot& s) { s.lastJournalWriteAt.reset(); }, C::journal,
       S::broken, "nothing written since launch (240m)", A::wakeCapture},
      {"59 s ago", [](HealthSnapshot& s) { s.lastJournalWriteAt = s.now - seconds(59); },
       C::journal, S::ok, "writing — last write under a minute ago", std::nullopt},
      {"write in the future", [](HealthSnapshot& s) { s.lastJournalWriteAt = s.now + minutes(5); },
       C::journal, S::ok, "writing — last write under a minute ago", std::nullopt},
      {"exactly 90 min", [](HealthSnapshot& s) { s.lastJournalWriteAt = s.now - minutes(90); },
       C::journal, S::ok, "writing — last write 90m ago", std::nullopt},
      {"stale while active, 10 min exactly",
       [](HealthSnapshot& s) {
         s.lastJournalWriteAt = s.now - minutes(180);
         // The activity window includes its end, so 10 minutes still counts as active and makes
         // the stale journal broken.
         s.lastActivityAt = s.now - minutes(10);
       },
       C::journal, S::broken, "seeing activity but nothing written for 180m", A::wakeCapture},
      {"stale while idle",
       [](HealthSnapshot& s) {
         s.lastJournalWriteAt = s.now - minutes(180);
         // Activity 175 minutes ago is newer than the last write but far outside the 10-minute
         // window, so only degraded is expected.
         s.lastActivityAt = s.now - minutes(175);
       },
       C::journal, S::degraded, "quiet — no write in 180m", A::wakeCapture},
      {"stale, no activity known",
       [](HealthSnapshot& s) {
         // The first whole minute past the limit: 90 is still ok in the row above, 91 is stale.
         s.lastJournalWriteAt = s.now - minutes(91);
         // An unknown activity time must be handled like an old one and not be read as recent.
         s.lastActivityAt.reset();
       },
       C::journal, S::degraded, "quiet — no write in 91m", A::wakeCapture},
      {"call capture off", [](HealthSnapshot& s) { s.callCaptureEnabled = false; }, C::callCapture,
       S::degraded, "off — calls won't be transcribed", A::enableCallCapture},
      {"mic denied beats no model",
       [](HealthSnapshot& s) {
         // Each of these gives a verdict of its own. The microphone has to win, which also turns
         // the result from degraded to broken.
         s.micPermission = MicPermission::denied;
         s.callModelOnDisk = false;
       },
       C::callCapture, S::broken, "mic access denied — calls come up silent",
       A::openMicrophoneSettings},
      {"undetermined mic", [](HealthSnapshot& s) { s.micPermission = MicPermission::undetermined; },
       C::callCapture, S::ok, "armed — the mic will ask on the first call", std::nullopt},
      {"no model", [](HealthSnapshot& s) { s.callModelOnDisk = false; }, C::callCapture,
       S::degraded, "no whisper model on disk yet", A::downloadCallModel},
      {"model downloading: its progress, no second download",
       [](HealthSnapshot& s) {
         s.callModelOnDisk = false;
         // The 40 and 100 given here show up as 40 % in the expected detail, which is the
         // download's own progress line passed on unchanged.
         s.callModelDownload = SpeechModelDownload{SpeechModelDownload::Phase::running,
                                                   WhisperModel::Variant::small, 40, 100, ""};
       },
       C::callCapture, S::degraded, "Downloading the speech model \u2014 40 %", std::nullopt},
      {"model download failed: why, and a retry on request",
       [](HealthSnapshot& s) {
         s.callModelOnDisk = false;
         // The failure text is appended to the detail as it stands, and the download is offered
         // again.
         s.callModelDownload =
             SpeechModelDownload{SpeechModelDownload::Phase::failed, WhisperModel::Variant::small,
                                 0, std::nullopt, "HTTP 404"};
       },
       C::callCapture, S::degraded, "the model did not download: HTTP 404", A::downloadCallModel},
  };
  for (const Case& c : cases) {
    // Adds the row's name to each failure message, since all rows fail on the same lines of this
    // loop.
    SCOPED_TRACE(c.name);
    // A fresh snapshot for each row keeps one row's change from leaking into the next.
    HealthSnapshot s = healthy();
    c.change(s);
    const auto items = HealthEngine::evaluate(s);
    // Uses the id as an index, which works because the first four ids are declared in the order
    // evaluate returns them. The check of item.id below catches the two drifting apart. A row for
    // automation, desktop or files would read past the end of the four items.
    const HealthItem& item = items[static_cast<int>(c.id)];
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.state, c.state);
    EXPECT_EQ(item.detail, c.detail);
    EXPECT_EQ(item.fix, c.fix);
  }
}

TEST(HealthEngineTest, SummaryCountsDegradedAndBrokenAlike) {
  HealthSnapshot s = healthy();
  s.callCaptureEnabled = false;
  EXPECT_EQ(HealthEngine::summary(HealthEngine::evaluate(s)), "Health — 1 needs a fix");
  // One missing permission adds two issues: accessibility is broken and the journal stalls as
  // degraded. With call capture still off that makes three, while the brain stays ok.
  s.accessibilityGranted = false;
  EXPECT_EQ(HealthEngine::summary(HealthEngine::evaluate(s)), "Health — 3 need a fix");
}

TEST(HealthEngineTest, FixActionsRoundTripAndOnlyThePanesHaveLinks) {
  int linked = 0;
  for (HealthFixAction action : kAllHealthFixActions) {
    // Fails if two actions share a text, because parsing returns the first match.
    EXPECT_EQ(parseHealthFixAction(toString(action)), action);
    EXPECT_FALSE(label(action).empty());
    if (deepLink(action)) ++linked;
  }
  // An exact count, so both a lost link and a link on an action that should have none are caught.
  EXPECT_EQ(linked, 4);
  EXPECT_TRUE(
      deepLink(HealthFixAction::openScreenRecordingSettings)->ends_with("Privacy_ScreenCapture"));
  // Near misses and empty text must give nothing instead of some default action.
  EXPECT_EQ(parseHealthFixAction("openSettings"), std::nullopt);
  EXPECT_EQ(parseHealthFixAction(""), std::nullopt);
  HealthItem item{HealthCheckID::brain, HealthState::broken, "Brain", "x",
                  HealthFixAction::setAPIKey};
  EXPECT_EQ(item.fixLabel(), "Set the API key");
  // Without a fix there is no label either, not even a generic one; a caller that wants one has to
  // supply it.
  item.fix.reset();
  EXPECT_EQ(item.fixLabel(), std::nullopt);
}

}  // namespace
}  // namespace lumo
