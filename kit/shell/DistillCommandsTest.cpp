#include "kit/shell/DistillCommands.hpp"

#include <gtest/gtest.h>
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

using test::commitmentJson;
using test::extractionReply;

// The application as the commands see it: what it showed and how the counter moved.
class ScriptedHost : public DistillHost {
 public:
  bool blinded() const override { return blind; }
  bool showToast(const std::string& text, int seconds) override {
    toasts.emplace_back(text, seconds);
    if (blindOnToast == text) blind = true;
    return true;
  }
  void distillStarted() override { ++inFlight, ++started; }
  void distillFinished() override { inFlight = std::max(0, inFlight - 1); }
  ModelProviderPtr provider() override { return model; }

  bool blind = false;
  std::string blindOnToast;
  int inFlight = 0, started = 0;
  ModelProviderPtr model;
  std::vector<std::pair<std::string, int>> toasts;
};

class ScriptedReader : public SelectionReader {
 public:
  std::optional<FrontWindow> frontWindow() override { return window; }
  std::optional<std::string> selectedText() override {
    ++selectionReads;
    return selection;
  }
  std::optional<FrontWindow> window =
      FrontWindow{4242, "org.mozilla.thunderbird", "Thunderbird", "Acme — Inbox", std::nullopt};
  std::optional<std::string> selection = "I will send Acme the signed contract by Friday.";
  int selectionReads = 0;
};

class DistillCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DayJournal::clearDayCache();
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    // A title match alone scores 0.65: weighted up, it clears the 0.75 a capture needs.
    SignalsStore(workspace).save(SpaceSignals{"acme", {}, {"Acme"}, {}, {}, 1.2});
    host.model = model.provider();
  }
  void journal(const std::string& text) {
    Observation o;
    o.at = "2026-07-06T09:00:00Z";
    o.until = "2026-07-06T09:01:00Z";
    o.space = "acme";
    o.app = "org.mozilla.thunderbird";
    o.appName = "Thunderbird";
    o.text = text;
    DayJournal(workspace).append(o, localDayKey(clock.now()));
  }
  std::vector<StoredCommitment> pending() const {
    return PendingStore(workspace, std::make_shared<FileMemoryStore>(workspace)).list("acme");
  }
  std::vector<std::string> toastTexts() const {
    std::vector<std::string> texts;
    for (const auto& [text, seconds] : host.toasts) texts.push_back(text);
    return texts;
  }
  void capture() {
    testing::internal::CaptureStdout();
    DistillCommands::captureSelection(host, reader, workspace, SwitchDecision::coldStart(), clock);
    testing::internal::GetCapturedStdout();
  }

  test::TempDir dir;
  Workspace workspace{dir.path()};
  test::HostedModel model;
  ScriptedHost host;
  ScriptedReader reader;
  ManualClock clock{*parseIso("2026-07-06T12:00:00Z")};
};

TEST_F(DistillCommandsTest, ReadYourDayTextCountsItems) {
  EXPECT_EQ(DistillCommands::readYourDayText(1),
            "Lumo read your day — 1 new item to keep or drop\nMenu → “Show my day”");
  EXPECT_EQ(DistillCommands::readYourDayText(3),
            "Lumo read your day — 3 new items to keep or drop\nMenu → “Show my day”");
}

TEST_F(DistillCommandsTest, ReadMyDayNowStagesOnceAndAnnounces) {
  journal(
      "Weekly sync with Acme. We agreed on the scope and I will send the revised proposal "
      "by Friday.");
  model.reply(extractionReply("Acme", commitmentJson("Send the revised proposal")));
  testing::internal::CaptureStdout();
  DistillCommands::distillNow(host, workspace, clock);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(host.toasts,
            (std::vector<std::pair<std::string, int>>{
                {"Reading your day…", 2},
                {"Lumo read your day — 1 new item to keep or drop\nMenu → “Show my day”", 9}}));
  EXPECT_EQ(pending().size(), 1u);
  EXPECT_EQ(host.started, 1);
  EXPECT_EQ(host.inFlight, 0);

  // The same day again stages nothing and says nothing.
  model.reply(extractionReply("Acme", commitmentJson("Send the revised proposal")));
  host.toasts.clear();
  DistillCommands::runDistill(host, workspace, true, clock);
  EXPECT_TRUE(host.toasts.empty());
  EXPECT_EQ(pending().size(), 1u);
}

TEST_F(DistillCommandsTest, BlindOrWithoutAModelTheBatchDoesNothing) {
  journal(
      "Weekly sync with Acme. We agreed on the scope and I will send the revised proposal "
      "by Friday.");
  host.blind = true;
  DistillCommands::runDistill(host, workspace, true, clock);
  host.blind = false;
  host.model = nullptr;
  DistillCommands::runDistill(host, workspace, true, clock);
  EXPECT_EQ(host.started, 0);
  EXPECT_TRUE(host.toasts.empty());
  EXPECT_EQ(model.requestCount(), 0u);
}

TEST_F(DistillCommandsTest, RememberThisSelectionStagesForTheSpaceOnScreen) {
  model.reply(extractionReply("Acme", commitmentJson("Send Acme the contract draft")));
  capture();
  EXPECT_EQ(host.toasts, (std::vector<std::pair<std::string, int>>{
                             {"Reading Acme…", 2},
                             {"Staged 1 candidate fact(s) for Acme.\n↳ Send Acme the contract "
                              "draft\n↳ Keep or drop on your day card",
                              6}}));
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending()[0].sourceFile, "capture:org.mozilla.thunderbird");

  // The same selection again: the proposal is known.
  host.toasts.clear();
  model.reply(extractionReply("Acme", commitmentJson("Send Acme the contract draft")));
  capture();
  EXPECT_EQ(toastTexts().back(), "Already knew that about Acme — nothing new staged.");
}

TEST_F(DistillCommandsTest, RefusalsSayWhyAndSendNothing) {
  const std::string again = "use “Remember this selection”.";
  struct Case {
    std::string name;
    std::function<void(ScriptedReader&, ScriptedHost&)> setup;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {
      {"a password field", [](auto& r, auto&) { r.window->subrole = "AXSecureTextField"; },
       "Won't learn from this field — it's protected (secure field)."},
      {"a password manager", [](auto& r, auto&) { r.window->bundleID = "org.keepassxc.KeePassXC"; },
       "Won't learn from this field — it's protected (blocked app)."},
      {"a sensitive title", [](auto& r, auto&) { *r.window->title += " — Bank transfer"; },
       "Won't learn from this field — it's protected (sensitive title)."},
      // Private windows in the browser's own language: nothing read, nothing sent.
      {"a private window",
       [](auto& r, auto&) {
         r.window->bundleID = "firefox-esr";
         *r.window->title += " — Mozilla Firefox Privater Modus";
       },
       "Won't learn from this field — it's protected (private window)."},
      {"a private window in Russian",
       [](auto& r, auto&) {
         r.window->bundleID = "firefox-esr";
         *r.window->title += " — Приватный просмотр Mozilla Firefox";
       },
       "Won't learn from this field — it's protected (private window)."},
      // Chromium says incognito only in its frame's accessible name: the window's privacy
      // is read with the field, by the judge perception uses.
      {"a Chromium incognito page",
       [](auto& r, auto&) {
         r.window->bundleID = "chromium";
         r.window->title = "Acme — Inbox - Chromium";
         r.window->privacy =
             SuppressPrivateWindow::judge(
                 "Chromium", "chromium",
                 {r.window->title, {"Acme — Inbox - Chromium (Incognito)"}, r.window->title})
                 .privacy;
       },
       "Won't learn from this field — it's protected (private window)."},
      {"a browser window that could not be told",
       [](auto& r, auto&) {
         r.window->bundleID = "chromium";
         r.window->title = "Acme — Inbox - Chromium";
         r.window->privacy = SuppressPrivateWindow::Privacy::unknown;
       },
       "Won't learn from this field — it's protected (can't tell if private)."},
      {"a window of no space", [](auto& r, auto&) { r.window->title = "Untitled"; },
       "Not sure which space this is — open it, then " + again},
      {"11 characters", [](auto& r, auto&) { r.selection = "12345678901"; },
       "Select the text you want me to remember, then " + again},
      {"no selection", [](auto& r, auto&) { r.selection.reset(); },
       "Select the text you want me to remember, then " + again},
      {"no model", [](auto&, auto& h) { h.model = nullptr; },
       "No model available to learn from this."},
      {"a weak match (0.65)",
       [this](auto&, auto&) {
         SignalsStore(workspace).save(SpaceSignals{"acme", {}, {"Acme"}, {}, {}, 1.0});
       },
       "Not sure which space this is — open it, then " + again},
      {"blind", [](auto&, auto& h) { h.blind = true; },
       "Lumo is blinded — choose Resume watching in its menu, then try again."},
      {"no front application", [](auto& r, auto&) { r.window.reset(); },
       "Select the text you want me to remember, then " + again},
  };
  for (const auto& c : cases) {
    SignalsStore(workspace).save(SpaceSignals{"acme", {}, {"Acme"}, {}, {}, 1.2});
    ScriptedReader r;
    ScriptedHost h;
    h.model = model.provider();
    c.setup(r, h);
    DistillCommands::captureSelection(h, r, workspace, SwitchDecision::coldStart(), clock);
    if (c.message) {
      ASSERT_FALSE(h.toasts.empty()) << c.name;
      EXPECT_EQ(h.toasts.back(), std::make_pair(*c.message, 6)) << c.name;
    } else {
      EXPECT_TRUE(h.toasts.empty()) << c.name;
    }
  }
  EXPECT_EQ(model.requestCount(), 0u);
  EXPECT_TRUE(pending().empty());
}

// The asked features refuse a window perception would keep nothing of, whichever way it
// says so: Chromium in its frame's accessible name only (incognito, Guest), Firefox in its
// title in its own language, right-to-left titles wrapped in bidi marks. A window that
// cannot be told is refused too; normal windows of the same browsers and languages are not.
TEST(DistillCommandsPrivacy, TheFieldFloorRefusesWhatPerceptionJudgesPrivate) {
  struct Case {
    std::string name, bundleID, app;
    SuppressPrivateWindow::WindowRead read;
    std::optional<std::string> refusal;
  };
  const std::string chromium = "Acme contract - Chromium";
  const std::string ar = "\u0627\u0644\u0628\u0646\u0643 - Chromium";
  const std::string he = "\u05d4\u05d1\u05e0\u05e7 - Chromium";
  const std::string rtl = "\u200F\u202A", rtlEnd = "\u202C\u200F";
  const std::string firefox = "Acme contract \u2014 Mozilla Firefox";
  const std::string privateWindow = "private window", unknown = "can't tell if private";
  const auto read = [](const std::string& title, std::vector<std::string> names) {
    return SuppressPrivateWindow::WindowRead{title, std::move(names), title};
  };
  const std::vector<Case> cases = {
      {"Chromium en incognito", "chromium", "Chromium", read(chromium, {chromium + " (Incognito)"}),
       privateWindow},
      {"Chromium de incognito", "chromium", "Chromium", read(chromium, {chromium + " (anonym)"}),
       privateWindow},
      {"Chromium ru incognito", "chromium", "Chromium",
       read(chromium, {chromium + " (\u0418\u043d\u043a\u043e\u0433\u043d\u0438\u0442\u043e)"}),
       privateWindow},
      {"Chromium ar incognito", "chromium", "Chromium",
       read(rtl + ar + rtlEnd, {ar + " (\u0627\u0644\u062a\u0635\u0641\u062d "
                                     "\u0627\u0644\u0645\u062a\u062e\u0641\u064a)"}),
       privateWindow},
      {"Chromium he Guest", "chromium", "Chromium",
       read(rtl + he + rtlEnd, {he + " (\u05d0\u05d5\u05e8\u05d7)"}), privateWindow},
      {"Chromium de Guest", "chromium", "Chromium", read(chromium, {chromium + " (Gast)"}),
       privateWindow},
      {"Firefox de private", "firefox-esr", "Firefox ESR",
       read(firefox + " Privater Modus", {firefox + " Privater Modus"}), privateWindow},
      {"Firefox ja private", "firefox-esr", "Firefox ESR",
       read(firefox + " \u30d7\u30e9\u30a4\u30d9\u30fc\u30c8\u30d6\u30e9\u30a6\u30b8\u30f3\u30b0",
            {}),
       privateWindow},
      {"Chromium off the bus",
       "chromium",
       "Chromium",
       {chromium, {}, chromium, /*onBus=*/false},
       unknown},
      {"Chromium frame not named yet", "chromium", "Chromium", read(chromium, {}), unknown},
      {"Chromium retitled during the read",
       "chromium",
       "Chromium",
       {chromium, {chromium}, "Acme contract 2 - Chromium"},
       unknown},
      // Must pass: the normal windows beside them.
      {"Chromium en normal", "chromium", "Chromium", read(chromium, {chromium}), std::nullopt},
      {"Chromium en normal beside an incognito one", "chromium", "Chromium",
       read(chromium, {"Other - Chromium (Incognito)", chromium}), std::nullopt},
      {"Chromium ar normal", "chromium", "Chromium", read(rtl + ar + rtlEnd, {ar}), std::nullopt},
      {"Chromium he normal", "chromium", "Chromium", read(rtl + he + rtlEnd, {he}), std::nullopt},
      {"Firefox de normal", "firefox-esr", "Firefox ESR", read(firefox, {firefox}), std::nullopt},
      {"Firefox fr normal", "firefox-esr", "Firefox ESR", read(firefox, {firefox}), std::nullopt},
      {"Thunderbird", "org.mozilla.thunderbird", "Thunderbird",
       read("Acme \u2014 Inbox", {"Acme \u2014 Inbox"}), std::nullopt},
      {"Thunderbird off the bus",
       "org.mozilla.thunderbird",
       "Thunderbird",
       {"Acme \u2014 Inbox", {}, "Acme \u2014 Inbox", false},
       std::nullopt},
  };
  for (const auto& c : cases) {
    FrontWindow window{1, c.bundleID, c.app, c.read.title, std::nullopt};
    window.privacy = SuppressPrivateWindow::judge(c.app, c.bundleID, c.read).privacy;
    EXPECT_EQ(DistillCommands::fieldRefusal(window), c.refusal) << c.name;
  }
}

TEST_F(DistillCommandsTest, ShortOrBlankSelectionsAndBlindingMidway) {
  // Twelve characters, mostly blanks: read, but too short to send once trimmed.
  reader.selection = "   ab       ";
  capture();
  EXPECT_EQ(toastTexts().back(), "Nothing new to learn for Acme.");
  EXPECT_EQ(model.requestCount(), 0u);

  // Blinded after the checks: nothing is sent and nothing more is said.
  reader.selection = "I will send Acme the signed contract by Friday.";
  host.toasts.clear();
  host.blindOnToast = "Reading Acme…";
  capture();
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"Reading Acme…"});
  EXPECT_EQ(model.requestCount(), 0u);
}

}  // namespace
}  // namespace lumo
