#include "kit/hands/InserterHand.hpp"

#include <gtest/gtest.h>

#include "kit/hands/InsertVerify.hpp"
#include "kit/hands/test/ScriptedField.hpp"

namespace lumo {
namespace {

using test::ScriptedField;

const InsertTarget kMail{"org.gnome.Evolution", "Evolution", "Re: invoice", std::nullopt, 42};
const GateApproval kApproval{ActionLane::insert(), ActionTier::t1};

TEST(InserterHandDescribe, ScriptsOneReversibleT1Insert) {
  InsertTarget target = kMail;
  target.focusedSubrole = "AXTextArea";
  const auto script = InserterHand::describe("Hi 👋🏽 there", target, "acme");
  EXPECT_EQ(script.lane, ActionLane::insert());
  EXPECT_EQ(script.tier, ActionTier::t1);
  EXPECT_TRUE(script.reversible);
  EXPECT_EQ(script.summary, "Insert 10 chars into Evolution");
  EXPECT_EQ(script.steps, std::vector<ActionStep>{ActionStep::InsertText{10}});
  EXPECT_EQ(script.payload, "Hi 👋🏽 there");
  EXPECT_EQ(script.target, (ActionTarget{"org.gnome.Evolution", "Evolution", "Re: invoice", "acme",
                                         "AXTextArea", 42}));
  // The process and window travel with the script: the typist checks them before writing.
  target.window = "4194311";
  const auto withWindow = InserterHand::describe("Hi", target, "acme");
  EXPECT_EQ(withWindow.target.pid, 42);
  EXPECT_EQ(withWindow.target.window, "4194311");
  EXPECT_EQ(nlohmann::json(withWindow).get<ActionScript>(), withWindow);
  // So do the caret and selection the click found: the typist tells the person's selection
  // from one the field makes later by them.
  target.caret = FieldCaret{6, 3, 6};
  const auto withCaret = InserterHand::describe("Hi", target, "acme");
  const auto decoded = nlohmann::json(withCaret).get<ActionScript>();
  EXPECT_EQ(decoded, withCaret);
  struct Recording final : Inserter, FieldReadback {
    std::optional<InsertTarget> seen;
    InsertOutcome insert(const std::string& body, const InsertTarget& t) override {
      seen = t;
      return InsertOutcome::inserted(static_cast<std::int64_t>(body.size()));
    }
    std::optional<std::string> read(const InsertTarget&) override { return ""; }
  };
  auto recording = std::make_shared<Recording>();
  InserterHand(recording, recording).run(decoded, kApproval);
  ASSERT_TRUE(recording->seen);
  EXPECT_EQ(recording->seen->caret, target.caret);
  target.caret.reset();

  target.appName = "";
  const auto unnamed = InserterHand::describe("x", target, std::nullopt);
  EXPECT_EQ(unnamed.summary, "Insert 1 chars into org.gnome.Evolution");
  auto field = std::make_shared<ScriptedField>();
  const InserterHand hand(field, field);
  EXPECT_EQ(hand.preview(unnamed).title, "Insert into ");
  ActionScript anonymous = unnamed;
  anonymous.target.appName.reset();
  EXPECT_EQ(hand.preview(anonymous).title, "Insert into org.gnome.Evolution");
  anonymous.target.appBundleID.reset();
  EXPECT_EQ(hand.preview(anonymous).title, "Insert into app");
}

TEST(InserterHandRun, OutcomesByCause) {
  struct Case {
    std::string name;
    InsertTarget target;
    std::string body;
    std::optional<std::string> prior;
    std::function<InsertOutcome(const std::string&, ScriptedField&)> onInsert;
    HandOutcome expected;
    int inserts;
  };
  InsertTarget secure = kMail;
  secure.focusedSubrole = InsertPolicy::secureSubrole;
  InsertTarget keyring = kMail;
  keyring.appBundleID = "org.gnome.seahorse.Application";
  InsertTarget sensitive = kMail;
  sensitive.windowTitle = "Your PASSWORD reset";
  const auto noChange = [](const std::string&, ScriptedField&) {
    return InsertOutcome::inserted(1);
  };
  const std::vector<Case> cases = {
      {"lands", kMail, "Thanks!", "Hi,\n", nullptr, HandOutcome::done(), 1},
      {"secure before empty", secure, "", "", nullptr,
       HandOutcome::blocked("insert refused: secure field"), 0},
      {"blocked app", keyring, "x", "", nullptr,
       HandOutcome::blocked("insert refused: blocked app"), 0},
      {"sensitive title", sensitive, "x", "", nullptr,
       HandOutcome::blocked("insert refused: sensitive title"), 0},
      {"empty body", kMail, "", "", nullptr, HandOutcome::blocked("insert refused: empty body"), 0},
      {"focus moved", kMail, "x", "",
       [](const std::string&, ScriptedField&) { return InsertOutcome::blocked("focus moved"); },
       HandOutcome::blocked("insert declined: focus moved"), 1},
      {"no field", kMail, "x", "",
       [](const std::string&, ScriptedField&) {
         return InsertOutcome::noField("paste didn't land");
       },
       HandOutcome::blocked("insert declined: paste didn't land"), 1},
      {"throws", kMail, "x", "",
       [](const std::string&, ScriptedField&) -> InsertOutcome {
         throw InsertError::fallbackFailed("no event source");
       },
       HandOutcome::failed("write: fallbackFailed(reason: \"no event source\")"), 1},
      {"did not land", kMail, "Thanks!", "Hi", noChange,
       HandOutcome::failed("read-after-write verify failed"), 1},
      {"already there, unchanged", kMail, "Thanks!", "Thanks!", noChange,
       HandOutcome::failed("read-after-write verify failed"), 1},
      {"already there, added again", kMail, "Thanks!", "Thanks!", nullptr, HandOutcome::done(), 1},
      {"unreadable field", kMail, "x", std::nullopt,
       [](const std::string&, ScriptedField&) { return InsertOutcome::inserted(1); },
       HandOutcome::failed("read-after-write verify failed"), 1},
  };
  for (const auto& c : cases) {
    auto field = std::make_shared<ScriptedField>();
    field->text = c.prior;
    field->onInsert = c.onInsert;
    InserterHand hand(field, field);
    const auto outcome =
        hand.run(InserterHand::describe(c.body, c.target, std::nullopt), kApproval);
    EXPECT_EQ(outcome, c.expected) << c.name << ": " << outcome.reason().value_or("");
    EXPECT_EQ(field->inserts, c.inserts) << c.name;
  }
}

TEST(InserterHandSnapshot, CapturesThePriorText) {
  auto field = std::make_shared<ScriptedField>();
  InserterHand hand(field, field);
  const auto script = InserterHand::describe("x", kMail, std::nullopt);
  EXPECT_EQ(hand.snapshot(script).priorText, std::nullopt);
  field->text = "Hi";
  const auto snapshot = hand.snapshot(script);
  EXPECT_EQ(snapshot.priorText, "Hi");
  EXPECT_EQ(snapshot.documentTitle, "Re: invoice");
}

TEST(InsertVerifyPasteLanded, NormalizesWhiteSpaceAndForms) {
  struct Case {
    std::optional<std::string> field;
    std::string expected;
    bool landed;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "", false},
      {"", " \n\t", true},
      {"Hi,\n\nsee  you", "see you", true},
      {"a\u00A0b\u2028c", "a b c", true},
      {"Caf\u00E9 soon", "Cafe\u0301", true},
      {"see you", "See you", false},
      {"see", "see you", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsertVerify::pasteLanded(c.field, c.expected), c.landed)
        << c.field.value_or("<absent>") << " / " << c.expected;
  }
}

TEST(InsertVerifyTargetMatches, SameAppProcessAndTitle) {
  const InsertTarget a{"org.gnome.Evolution", "Evolution", std::nullopt, std::nullopt,
                       std::nullopt};
  InsertTarget b = a;
  b.appName = "Other";
  b.focusedSubrole = "AXTextArea";
  EXPECT_TRUE(InsertVerify::targetMatches(a, b));
  b.windowTitle = "Inbox";
  EXPECT_FALSE(InsertVerify::targetMatches(a, b));
  InsertTarget c = kMail, d = kMail;
  d.pid = 43;
  EXPECT_FALSE(InsertVerify::targetMatches(c, d));
  d.pid.reset();
  EXPECT_TRUE(InsertVerify::targetMatches(c, d));
  d.appBundleID = "thunderbird";
  EXPECT_FALSE(InsertVerify::targetMatches(c, d));
}

// A title one read missed is the same window only where both sides name the window itself.
TEST(InsertVerifyTargetMatches, ATitleOneReadMissedIsTheSameWindowOnlyByItsId) {
  struct Case {
    std::optional<std::string> capturedWindow, currentWindow, capturedTitle, currentTitle;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"7", "7", std::nullopt, "Web form", true},
      {"7", "7", "Web form", std::nullopt, true},
      {"7", "7", "Web form", "Sign in", false},
      {"7", "8", std::nullopt, "Web form", false},
      {std::nullopt, "7", std::nullopt, "Web form", false},
      {"7", std::nullopt, "Web form", std::nullopt, false},
      {std::nullopt, std::nullopt, std::nullopt, "Web form", false},
  };
  for (const auto& c : cases) {
    InsertTarget captured = kMail, current = kMail;
    captured.window = c.capturedWindow;
    current.window = c.currentWindow;
    captured.windowTitle = c.capturedTitle;
    current.windowTitle = c.currentTitle;
    EXPECT_EQ(InsertVerify::targetMatches(captured, current), c.matches)
        << c.capturedWindow.value_or("-") << "/" << c.currentWindow.value_or("-") << " "
        << c.capturedTitle.value_or("-") << "/" << c.currentTitle.value_or("-");
  }
}

TEST(InsertGateResolvedSpace, SettlesAtTheFloor) {
  EXPECT_EQ(InsertGate::resolvedSpace(SwitchDecision::switchTo("a", 0.74), 0.75), std::nullopt);
  EXPECT_EQ(InsertGate::resolvedSpace(SwitchDecision::switchTo("a", 0.75), 0.75), "a");
  EXPECT_EQ(InsertGate::resolvedSpace(SwitchDecision::stay("b"), 0.75), "b");
  EXPECT_EQ(InsertGate::resolvedSpace(SwitchDecision::stay(std::nullopt), 0.75), std::nullopt);
  EXPECT_EQ(InsertGate::resolvedSpace(SwitchDecision::ambiguous({"a", "b"}), 0), std::nullopt);
  EXPECT_EQ(InsertGate::resolvedSpace(SwitchDecision::suppressed("x"), 0), std::nullopt);
  EXPECT_EQ(InsertGate::resolvedSpace(SwitchDecision::coldStart(), 0), std::nullopt);
}

}  // namespace
}  // namespace lumo
