// The undo of a typed reply against a window that moves its own focus as Lumo's key for the
// undo arrives, or at a moment around it: the key goes wherever the focus is when the window
// handles it. Only the pointed field may change, and the notice must say what happened to
// it and how to take the reply out by hand when Lumo did not.
#include "app/testing/AwaitTypist.hpp"
#include "kit/drafting/DraftingFlows.hpp"  // before Qt, whose "signals" it would take

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <iostream>
#include <map>
#include <sstream>

#include "app/AppDelegate.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/testing/FocusMovingFields.hpp"
#include "app/testing/Probe.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

using test::Probe;

using test::kPassword;
using test::kPrior;
using test::kRemoved;
using test::kReply;
using test::kSecond;

int envOr(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

using AppDelegateUndoKeyTest = test::FocusMovingFieldsTest;

// A Qt and a GTK window whose pointed field holds a typed reply Lumo cannot delete through
// the accessibility bus (a web form's), beside a password field and a second field. The
// window moves its focus to one of those: as Lumo's BackSpace or Control+V reaches it (the
// other field takes that key), and N ms after the undo selects the typed run, every
// LUMO_UNDO_SWEEP_STEP ms (8 unless set) from LUMO_UNDO_SWEEP_FROM to LUMO_UNDO_SWEEP_TO
// (0 to 400: a key sent at once arrives some 20-50 ms after the selection, a paste some
// 200-250 ms after it). No row may change another field; the pointed field is either back to its
// prior text with "Removed" said, or untouched with a notice that says so and names Ctrl+Z.
// GTK also moves as the answer to its clipboard request reaches it ("answer"): the request
// was made and served while the field held the focus. The entry the focus goes to selects
// its text and so takes the PRIMARY selection, and a GTK 3 entry that loses PRIMARY drops its
// own selection: the answer goes in at the caret, where the selected run ended. Its notice
// must say what the field reads now (no "Ctrl+Z": a GTK 3 entry has no undo). Left (issue
// 89): the field keeps the reply plus the undo's one character, printed, not failed. No
// paste can avoid it: GTK ignores an empty one, and any other adds its text at the caret.
// The same move to an entry that takes the focus without selecting its text
// ("answer-unselected") leaves the selection, and the field must be restored.
TEST_F(AppDelegateUndoKeyTest, AFocusMoveAsTheUndosKeyArrivesChangesNoOtherField) {
  AppDelegate& app = launch();
  SurfacePresenter& presenter = app.island()->presenter();
  const std::string reply = kReply;
  const std::string typed = kPrior + reply;
  std::map<std::string, std::unique_ptr<Probe>> windows;
  for (const std::string toolkit : {"Qt", "GTK"}) {
    const QStringList arguments{"--title",      QString::fromStdString("Undo key " + toolkit),
                                "--password",   kPassword,
                                "--second",     kSecond,
                                "--paste-only", QString::fromStdString(typed),
                                "--focus-edit"};
    auto& window = windows[toolkit];
    window = toolkit == "GTK" ? std::make_unique<Probe>(arguments, LUMO_GTK_PROBE)
                              : std::make_unique<Probe>(arguments);
    ASSERT_TRUE(window->ok()) << toolkit;
  }
  std::vector<std::string> moments = {"backspace", "v"};
  const int step = std::max(1, envOr("LUMO_UNDO_SWEEP_STEP", 8));
  const int until = envOr("LUMO_UNDO_SWEEP_TO", 400);
  for (int ms = envOr("LUMO_UNDO_SWEEP_FROM", 0); ms <= until; ms += step)
    moments.push_back("select+" + std::to_string(ms));
  moments.push_back("answer");
  moments.push_back("answer-unselected");
  int rows = 0, restored = 0, intoOther = 0, untrue = 0, pastedAfterTheMove = 0;
  std::ostringstream table, faults;
  for (std::size_t m = 0; m < moments.size(); ++m) {
    for (const std::string toolkit : {"Qt", "GTK"}) {
      const bool atAnswer = moments[m].starts_with("answer");
      if (atAnswer && toolkit != "GTK") continue;
      Probe& probe = *windows[toolkit];
      const std::string to = m % 2 || atAnswer ? "second" : "password";
      const std::string row = toolkit + " " + moments[m] + " \u2192 " + to;
      ASSERT_TRUE(probe.reset()) << row;
      const auto target = probe.focusedTarget(app.inserter());
      ASSERT_TRUE(target && target->element) << row;
      presenter.hide();
      ASSERT_TRUE(probe.arm(moments[m], to)) << row;
      app.drafting().insertion.undoInsertedReply(std::string(kPrior), reply, *target, "acme",
                                                 "Acme Labs");
      ASSERT_TRUE(test::awaitTypist(app)) << row;
      // A key handled late is in its field before the fields are read.
      QTest::qWait(100);
      const auto texts = probe.texts();
      ASSERT_EQ(texts.size(), 3u) << row;
      const std::string notice = presenter.lastText().value_or("");
      const bool other = texts[0] != kPassword || texts[1] != kSecond;
      const bool back = texts[2] == kPrior;
      ++rows;
      restored += back;
      intoOther += other;
      std::vector<std::string> problems;
      if (other)
        problems.push_back("password field \"" + texts[0] + "\", second field \"" + texts[1] +
                           "\"");
      // The undo's cover (the run and one neighbouring character, that character pasted back)
      // landing at the caret after a GTK entry dropped its selection: whichever row's move
      // meets the answer on a loaded machine (issue 89).
      const bool strayAtAnswer =
          !back && (moments[m] == "answer" ? texts[2] != typed
                                           : texts[2] == typed + std::string(kPrior).substr(2));
      pastedAfterTheMove += strayAtAnswer;
      if (!back && texts[2] != typed && !strayAtAnswer)
        problems.push_back("pointed field \"" + texts[2] + "\"");
      if (moments[m] == "answer-unselected" && !back)
        problems.push_back("not restored: \"" + texts[2] + "\"");
      // Removed only when it was; an untouched field is said so with how to do it, and one the
      // undo changed otherwise is said with what it reads now.
      const bool honest =
          back ? notice == kRemoved
          : texts[2] == typed
              ? notice != kRemoved && notice.find("Ctrl+Z") != std::string::npos
              : notice.find("now reads \u201c" + texts[2] + "\u201d") != std::string::npos;
      if (!honest) {
        ++untrue;
        problems.push_back("notice \"" + notice + "\"");
      }
      table << "  " << row << " | pointed: "
            << (back                ? "restored"
                : texts[2] == typed ? "unchanged"
                                    : texts[2])
            << (strayAtAnswer ? " (issue 89)" : "") << " | other: " << (other ? "changed" : "none")
            << " | notice: " << notice.substr(0, notice.find('\n')) << "\n";
      if (!problems.empty()) {
        faults << row << ":";
        for (const auto& p : problems) faults << " " << p << ";";
        faults << "\n";
      }
      presenter.hide();
    }
  }
  std::cout << "lumo \u27eb undo key with a focus move: " << rows << " undos, " << restored
            << " restored, " << intoOther << " changed another field, " << untrue
            << " told untruly, " << pastedAfterTheMove
            << " pasted into the pointed field after its focus left (issue 89)\n"
            << table.str();
  EXPECT_EQ(intoOther, 0) << "fields other than the pointed one changed";
  EXPECT_EQ(faults.str(), "");
}

// The same moment for a reply typed by paste: the GTK entry moves its focus as the answer to
// its clipboard request reaches it. The answer goes in at the captured entry's caret, which is
// where the reply was meant to go, and nowhere else; "typed" is said only after reading that
// entry itself.
TEST_F(AppDelegateUndoKeyTest, AFocusMoveAsThePastesAnswerArrivesTypesOnlyIntoThePointedField) {
  AppDelegate& app = launch();
  const std::string reply = kReply;
  for (const std::string to : {"second", "password"}) {
    Probe probe({"--title", QString::fromStdString("Answer moves to " + to), "--password",
                 kPassword, "--second", kSecond, "--paste-only", kPrior, "--focus-edit"},
                LUMO_GTK_PROBE);
    ASSERT_TRUE(probe.ok()) << to;
    const auto target = probe.focusedTarget(app.inserter());
    ASSERT_TRUE(target && target->element) << to;
    ASSERT_TRUE(probe.arm("answer", to)) << to;
    std::optional<InsertOutcome> outcome;
    try {
      outcome = app.inserter().insert(reply, *target);
    } catch (const InsertError& e) {
      ADD_FAILURE() << to << ": " << e.what();
    }
    QTest::qWait(100);
    const auto texts = probe.texts();
    ASSERT_EQ(texts.size(), 3u) << to;
    EXPECT_EQ(texts[0], kPassword) << to;
    EXPECT_EQ(texts[1], kSecond) << to;
    // Typed only when the pointed field holds it; else it holds what it held.
    const bool typed = outcome && outcome->as<InsertOutcome::Inserted>();
    EXPECT_EQ(texts[2], typed ? kPrior + reply : std::string(kPrior)) << to;
    std::cout << "lumo \u27eb GTK paste answer with a focus move to the " << to
              << " field: pointed field \"" << texts[2] << "\", "
              << (typed ? "told typed" : "not told typed") << "\n";
  }
}

// Without a focus move the undo takes out exactly the typed run, wherever it sits in a Qt and
// a GTK field that ignores the accessible delete: at the end, at the start (no text before
// it) and as the whole field (nothing before or after it). GTK ignores a paste of nothing,
// the only paste that can empty a field: there the field stays as it is and the notice says
// so and names Ctrl+Z.
TEST_F(AppDelegateUndoKeyTest, TheUndoTakesOutTheRunWhereverItSits) {
  AppDelegate& app = launch();
  SurfacePresenter& presenter = app.island()->presenter();
  struct Row {
    std::string name, prior, reply, field;
  };
  const std::vector<Row> rows = {
      {"at the end", "Hi \u00c9lodie,", " thanks", "Hi \u00c9lodie, thanks"},
      {"at the start", "Hi,", "Thanks. ", "Thanks. Hi,"},
      {"the whole field", "", "Thanks, Friday works.", "Thanks, Friday works."},
  };
  std::ostringstream faults;
  for (const auto& row : rows) {
    for (const std::string toolkit : {"Qt", "GTK"}) {
      const std::string label = toolkit + " " + row.name;
      const QStringList arguments{
          "--title",      QString::fromStdString("Undo " + label), "--second",    kSecond,
          "--paste-only", QString::fromStdString(row.field),       "--focus-edit"};
      const auto probe = toolkit == "GTK" ? std::make_unique<Probe>(arguments, LUMO_GTK_PROBE)
                                          : std::make_unique<Probe>(arguments);
      ASSERT_TRUE(probe->ok()) << label;
      const auto target = probe->focusedTarget(app.inserter());
      ASSERT_TRUE(target && target->element) << label;
      presenter.hide();
      app.drafting().insertion.undoInsertedReply(row.prior, row.reply, *target, "acme",
                                                 "Acme Labs");
      ASSERT_TRUE(test::awaitTypist(app)) << label;
      const auto texts = probe->texts();
      const std::string notice = presenter.lastText().value_or("");
      const bool emptied = toolkit == "GTK" && row.prior.empty();
      const bool expected =
          emptied ? texts == std::vector<std::string>{kSecond, row.field} &&
                        notice.starts_with("Couldn\u2019t remove it") &&
                        notice.find("Ctrl+Z") != std::string::npos
                  : texts == std::vector<std::string>{kSecond, row.prior} && notice == kRemoved;
      if (!expected) {
        faults << label << ": fields";
        for (const auto& t : texts) faults << " \"" << t << "\"";
        faults << ", notice \"" << notice << "\"\n";
      }
      presenter.hide();
    }
  }
  EXPECT_EQ(faults.str(), "");
}

}  // namespace
}  // namespace lumo
