/*
 * Tests the draft classes from their raw names up to composed drafts. The early tests cover names,
 * shared rules, ranking and facts on values built in place; the later ones use a fixture with a
 * seeded workspace and compare whole texts, so a change of wording or spacing in a producer shows
 * up here. The last test runs the drafter against a hosted model and separates the replies it
 * accepts from the cases where it falls back to local text.
 */
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kit/base/Text.hpp"
#include "kit/drafting/DraftClassRegistry.hpp"
#include "kit/drafting/DraftSelection.hpp"
#include "kit/drafting/DraftVoiceRules.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/guards/SuppressGrounding.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/obligations/ObligationRouter.hpp"

namespace lumo {
namespace {

using test::owed;
using test::owing;

// The fixed day against which the dates in these tests count as overdue, due today or later.
constexpr const char* kToday = "2026-07-05";

TEST(DraftClass, RawValuesAreExact) {
  EXPECT_EQ(parseDraftClass("statusPing"), DraftClass::statusPing);
  EXPECT_FALSE(parseDraftClass("StatusPing"));
  EXPECT_FALSE(parseDraftClass(""));
  for (const auto c : kAllDraftClasses) {
    EXPECT_EQ(nlohmann::json(c).get<DraftClass>(), c);
    const auto* producer = DraftClassRegistry::producer(c);
    ASSERT_NE(producer, nullptr);
    EXPECT_EQ(producer->draftClass(), c);
  }
  // Four producers and four distinct classes together prove that no class is served twice or left
  // out.
  std::set<DraftClass> classes;
  for (const auto& p : DraftClassRegistry::all()) classes.insert(p->draftClass());
  EXPECT_EQ(DraftClassRegistry::all().size(), 4u);
  EXPECT_EQ(classes.size(), 4u);
}

TEST(DraftClass, VoiceRulesAreSevenLinesEndingUnbroken) {
  const auto lines = text::split(DraftVoiceRules::shared, "\n");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Follow every rule:");
  EXPECT_TRUE(text::endsWith(lines[4],
                             "\"Quedo atento\". No hype, no emojis, no sign-off name (they'll add "
                             "it)."));
  EXPECT_EQ(lines[6], "\u2022 Output ONLY the message body, plain text, ready to paste and send.");
  // The expected ending includes the full stop and space before the rules, so an opening without
  // its own full stop fails here.
  for (const auto& p : DraftClassRegistry::all()) {
    EXPECT_TRUE(text::endsWith(p->systemPrompt(), ". " + std::string(DraftVoiceRules::shared)));
  }
}

TEST(DraftSelection, MostPressing) {
  struct Case {
    std::string name;
    std::vector<StoredCommitment> items;
    std::optional<std::string> winner;
  };
  // Each case sets one ranking rule against another. In the first with items, 2026-06-10 beats
  // 2026-06-20 although it comes later in the list, and both beat the undated item. The last
  // relies on "B" having a lower character code than "b".
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"earlier overdue date wins",
       {owed("undated"), owed("late", "2026-06-20"), owed("later", "2026-06-10")},
       "later"},
      {"overdue beats due today",
       {owed("today", kToday), owed("yesterday", "2026-07-04")},
       "yesterday"},
      {"due today beats a later day",
       {owed("later", "2026-07-06"), owed("today", kToday)},
       "today"},
      {"dated beats undated", {owed("a undated"), owed("z dated", "2027-01-01")}, "z dated"},
      {"upper case sorts first", {owed("beta"), owed("Beta")}, "Beta"},
  };
  for (const auto& c : cases) {
    const auto pick = DraftSelection::mostPressing(c.items, kToday);
    EXPECT_EQ(pick ? std::optional(pick->description) : std::nullopt, c.winner) << c.name;
  }
  // The two items differ only in source file, so the pick shows that a full tie goes to the one
  // listed first.
  auto first = owed("same", "2026-08-01");
  first.sourceFile = "first";
  auto second = first;
  second.sourceFile = "second";
  EXPECT_EQ(DraftSelection::mostPressing({first, second}, kToday)->sourceFile, "first");
}

TEST(DraftClassTarget, FactsAreDisplayMemoryThenEachDescriptionAndDate) {
  // The overdue flag is set here but adds no fact of its own; the second commitment has no date
  // and adds one entry where the first adds two.
  const DraftClassTarget t(DraftClass::followUp, "acme", "Acme", {"- a memory line"},
                           {owed("send overdue NDA", "2026-06-10"), owed("undated one")}, true);
  EXPECT_EQ(t.facts, (std::vector<std::string>{"Acme", "- a memory line", "send overdue NDA",
                                               "2026-06-10", "undated one"}));
}

// Seeds one space so that the three single-item classes each have a different winner: a dated
// debt, an undated introduction and an item the contact owes. The introduction is a debt as well,
// but the NDA is 25 days overdue and wins the follow-up.
class DraftClassProducers : public ::testing::Test {
 protected:
  DraftClassProducers() {
    w.space("acme", "Acme");
    w.memory("acme", {"- discussed the Q3 renewal timeline on the call"});
    w.add("acme", {owed("send overdue NDA", "2026-06-10"),
                   owed("introduce Priya to Acme's onboarding lead"),
                   owing("Acme owes the signed SOW", "2026-06-20")});
  }
  std::optional<DraftClassTarget> target(DraftClass c, const std::string& space = "acme") {
    return DraftClassRegistry::producer(c)->selectTarget(space, kToday, w.workspace, *w.store);
  }
  // Dereferences the target unchecked, so it may be called only for classes that find something in
  // "acme".
  std::string plain(DraftClass c) {
    return DraftClassRegistry::producer(c)->renderPlain(*target(c));
  }
  std::string context(DraftClass c) {
    return DraftClassRegistry::producer(c)->userContext(*target(c));
  }
  test::DraftingWorkspace w;
};

TEST_F(DraftClassProducers, EachClassPicksItsOwnItem) {
  // The leading newline follows the one that ends the commitment line, which makes the blank line
  // between the two parts.
  const std::string memoryBlock =
      "\nRecent thread / notes with Acme (most recent first) \u2014 reference these specifics:\n"
      "- discussed the Q3 renewal timeline on the call";
  EXPECT_EQ(plain(DraftClass::followUp),
            "Following up on send overdue NDA (was due 2026-06-10 \u2014 overdue).");
  EXPECT_EQ(context(DraftClass::followUp),
            "Contact / company: Acme\nWhat you owe them: send overdue NDA (was due 2026-06-10 "
            "\u2014 overdue)\n" +
                memoryBlock);
  EXPECT_EQ(plain(DraftClass::intro),
            "Making the introduction: introduce Priya to Acme's "
            "onboarding lead.");
  EXPECT_EQ(context(DraftClass::intro),
            "Space / context: Acme\nThe introduction you owe: introduce Priya to Acme's onboarding "
            "lead\n\nRecent thread / notes (most recent first) \u2014 reference these specifics:\n"
            "- discussed the Q3 renewal timeline on the call");
  EXPECT_EQ(plain(DraftClass::nudge),
            "Any update on Acme owes the signed SOW (was due 2026-06-20 \u2014 overdue)?");
  EXPECT_EQ(context(DraftClass::nudge),
            "Contact / company: Acme\nWhat they owe you: Acme owes the signed SOW (was due "
            "2026-06-20 \u2014 overdue)\n" +
                memoryBlock);
  // The operator's items come out in description order, "introduce" before "send", although they
  // were added the other way round.
  EXPECT_EQ(plain(DraftClass::statusPing),
            "Status on where things stand: From my side: introduce Priya to Acme's onboarding "
            "lead; send overdue NDA. Still waiting on: Acme owes the signed SOW. Nothing needed "
            "from you right now.");
  EXPECT_EQ(context(DraftClass::statusPing),
            "Contact / company: Acme\nOpen items:\n- they owe you: Acme owes the signed SOW (due "
            "2026-06-20)\n- you owe them: introduce Priya to Acme's onboarding lead\n- you owe "
            "them: send overdue NDA (due 2026-06-10)\n\nRecent thread / notes (most recent first) "
            "\u2014 reference these specifics:\n- discussed the Q3 renewal timeline on the call");
  // Two of the three items are past due, yet the flag stays false for a target that covers
  // several.
  EXPECT_FALSE(target(DraftClass::statusPing)->isOverdue);
  for (const auto c : kAllDraftClasses)
    EXPECT_FALSE(ObligationRouter::containsForbiddenBoilerplate(plain(c))) << toString(c);
  // The local text quotes the description and due date from the target, so checking it against
  // that target's own facts must flag nothing.
  for (const auto c : {DraftClass::followUp, DraftClass::nudge})
    EXPECT_TRUE(SuppressGrounding::flags(plain(c), target(c)->facts).empty()) << toString(c);
}

TEST_F(DraftClassProducers, IntroductionCuesAreWholeTokens) {
  struct Case {
    std::string description;
    bool intro;
  };
  const std::vector<Case> cases = {
      {"send the introduction deck", false},
      {"Intro Priya to the CFO", true},
      {"connect Ana with Luis", true},
      {"fix the connecting flight", false},
      {"send the intro", false},
      {"INTRODUCE the teams", true},
  };
  for (const auto& c : cases) {
    // A new workspace per case leaves a single commitment to choose from, so the result depends on
    // that description alone.
    test::DraftingWorkspace fresh;
    fresh.space("s", "S");
    fresh.add("s", {owed(c.description)});
    EXPECT_EQ(
        IntroDraftClass().selectTarget("s", kToday, fresh.workspace, *fresh.store).has_value(),
        c.intro)
        << c.description;
  }
}

TEST_F(DraftClassProducers, EmptyLoneAndOneSidedSpaces) {
  w.space("empty", "Empty");
  w.space("lone", "Lone");
  w.add("lone", {owed("only thing", kToday)});
  w.space("mine", "Mine");
  w.add("mine", {owed("b thing"), owed("a thing")});
  for (const auto c : kAllDraftClasses) {
    EXPECT_FALSE(target(c, "empty")) << toString(c);
    // These ids name no space folder, and every class must answer with no target rather than
    // throw.
    for (const std::string bad : {"", "..", "a/b"}) EXPECT_FALSE(target(c, bad)) << bad;
  }
  EXPECT_TRUE(target(DraftClass::followUp, "lone"));
  // An item due today is not yet overdue, so the text says "due" and not "was due".
  EXPECT_EQ(DraftClassRegistry::producer(DraftClass::followUp)
                ->renderPlain(*target(DraftClass::followUp, "lone")),
            "Following up on only thing (due 2026-07-05).");
  EXPECT_FALSE(target(DraftClass::statusPing, "lone"));
  // The items were added as b, then a, and nothing is owed by the contact; the text must be sorted
  // and have no "Still waiting on" sentence.
  EXPECT_EQ(DraftClassRegistry::producer(DraftClass::statusPing)
                ->renderPlain(*target(DraftClass::statusPing, "mine")),
            "Status on where things stand: From my side: a thing; b thing. Nothing needed from "
            "you right now.");
}

TEST_F(DraftClassProducers, ComposeClassThroughTheHostedModel) {
  const Drafter drafter(w.workspace, w.store);
  test::HostedModel model;
  // Without a target there is no draft at all, not even a degraded one, and the model must not be
  // called.
  EXPECT_FALSE(drafter.composeClass(DraftClass::intro, "nothing-here", kToday, model.provider()));
  EXPECT_EQ(model.requestCount(), 0u);

  // With no provider the draft is still made: its body is the producer's local text and it is
  // marked degraded.
  const auto local = drafter.composeClass(DraftClass::nudge, "acme", kToday, nullptr);
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->degraded);
  EXPECT_EQ(local->body, plain(DraftClass::nudge));
  EXPECT_EQ(local->facts, target(DraftClass::nudge)->facts);

  // Ungrounded specifics and filler pass through unchanged: grounding is checked on show.
  const std::string polished = "Wire $12,000 to billing@elsewhere.example today. Best regards";
  // A reply of a single space counts as a real answer and is kept as it is, while the empty reply
  // further down falls back.
  for (const std::string reply : {polished, std::string(" ")}) {
    model.reply(reply);
    const auto p = drafter.composeClass(DraftClass::followUp, "acme", kToday, model.provider());
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->degraded);
    EXPECT_EQ(p->body, reply);
  }
  // The amount and address in the reply are not among the target's facts, so the grounding check,
  // run separately, does flag the body that compose let through.
  EXPECT_FALSE(SuppressGrounding::flags(polished, target(DraftClass::followUp)->facts).empty());

  const auto request = model.server.requests().back().json();
  EXPECT_EQ(request["max_tokens"], 2048);
  EXPECT_TRUE(text::endsWith(request["system"].get<std::string>(), "(message body, not JSON)"));
  // The user text reaches the model exactly as the producer built it.
  EXPECT_EQ(model.userTexts().back(), context(DraftClass::followUp));

  // A failing model must still leave the caller with a draft, marked degraded.
  model.fail();
  const auto failed = drafter.composeClass(DraftClass::followUp, "acme", kToday, model.provider());
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->degraded);
  model.reply("");
  EXPECT_TRUE(
      drafter.composeClass(DraftClass::followUp, "acme", kToday, model.provider())->degraded);

  // The provider is the same as before; the space's policy alone must now keep the request from
  // being sent. The unchanged request count proves it, since a degraded draft could also come from
  // a call that failed.
  w.workspace.setCloudPolicy("acme", CloudPolicy::onDeviceOnly);
  const auto before = model.requestCount();
  const auto sealed = drafter.composeClass(DraftClass::followUp, "acme", kToday, model.provider());
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(sealed->degraded);
  EXPECT_EQ(model.requestCount(), before);
}

}  // namespace
}  // namespace lumo
