/*
 * Runs the Drafter against throw-away workspaces and in-memory targets. The first group of tests
 * follows a commitment from the space's store through filtering, sorting and the overdue check to
 * the chosen target, including stores that are damaged or throw. The second group hands ready-made
 * targets and commitments to the local renderers and compares whole sentences, so a change of
 * wording, punctuation or date phrase shows up there. The confirm card is the exception in that
 * group: it needs a workspace to find the space's display name.
 */
#include "kit/drafting/Drafter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "kit/base/Text.hpp"
#include "kit/drafting/DraftSelection.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/obligations/ObligationRouter.hpp"

namespace lumo {
namespace {

using test::descriptions;
using test::owed;
using test::owing;

// Builds a target without a store or a clock. The overdue flag is taken as given and never worked
// out from the due date, so a caller must pass a pair that agrees.
DraftTarget targetOf(StoredCommitment c, bool overdue, std::vector<std::string> memory = {}) {
  return DraftTarget{"acme", "Acme", std::move(c), std::move(memory), overdue};
}

TEST(DrafterTargets, MostPressingOwedFirst) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme");
  // The items are stored out of order on purpose. The one they owe has the earliest date,
  // 2020-01-01, so it would lead the list if the direction were not filtered before sorting.
  w.add("acme", {owed("a undated"), owed("b due first", "2026-03-01"),
                 owed("c due next month", "2026-04-01"), owing("they owe this", "2020-01-01")});
  const Drafter drafter(w.workspace, w.store);
  EXPECT_EQ(descriptions(drafter.sortedOwed("acme", "2026-03-10")),
            (std::vector<std::string>{"b due first", "c due next month", "a undated"}));
  const auto target = drafter.selectTarget("acme", "2026-03-10");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->commitment.description, "b due first");
  EXPECT_TRUE(target->isOverdue);
  EXPECT_EQ(target->display, "Acme");
  // Both entry points must agree on the whole target, not just on the commitment.
  EXPECT_EQ(drafter.assemble("acme", "2026-03-10"), target);
}

TEST(DrafterTargets, TiesBreakByDescriptionInCodePointOrderThenStoreOrder) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme");
  auto first = owed("same", "2026-05-01");
  // The two "same" items are equal in date and description; the source file is what tells them
  // apart after sorting.
  first.sourceFile = "first.md";
  auto second = owed("same", "2026-05-01");
  second.sourceFile = "second.md";
  // One shared due date leaves the decision to the description. By code point Z (5A) comes before
  // s (73), z (7A) and é (E9), so "Zeta" leads and the accented word ends the list, which neither
  // a case-blind nor a dictionary order would give.
  w.add("acme", {owed("zeta", "2026-05-01"), first, owed("Zeta", "2026-05-01"), second,
                 owed("\u00E9clair", "2026-05-01")});
  const Drafter drafter(w.workspace, w.store);
  const auto sorted = drafter.sortedOwed("acme", "2026-01-01");
  EXPECT_EQ(descriptions(sorted),
            (std::vector<std::string>{"Zeta", "same", "same", "zeta", "\u00E9clair"}));
  // Equal items keep the order in which they were stored, so the sort has to be stable.
  EXPECT_EQ(sorted[1].sourceFile, "first.md");
  EXPECT_EQ(drafter.selectTarget("acme", "2026-01-01")->commitment.description, "Zeta");
}

TEST(DrafterTargets, DecomposedTextSortsAsItsComposedForm) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme");
  // As bytes the decomposed "é" (an "e" and an accent) would sort before "fig".
  w.add("acme", {owed("e\u0301clair for Ana"), owed("fig for Ana"), owed("\u00E9clair for Ana")});
  const Drafter drafter(w.workspace, w.store);
  // Composed, é is U+00E9 and sorts after f (U+0066), so "fig" comes first. The two spellings of
  // the éclair item then tie, and the decomposed one leads because it was stored first.
  EXPECT_EQ(
      descriptions(drafter.sortedOwed("acme", "2026-07-05")),
      (std::vector<std::string>{"fig for Ana", "e\u0301clair for Ana", "\u00E9clair for Ana"}));
  EXPECT_EQ(drafter.selectTarget("acme", "2026-07-05")->commitment.description, "fig for Ana");
  EXPECT_TRUE(DraftSelection::textEqual("\u00E9", "e\u0301"));
  // Neither spelling may be less than the other. If one were, the comparison would contradict
  // textEqual and the store order would no longer settle the tie.
  EXPECT_FALSE(DraftSelection::textLess("\u00E9", "e\u0301"));
  EXPECT_FALSE(DraftSelection::textLess("e\u0301", "\u00E9"));
}

TEST(DrafterTargets, NothingOwedGivesNoTarget) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme");
  w.space("theirs", "Theirs");
  w.add("theirs", {owing("their report", "2020-01-01")});
  w.space("odd", "Odd");
  // The direction has to match exactly: an upper-case spelling or a blank one does not count as
  // owed.
  w.add("odd", {owed("shouting", std::nullopt, "I_OWE"), owed("blank", std::nullopt, "")});
  const Drafter drafter(w.workspace, w.store);
  // Beyond the three spaces made above, these ids name a space that does not exist, an empty name,
  // a parent folder, a nested path and a name with a NUL inside. The explicit length 5 keeps that
  // NUL and the "me" after it; built from the bare literal, the string would end at "ac".
  const std::vector<std::string> spaces = {"acme", "theirs", "odd", "missing",
                                           "",     "..",     "a/b", std::string("ac\0me", 5)};
  for (const auto& space : spaces) {
    EXPECT_FALSE(drafter.selectTarget(space, "2026-07-05")) << space;
    // With a null provider, compose still has to return nothing when there is no target, rather
    // than a local text about nothing.
    EXPECT_FALSE(drafter.compose(space, "2026-07-05", nullptr, {})) << space;
  }
}

TEST(DrafterTargets, DueDatesCompareAsText) {
  struct Case {
    std::optional<std::string> due;
    std::string today;
    bool overdue;
  };
  // A commitment is overdue when its due text sorts strictly before today's text, and a missing
  // date never is. "2026-07-01" is therefore overdue against "garbage", since 2 sorts before g,
  // but not against an empty today, since no text sorts before the empty one. "2026-13-45" is
  // later than "2026-07-05" because 1 beats 0 in the first digit of the month.
  const std::vector<Case> cases = {
      {"2026-07-05", "2026-07-05", false},  // due today is not overdue
      {"2026-07-04", "2026-07-05", true},
      {"", "2026-07-05", true},             // the empty text sorts before any day
      {"next week", "2026-07-05", false},   // letters sort after digits
      {"2026-13-45", "2026-07-05", false},  // never parsed
      {"2026-07-01", "", false},
      {"2026-07-01", "garbage", true},
      {std::nullopt, "2026-07-05", false},
  };
  for (const auto& c : cases) {
    // A fresh workspace per case leaves one commitment in the store, so the selected target can
    // only be the case's own.
    test::DraftingWorkspace w;
    w.space("acme", "Acme");
    w.add("acme", {owed("send the deck to Ana", c.due)});
    const auto target = Drafter(w.workspace, w.store).selectTarget("acme", c.today);
    ASSERT_TRUE(target) << c.due.value_or("(none)");
    EXPECT_EQ(target->isOverdue, c.overdue) << c.due.value_or("(none)") << " / " << c.today;
  }
}

TEST(DrafterTargets, BrokenStoresOweNothing) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme");
  const auto file = w.workspace.spaceDir("acme") / "commitments.json";
  // Four ways to be unreadable: no JSON at all, an object where a list belongs, a list of numbers,
  // and a list cut off in the middle of an item.
  for (const std::string bytes : {"not json", "{\"a\":1}", "[1,2]", "[{\"description\":"}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(Drafter(w.workspace, w.store).selectTarget("acme", "2026-07-05")) << bytes;
  }

  // Stands in for a store whose read fails with an exception instead of returning an empty list.
  // The Drafter has to turn that into "nothing owed" and let nothing escape to its caller.
  class ThrowingStore final : public MemoryStore {
   public:
    void addCommitments(const std::optional<std::string>&,
                        const std::vector<StoredCommitment>&) override {}
    std::vector<StoredCommitment> commitments(const std::string&) override {
      throw std::runtime_error("disk gone");
    }
    std::vector<StoredCommitment> globalCommitments() override { return {}; }
    void replaceCommitments(const std::optional<std::string>&,
                            const std::vector<StoredCommitment>&) override {}
  };
  const Drafter throwing(w.workspace, std::make_shared<ThrowingStore>());
  EXPECT_FALSE(throwing.selectTarget("acme", "2026-07-05"));
  EXPECT_TRUE(throwing.sortedOwed("acme", "2026-07-05").empty());
  // The call's own list holds just an item the other side owes, so it offers nothing to follow up
  // on, and the store throws when read. The result is empty.
  EXPECT_FALSE(throwing.composeCallFollowUp("acme", "Ana", CallLanguage::en, {owing("x")},
                                            std::nullopt, "2026-07-05", nullptr));
}

TEST(DrafterTargets, ATornWriteIsRecoveredBeforeReading) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme");
  // An interrupted save: a torn target and its complete temporary beside it.
  const auto folder = w.workspace.spaceDir("acme");
  // Each stream is a temporary that closes at the end of its statement, so both files are complete
  // on disk before the Drafter reads.
  std::ofstream(folder / "commitments.json") << "[{\"descr";
  std::ofstream(folder / ".commitments.json.tmp-6F1C") << encodeCommitmentList({owed("new item")});
  const auto target = Drafter(w.workspace, w.store).selectTarget("acme", "2026-07-05");
  ASSERT_TRUE(target);
  // This text exists in the temporary file alone, so finding it proves that recovery ran before
  // the read.
  EXPECT_EQ(target->commitment.description, "new item");
}

TEST(DrafterTargets, MemoryFilesOfAnyShapeNeverBreakATarget) {
  // The shapes are binary with a leading NUL, a broken UTF-8 sequence, CRLF line ends, empty
  // bullets with stray brackets and a heading-like line, and one line of 5 MiB. The first string
  // is given its length because a bare literal would stop at the NUL and be empty.
  const std::vector<std::string> files = {
      std::string("\x00\x01\xff\xfe binary", 12),
      "- caf\xc3 broken utf-8\n- fine line\n",
      "- one\r\n- two\r\n",
      "- \n- [x\n- \u27E8\nYOU OWE:\n",
      std::string(5 * 1024 * 1024, 'x') + "\n- last line\n",
  };
  for (const auto& bytes : files) {
    test::DraftingWorkspace w;
    w.space("acme", "Acme");
    w.add("acme", {owed("send the deck to Ana")});
    std::ofstream(w.workspace.spaceDir("acme") / "MEMORY.md", std::ios::binary) << bytes;
    const Drafter drafter(w.workspace, w.store);
    const auto target = drafter.selectTarget("acme", "2026-07-05");
    // The message is cut to 20 bytes so that a failure does not print the 5 MiB case.
    ASSERT_TRUE(target) << bytes.substr(0, 20);
    // The target must carry just what the workspace's own reader returns for a limit of 6,
    // whatever that reader makes of the bytes.
    EXPECT_EQ(target->recentMemory, w.workspace.recentMemory("acme", 6));
    EXPECT_LE(target->recentMemory.size(), 6u);
    EXPECT_FALSE(Drafter::renderPlain(*target, {}).empty());
  }
}

TEST(DrafterTargets, AnotherSpacesMarkerNeverEntersATarget) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme");
  // This id begins with the other one, so a lookup by prefix would mix the two spaces.
  w.space("acme-old", "Acme Old");
  const std::string marker = "MARKER-7731";
  // Dated 2020, the marked item would outrank the quote due in September 2026 if both lists were
  // ever sorted together, so a leak would show in the selected target.
  w.add("acme-old", {owed("send " + marker + " to Ana", "2020-01-01")});
  w.memory("acme-old", {"- " + marker + " lives here"});
  w.add("acme", {owed("send the quote to Ana", "2026-09-01")});
  w.memory("acme", {"- talked pricing"});
  const Drafter drafter(w.workspace, w.store);
  const auto target = drafter.selectTarget("acme", "2026-07-05");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->recentMemory, (std::vector<std::string>{"- talked pricing"}));
  EXPECT_FALSE(text::contains(target->commitment.description, marker));
  EXPECT_FALSE(text::contains(Drafter::renderPlain(*target, {}), marker));
}

TEST(DrafterLocalTexts, FollowUpsActionNotesAndChases) {
  // One target and the two texts expected from it: plain is what the user would write about their
  // own item, chase is the same item seen as owed by the other side.
  struct Case {
    std::string name;
    StoredCommitment commitment;
    bool overdue;
    std::vector<std::string> memory;
    std::string plain, chase;
  };
  // Two choices shape each text. A description with a recipient ("to Ana", "a Ana") gets a
  // follow-up sentence, any other an action note. Spanish notes with a Spanish description switch
  // the wording, while a description mixing both languages stays English. The date phrase follows
  // the overdue flag: 2026-06-01 overdue reads "was due" and "you'd said", 2026-08-01 not overdue
  // reads "due" and "you'd mentioned". In the Spanish follow-up that phrase stays English.
  const std::vector<Case> cases = {
      {"recipient, due later",
       owed("send the deck to Ana", "2026-08-01"),
       false,
       {},
       "Following up on send the deck to Ana (due 2026-08-01).",
       "Any update on send the deck to Ana (you'd mentioned 2026-08-01)?"},
      {"recipient, overdue",
       owed("send the deck to Ana", "2026-06-01"),
       true,
       {},
       "Following up on send the deck to Ana (was due 2026-06-01 \u2014 overdue).",
       "Any update on send the deck to Ana (you'd said 2026-06-01)?"},
      {"recipient, undated",
       owed("send the deck to Ana"),
       false,
       {},
       "Following up on send the deck to Ana.",
       "Any update on send the deck to Ana?"},
      {"self task",
       owed("score the journal file"),
       false,
       {},
       "Next: score the journal file.",
       "Waiting on Acme: score the journal file."},
      {"self task, overdue",
       owed("score the journal file", "2026-06-01"),
       true,
       {},
       "Next: score the journal file \u2014 was due 2026-06-01.",
       "Waiting on Acme: score the journal file \u2014 they said 2026-06-01."},
      {"Spanish notes",
       owed("enviar la propuesta a Ana", "2026-08-01"),
       false,
       {"- hablamos de la propuesta para el cliente"},
       "Sobre enviar la propuesta a Ana (due 2026-08-01).",
       "\u00BFAlguna novedad sobre enviar la propuesta a Ana (you'd mentioned 2026-08-01)?"},
      {"Spanish self task",
       owed("revisar el informe de la semana"),
       false,
       {"- la semana que viene"},
       "Siguiente: revisar el informe de la semana.",
       "Pendiente de Acme: revisar el informe de la semana."},
      {"mixed notes",
       owed("revisar the report for the board", "2026-08-01"),
       false,
       {"- el informe de la semana"},
       "Next: revisar the report for the board \u2014 due 2026-08-01.",
       "Waiting on Acme: revisar the report for the board \u2014 they said 2026-08-01."},
  };
  for (const auto& c : cases) {
    const auto target = targetOf(c.commitment, c.overdue, c.memory);
    EXPECT_EQ(Drafter::renderPlain(target, {}), c.plain) << c.name;
    EXPECT_EQ(Drafter::renderChasePlain(target, {}), c.chase) << c.name;
    EXPECT_FALSE(ObligationRouter::containsForbiddenBoilerplate(c.plain)) << c.name;
  }
}

TEST(DrafterLocalTexts, ASelfTaskGetsTheActionNoteNeverALetter) {
  const auto target = targetOf(owed("score the journal file"), false);
  // The rest of the test has meaning only for a target without a recipient, so it stops here if
  // one is found.
  ASSERT_FALSE(Drafter::hasRecipient(target, {}));
  EXPECT_EQ(Drafter::renderPlain(target, {}), Drafter::renderActionNote(target));
  EXPECT_FALSE(text::startsWith(Drafter::renderPlain(target, {}), "Hi"));
  EXPECT_FALSE(text::contains(Drafter::renderPlain(target, {}), "Best,"));
}

TEST(DrafterLocalTexts, CallFollowUps) {
  const auto late = owed("send the SOW", "2026-06-01");
  const auto later = owed("send the SOW", "2026-08-01");
  const auto undated = owed("send the SOW");
  // Only es gives the Spanish sentence; mixed and unknown fall back to English like en. The
  // overdue flag picks "era para" over "para", and "was due" over "due".
  EXPECT_EQ(Drafter::renderCallFollowUpPlain("Ana", late, true, CallLanguage::es),
            "Hola Ana \u2014 sobre send the SOW (era para 2026-06-01).");
  EXPECT_EQ(Drafter::renderCallFollowUpPlain("Ana", later, false, CallLanguage::es),
            "Hola Ana \u2014 sobre send the SOW (para 2026-08-01).");
  EXPECT_EQ(Drafter::renderCallFollowUpPlain("Ana", late, true, CallLanguage::mixed),
            "Hi Ana \u2014 following up on send the SOW (was due 2026-06-01).");
  EXPECT_EQ(Drafter::renderCallFollowUpPlain("Ana", later, false, CallLanguage::unknown),
            "Hi Ana \u2014 following up on send the SOW (due 2026-08-01).");
  // The name is inserted as it is, so an empty one leaves two spaces before the dash, and a
  // commitment without a date gets no bracket at all.
  EXPECT_EQ(Drafter::renderCallFollowUpPlain("", undated, false, CallLanguage::en),
            "Hi  \u2014 following up on send the SOW.");
}

TEST(DrafterLocalTexts, ConfirmCard) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme Labs");
  const Drafter drafter(w.workspace, w.store);
  // The last field marks the proposal as degraded, which the card words as "Written locally". The
  // card shows the display name "Acme Labs", looked up in the workspace, because the proposal
  // carries just the id.
  DraftProposal p{"acme", owed("send the deck to Ana"), "Hi Ana", FactSource::user, std::nullopt,
                  true};
  EXPECT_EQ(drafter.confirmCard(p, "Mail"),
            "Drafted into Mail \u2014 review and send.\n"
            "\u21B3 Follow-up on: send the deck to Ana\n"
            "\u21B3 Written locally \u00B7 Acme Labs \u00B7 not sent");
  p.degraded = false;
  // The card takes no current day, so even a past date is shown as plain "due", without an overdue
  // remark.
  p.commitment.dueDate = "2026-06-01";
  EXPECT_EQ(drafter.confirmCard(p, "Mail"),
            "Drafted into Mail \u2014 review and send.\n"
            "\u21B3 Follow-up on: send the deck to Ana (due 2026-06-01)\n"
            "\u21B3 From your notes \u00B7 Acme Labs \u00B7 not sent");
}

}  // namespace
}  // namespace lumo
