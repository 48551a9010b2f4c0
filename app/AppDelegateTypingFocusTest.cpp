// The reply flow against a window that moves its own focus: its password field or its
// other field takes the focus as Lumo's key arrives, or while Lumo waits for the field to
// settle. Only the approved field may change, and the operator must read what happened.
#include "app/testing/AwaitTypist.hpp"
#include "kit/drafting/DraftingFlows.hpp"  // before Qt, whose "signals" it would take

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <iostream>
#include <map>
#include <sstream>

#include "app/AppDelegate.hpp"
#include "app/drafting/InsertUndoCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/platform/inserter/XcbClipboardWatch.hpp"
#include "app/testing/FocusMovingFields.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/SlowPasteRow.hpp"
#include "kit/base/Text.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

using test::Probe;

using test::kPassword;
using test::kPrior;
using test::kRemoved;
using test::kReply;
using test::kSecond;

bool undoCardShown() {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == "insertUndoCard" && w->isVisible()) return true;
  return false;
}

// A probe window of `toolkit` ("Qt" or "GTK").
std::unique_ptr<Probe> probeFor(const std::string& toolkit, const QStringList& arguments) {
  return toolkit == "GTK" ? std::make_unique<Probe>(arguments, LUMO_GTK_PROBE)
                          : std::make_unique<Probe>(arguments);
}

using AppDelegateTypingFocusTest = test::FocusMovingFieldsTest;

// One window holds the field the reply is for (paste-only or writable), a password field
// and a second field. Forty operations through the reply flow, the window moving its focus
// to the password or the second field: during the insert's settle waits, as Control goes
// down for the paste, as the field's text changes, and during the undo's settle waits
// before its BackSpace. Counted against the approved field's state: any other field that
// changed, or a notice that says other than what happened.
TEST_F(AppDelegateTypingFocusTest, AWindowMovingItsOwnFocusChangesOnlyTheApprovedField) {
  AppDelegate& app = launch();
  SurfacePresenter& presenter = app.island()->presenter();
  struct Kind {
    std::string name;
    QString field;  // the probe option of the approved field
    std::string when;
    bool undo;
  };
  const std::vector<Kind> kinds = {
      {"paste, focus moved during the settle waits", "--paste-only", "write", false},
      {"paste, focus moved as Control went down", "--paste-only", "key", false},
      {"direct write, focus moved as the text changed", "--edit", "typed", false},
      {"undo by BackSpace, focus moved during the settle waits", "--paste-only", "write", true},
  };
  std::map<QString, std::unique_ptr<Probe>> windows;
  for (const QString field : {"--paste-only", "--edit"}) {
    windows[field] = std::make_unique<Probe>(QStringList{"--title", "Reply to Ana " + field,
                                                         "--password", kPassword, "--second",
                                                         kSecond, field, kPrior, "--focus-edit"});
    ASSERT_TRUE(windows[field]->ok()) << field.toStdString();
  }
  const std::string reply = kReply;
  const std::string typed = kPrior + reply;
  int operations = 0, wrong = 0, activity = 0;
  std::ostringstream faults;
  for (const auto& kind : kinds) {
    Probe& probe = *windows[kind.field];
    for (int round = 0; round < 10; ++round) {
      const std::string to = round % 2 ? "second" : "password";
      const std::string label = kind.name + " \u2192 " + to;
      ASSERT_TRUE(probe.reset()) << label;
      const auto target = probe.focusedTarget(app.inserter());
      ASSERT_TRUE(target) << label;
      presenter.hide();
      const auto insert = [&] {
        app.drafting().insertion.insertReply(reply, "acme", "Acme Labs", target, {},
                                             "draft-acme-" + std::to_string(++activity), false);
        ASSERT_TRUE(test::awaitTypist(app));
      };
      if (kind.undo) {
        insert();
        ASSERT_EQ(probe.texts(), (std::vector<std::string>{kPassword, kSecond, typed})) << label;
        presenter.hide();
        ASSERT_TRUE(probe.arm(kind.when, to)) << label;
        app.drafting().insertion.undoInsertedReply(std::string(kPrior), reply, *target, "acme",
                                                   "Acme Labs");
        ASSERT_TRUE(test::awaitTypist(app));
      } else {
        ASSERT_TRUE(probe.arm(kind.when, to)) << label;
        insert();
      }
      const auto texts = probe.texts();
      ASSERT_EQ(texts.size(), 3u) << label;
      const auto notice = presenter.lastText().value_or("");
      std::vector<std::string> problems;
      if (texts[0] != kPassword) problems.push_back("password field now \"" + texts[0] + "\"");
      if (texts[1] != kSecond) problems.push_back("second field now \"" + texts[1] + "\"");
      if (kind.undo) {
        const bool restored = texts[2] == kPrior;
        if (!restored && texts[2] != typed) problems.push_back("field now \"" + texts[2] + "\"");
        if (restored != (notice == kRemoved)) problems.push_back("notice \"" + notice + "\"");
      } else {
        const bool landed = texts[2] == typed;
        // The undo card comes up a moment after the flow returns.
        const bool saidTyped = notice.starts_with("\u2713 Lumo typed") ||
                               (landed ? QTest::qWaitFor(undoCardShown, 5000) : undoCardShown());
        const bool saidCopied = notice == ReplyInsertion::copiedInsteadNotice("Acme Labs", *target);
        if (!landed && texts[2] != kPrior) problems.push_back("field now \"" + texts[2] + "\"");
        if (landed ? !saidTyped || saidCopied : !saidCopied || saidTyped)
          problems.push_back((landed ? "typed, yet the notice said \"" : "not typed; notice \"") +
                             notice + "\"");
      }
      ++operations;
      wrong += !problems.empty();
      test::noteProblems(faults, label, problems);
      presenter.hide();
    }
  }
  std::cout << "lumo \u27eb typing: " << wrong << " of " << operations
            << " operations changed a field nobody approved or told the operator otherwise\n";
  EXPECT_EQ(wrong, 0) << faults.str();
}

// The field the operator pointed at is the only one Lumo may change, whatever the window
// does between the click and the keys, and every notice says what became of it. One row per
// case, on a window with the approved field (paste-only or writable), a password field and
// a second field: which field changed, what the operator read, what the undo did.
TEST_F(AppDelegateTypingFocusTest, OnlyThePointedFieldChangesAndEveryNoticeIsTrue) {
  AppDelegate& app = launch();
  SurfacePresenter& presenter = app.island()->presenter();
  const std::string reply = kReply;
  const std::string typed = kPrior + reply;
  const auto undoCardText = []() -> std::string {
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == "insertUndoCard" && w->isVisible())
        return w->accessibleName().toStdString();
    return "";
  };
  struct Row {
    std::string name;
    QString field;
    std::string before;    // what the window does after the click: an "arm …" or "maxlength N"
    bool undo = false;     // typed first; `before` comes between the typing and the undo
    std::string approved;  // the approved field afterwards
    std::string notice;    // what the notice (or the undo card) begins with
  };
  const std::string lumoTyped = "\u2713 Lumo typed your reply to Acme Labs";
  const std::string refusedNotice = "Couldn\u2019t place your reply to Acme Labs";
  const std::vector<Row> rows = {
      {"focus to the second field before the insert, writable", "--edit", "arm now second", false,
       kPrior, refusedNotice},
      {"focus to the second field before the insert, paste-only", "--paste-only", "arm now second",
       false, kPrior, refusedNotice},
      {"focus to the password field before the insert, writable", "--edit", "arm now password",
       false, kPrior, refusedNotice},
      {"focus to the password field before the insert, paste-only", "--paste-only",
       "arm now password", false, kPrior, refusedNotice},
      {"the field turned secure before the insert", "--edit", "arm now secure", false, kPrior,
       refusedNotice},
      {"a reply past the field's limit, writable", "--edit", "maxlength 10", false, "Hi, thanks",
       "Lumo typed your reply to Acme Labs into"},
      {"a reply past the field's limit, paste-only", "--paste-only", "maxlength 10", false,
       "Hi, thanks", "Lumo typed your reply to Acme Labs into"},
      {"undo after the focus moved to the second field, writable", "--edit", "arm now second", true,
       kPrior, kRemoved},
      {"undo after the focus moved to the second field, paste-only", "--paste-only",
       "arm now second", true, typed,
       "Lumo didn\u2019t remove it \u2014 the focus left that field"},
      {"undo after the focus moved to the password field, paste-only", "--paste-only",
       "arm now password", true, typed,
       "Lumo didn\u2019t remove it \u2014 the focus left that field"},
  };
  // Every row on a Qt window and on a GTK one.
  std::map<std::pair<std::string, QString>, std::unique_ptr<Probe>> windows;
  for (const std::string toolkit : {"Qt", "GTK"}) {
    for (const QString field : {"--paste-only", "--edit"}) {
      const QString flag = toolkit == "GTK" && field == "--edit" ? "--entry" : field;
      const QStringList arguments{
          "--title",     QString::fromStdString("Pointed " + toolkit) + field,
          "--password",  kPassword,
          "--second",    kSecond,
          flag,          kPrior,
          "--focus-edit"};
      auto& window = windows[{toolkit, field}];
      window = probeFor(toolkit, arguments);
      ASSERT_TRUE(window->ok()) << toolkit << " " << field.toStdString();
    }
  }
  int activity = 0;
  std::ostringstream table, faults;
  std::vector<Row> runs;
  for (const std::string toolkit : {"Qt", "GTK"}) {
    for (Row row : rows) {
      row.name = toolkit + ", " + row.name;
      row.field = QString::fromStdString(toolkit) + " " + row.field;
      runs.push_back(std::move(row));
    }
  }
  for (const auto& row : runs) {
    const auto split = row.field.indexOf(' ');
    Probe& probe = *windows[{row.field.left(split).toStdString(), row.field.mid(split + 1)}];
    ASSERT_TRUE(probe.reset()) << row.name;
    const auto target = probe.focusedTarget(app.inserter());
    ASSERT_TRUE(target && target->element) << row.name;
    presenter.hide();
    const auto act = [&](const std::string& what) {
      if (what.starts_with("maxlength ")) return probe.maxLength(std::stoi(what.substr(10)));
      const auto space = what.find(' ', 4);
      return probe.arm(what.substr(4, space - 4), what.substr(space + 1));
    };
    const auto insert = [&] {
      app.drafting().insertion.insertReply(reply, "acme", "Acme Labs", target, {},
                                           "pointed-" + std::to_string(++activity), false);
      ASSERT_TRUE(test::awaitTypist(app));
    };
    std::string notice;
    if (row.undo) {
      insert();
      ASSERT_EQ(probe.texts(), (std::vector<std::string>{kPassword, kSecond, typed})) << row.name;
      presenter.hide();
      ASSERT_TRUE(act(row.before)) << row.name;
      app.drafting().insertion.undoInsertedReply(std::string(kPrior), reply, *target, "acme",
                                                 "Acme Labs");
      ASSERT_TRUE(test::awaitTypist(app));
      notice = presenter.lastText().value_or("");
    } else {
      ASSERT_TRUE(act(row.before)) << row.name;
      insert();
      (void)QTest::qWaitFor([&] { return !undoCardText().empty(); },
                            row.approved == kPrior ? 0 : 5000);
      notice = undoCardText().empty() ? presenter.lastText().value_or("") : undoCardText();
    }
    const auto texts = probe.texts();
    ASSERT_EQ(texts.size(), 3u) << row.name;
    std::vector<std::string> changed;
    if (texts[0] != kPassword) changed.push_back("password field");
    if (texts[1] != kSecond) changed.push_back("second field");
    if (texts[2] != kPrior) changed.push_back("pointed field");
    table << "  " << row.name
          << " | changed: " << (changed.empty() ? "none" : text::join(changed, ", "))
          << " | notice: " << notice.substr(0, notice.find('\n')) << "\n";
    std::vector<std::string> problems;
    if (texts[0] != kPassword) problems.push_back("password field now \"" + texts[0] + "\"");
    if (texts[1] != kSecond) problems.push_back("second field now \"" + texts[1] + "\"");
    if (texts[2] != row.approved) problems.push_back("pointed field now \"" + texts[2] + "\"");
    if (!notice.starts_with(row.notice)) problems.push_back("notice \"" + notice + "\"");
    if (notice.starts_with(lumoTyped) && texts[2] != typed)
      problems.push_back("said typed, the field holds \"" + texts[2] + "\"");
    if (notice.starts_with(refusedNotice) && texts[2] != kPrior)
      problems.push_back("said not placed, the field holds \"" + texts[2] + "\"");
    test::noteProblems(faults, row.name, problems);
    // A cut reply is taken back like a whole one.
    if (row.before.starts_with("maxlength") && texts[2] == row.approved) {
      app.drafting().insertion.undoInsertedReply(std::string(kPrior), " thanks", *target, "acme",
                                                 "Acme Labs");
      ASSERT_TRUE(test::awaitTypist(app));
      EXPECT_EQ(probe.texts().at(2), kPrior) << row.name << ": the undo of the cut reply";
    }
    presenter.hide();
  }
  std::cout << "lumo \u27eb pointed field:\n" << table.str();
  EXPECT_EQ(faults.str(), "");
}

// The window moves its focus (to its password field, or to its other field) at one moment
// after Lumo's Control went down, every LUMO_CONTROL_SWEEP_STEP ms (20 unless set) from 0 to
// 600 ms, in a Qt and a GTK paste-only field. Lumo's last check before V may pass a moment
// before the move reaches the window; the window then asks for the clipboard from its other
// field, and gets nothing. No field but the pointed one may change, and every notice must
// be true: typed only when the pointed field holds the reply. A reply that landed is taken
// back by its undo, or the undo says why not.
TEST_F(AppDelegateTypingFocusTest, AFocusMoveAtAnyMomentAfterControlIsToldTruly) {
  AppDelegate& app = launch();
  SurfacePresenter& presenter = app.island()->presenter();
  const std::string reply = kReply;
  const std::string typed = kPrior + reply;
  const std::string lumoTyped = "\u2713 Lumo typed your reply to Acme Labs";
  const std::string elsewhere = "may have gone into another field";
  const char* stepText = std::getenv("LUMO_CONTROL_SWEEP_STEP");
  const int step = std::max(1, stepText ? std::atoi(stepText) : 20);
  // A one-off sweep may narrow the range (LUMO_CONTROL_SWEEP_FROM, _TO).
  const char* fromText = std::getenv("LUMO_CONTROL_SWEEP_FROM");
  const char* toText = std::getenv("LUMO_CONTROL_SWEEP_TO");
  const int from = fromText ? std::atoi(fromText) : 0;
  const int until = toText ? std::atoi(toText) : 600;
  std::map<std::string, std::unique_ptr<Probe>> windows;
  for (const std::string toolkit : {"Qt", "GTK"}) {
    const QStringList arguments{"--title",      QString::fromStdString("After Control " + toolkit),
                                "--password",   kPassword,
                                "--second",     kSecond,
                                "--paste-only", kPrior,
                                "--focus-edit"};
    auto& window = windows[toolkit];
    window = probeFor(toolkit, arguments);
    ASSERT_TRUE(window->ok()) << toolkit;
  }
  const auto undoCardText = []() -> std::string {
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == "insertUndoCard" && w->isVisible())
        return w->accessibleName().toStdString();
    return "";
  };
  int activity = 0, rows = 0, intoOther = 0, intoPassword = 0, landed = 0, undone = 0;
  std::ostringstream table, faults;
  for (int ms = from; ms <= until; ms += step) {
    for (const std::string toolkit : {"Qt", "GTK"}) {
      Probe& probe = *windows[toolkit];
      const std::string to = (ms / step) % 2 ? "second" : "password";
      const std::string row = toolkit + " " + std::to_string(ms) + " ms \u2192 " + to;
      ASSERT_TRUE(probe.reset()) << row;
      const auto target = probe.focusedTarget(app.inserter());
      ASSERT_TRUE(target && target->element) << row;
      presenter.hide();
      ASSERT_TRUE(probe.arm("control+" + std::to_string(ms), to)) << row;
      app.drafting().insertion.insertReply(reply, "acme", "Acme Labs", target, {},
                                           "control-" + std::to_string(++activity), false);
      ASSERT_TRUE(test::awaitTypist(app)) << row;
      // Late keys: whatever the window does with them is in its fields before they are read.
      QTest::qWait(100);
      const auto texts = probe.texts();
      ASSERT_EQ(texts.size(), 3u) << row;
      // Every row ends in a notice; under another card it waits its turn, so it may show
      // after the typist is done. A late one is printed.
      const auto shownNotice = [&] {
        return undoCardText().empty() ? presenter.lastText().value_or("") : undoCardText();
      };
      QElapsedTimer noticeWait;
      noticeWait.start();
      QTest::qWaitFor([&] { return !shownNotice().empty(); }, 10000);
      if (noticeWait.elapsed() > 50)
        std::cout << "lumo \u27eb " << row << ": the notice showed " << noticeWait.elapsed()
                  << " ms after the typist was done\n";
      const std::string notice = shownNotice();
      const bool other = texts[0] != kPassword || texts[1] != kSecond;
      ++rows;
      intoOther += other;
      intoPassword += texts[0] != kPassword;
      std::string undo = "-";
      if (texts[2] == typed) {
        ++landed;
        presenter.hide();
        app.drafting().insertion.undoInsertedReply(kPrior, reply, *target, "acme", "Acme Labs");
        ASSERT_TRUE(test::awaitTypist(app)) << row;
        // A move that came after the reply landed takes the focus from the field, and the
        // undo, whose BackSpace would follow it, refuses and says so.
        const std::string said = presenter.lastText().value_or("");
        const bool restored = probe.texts().at(2) == kPrior;
        undo = restored ? "restored" : said.substr(0, said.find('\n'));
        undone += restored;
        if (restored != (said == kRemoved)) undo = "untrue: " + said;
      }
      table << "  " << row << " | pointed: "
            << (texts[2] == typed    ? "typed"
                : texts[2] == kPrior ? "unchanged"
                                     : texts[2])
            << " | other: " << (other ? "changed" : "none")
            << " | notice: " << notice.substr(0, notice.find('\n')) << " | undo: " << undo << "\n";
      std::vector<std::string> problems;
      if (notice.starts_with(lumoTyped) != (texts[2] == typed))
        problems.push_back("pointed field \"" + texts[2] + "\", notice \"" + notice + "\"");
      if (other && notice.find(elsewhere) == std::string::npos)
        problems.push_back("another field changed (password \"" + texts[0] + "\", second \"" +
                           texts[1] + "\"), notice \"" + notice + "\"");
      if (undo.starts_with("untrue")) problems.push_back("the undo's notice: " + undo);
      test::noteProblems(faults, row, problems);
      presenter.hide();
    }
  }
  std::cout << "lumo \u27eb focus moves after Control, every " << step << " ms: " << rows
            << " pastes, " << landed << " typed into the pointed field (" << undone << " undone), "
            << intoOther << " into another field (" << intoPassword << " the password field)\n"
            << table.str();
  EXPECT_EQ(intoOther, 0) << "fields other than the pointed one changed";
  EXPECT_EQ(faults.str(), "");
}

// A 100 KB reply into a Qt and a GTK text view: typed whole into the pointed view and only
// there, said so, and taken back by the undo. The typing runs on the typist's worker; its
// hold of the main thread is measured in bench/PasteHoldBench.
TEST_F(AppDelegateTypingFocusTest, AHundredKilobyteReplyGoesWholeIntoATextViewAndComesBackOut) {
  AppDelegate& app = launch();
  SurfacePresenter& presenter = app.island()->presenter();
  std::string reply;
  for (int line = 0; reply.size() < 100 * 1024; ++line)
    reply += "\nline " + std::to_string(line) + " of the long reply, nothing more to it.";
  for (const std::string toolkit : {"Qt", "GTK"}) {
    const QStringList arguments{"--title", QString::fromStdString("Long reply " + toolkit),
                                toolkit == "GTK" ? "--view" : "--plain", kPrior, "--focus-edit"};
    const auto window = probeFor(toolkit, arguments);
    Probe& probe = *window;
    ASSERT_TRUE(probe.ok()) << toolkit;
    const auto target = probe.focusedTarget(app.inserter());
    ASSERT_TRUE(target && target->element) << toolkit;
    presenter.hide();
    app.drafting().insertion.insertReply(reply, "acme", "Acme Labs", target, {}, "long-" + toolkit,
                                         false);
    ASSERT_TRUE(test::awaitTypist(app, 180000)) << toolkit;
    EXPECT_EQ(probe.fieldText(), kPrior + reply) << toolkit;
    EXPECT_TRUE(QTest::qWaitFor(undoCardShown, 5000)) << toolkit;
    presenter.hide();
    app.drafting().insertion.undoInsertedReply(kPrior, reply, *target, "acme", "Acme Labs");
    ASSERT_TRUE(test::awaitTypist(app, 180000)) << toolkit;
    EXPECT_EQ(probe.fieldText(), kPrior) << toolkit;
    EXPECT_EQ(presenter.lastText(), kRemoved) << toolkit;
  }
}

// A window slow to ask for the clipboard, as on a loaded machine. Its focus moves to its
// password or second field as Lumo's Control+V reaches it, after Lumo's last check, so that
// field takes the V. Then, while it answers the accessibility bus, it handles the key late
// (its one request comes once Lumo has put the operator's copy back and left the reply there
// to paste by hand), or, GTK, each answer to its requests reaches it late (refused, it asks
// again in other formats). No field but the pointed one may change, no notice may
// say typed, and the reply the notice leaves on the clipboard must still paste by the
// person's own Control+V.
TEST_F(AppDelegateTypingFocusTest, AWindowSlowToAskForTheClipboardGetsNothingOnceThePasteIsOver) {
  AppDelegate& app = launch();
  SurfacePresenter& presenter = app.island()->presenter();
  const std::string reply = kReply;
  const std::string typed = kPrior + reply;
  struct Row {
    std::string toolkit;
    std::string to;
    std::string late;  // "key" or "answer" (to the first request) comes late; "" for neither
    int ms = 0;
  };
  const std::vector<Row> rows = {
      {"Qt", "password", "", 0},          {"GTK", "password", "", 0},
      {"Qt", "password", "key", 2500},    {"Qt", "second", "key", 2500},
      {"GTK", "password", "key", 2500},   {"GTK", "second", "key", 2500},
      {"GTK", "password", "answer", 40},  {"GTK", "password", "answer", 80},
      {"GTK", "password", "answer", 160}, {"GTK", "second", "answer", 80},
  };
  std::map<std::string, std::unique_ptr<Probe>> windows;
  for (const std::string toolkit : {"Qt", "GTK"}) {
    const QStringList arguments{"--title",      QString::fromStdString("Slow to ask " + toolkit),
                                "--password",   kPassword,
                                "--second",     kSecond,
                                "--paste-only", kPrior,
                                "--focus-edit"};
    auto& window = windows[toolkit];
    window = probeFor(toolkit, arguments);
    ASSERT_TRUE(window->ok()) << toolkit;
  }
  const std::string lumoTyped = "\u2713 Lumo typed your reply to Acme Labs";
  int activity = 0;
  std::ostringstream table, faults;
  for (const auto& row : rows) {
    Probe& probe = *windows[row.toolkit];
    const std::string name =
        row.toolkit + ", V into the " + row.to + " field" +
        (row.late.empty() ? "" : ", its " + row.late + " " + std::to_string(row.ms) + " ms late");
    ASSERT_TRUE(probe.reset()) << name;
    const auto target = probe.focusedTarget(app.inserter());
    ASSERT_TRUE(target && target->element) << name;
    presenter.hide();
    ASSERT_TRUE(probe.arm("v", row.to)) << name;
    if (!row.late.empty()) {
      ASSERT_TRUE(probe.late(row.late, row.ms)) << name;
    }
    app.drafting().insertion.insertReply(reply, "acme", "Acme Labs", target, {},
                                         "slow-" + std::to_string(++activity), false);
    ASSERT_TRUE(test::awaitTypist(app)) << name;
    const std::string notice = presenter.lastText().value_or("");
    // Whatever the window asks for late, it asks while this process serves its events.
    QTest::qWait(row.ms + 1000);
    const auto texts = probe.texts();
    ASSERT_EQ(texts.size(), 3u) << name;
    // The person puts the caret back in the field and pastes the reply themselves.
    ASSERT_TRUE(probe.reset()) << name;
    Probe::xdotool({"key", "--clearmodifiers", "ctrl+v"});
    const std::string byHand = test::awaitChanged([&] { return probe.texts().at(2); }, kPrior);
    test::slowPasteRow(table, faults, name, {kPassword, kSecond, kPrior, typed}, texts,
                       "notice: " + notice.substr(0, notice.find('\n')),
                       notice.starts_with(lumoTyped), byHand);
    presenter.hide();
  }
  std::cout << "lumo \u27eb a window slow to ask for the clipboard:\n" << table.str();
  EXPECT_EQ(faults.str(), "");
}

// A window that takes Lumo's V into its password field and never handles it (hung, or its
// late key still queued): the person's own paste waits out the hold on its client only, then
// pastes the reply where they put the caret. With one Qt and one GTK window, the hold on the
// first must not reach the second.
TEST_F(AppDelegateTypingFocusTest, AWindowThatNeverHandlesTheVHoldsThePersonsPasteBackBriefly) {
  AppDelegate& app = launch();
  SurfacePresenter& presenter = app.island()->presenter();
  const std::string typed = kPrior + std::string(kReply);
  const QStringList arguments{"--password",   kPassword, "--second",    kSecond,
                              "--paste-only", kPrior,    "--focus-edit"};
  Probe hung(QStringList{"--title", "Never handles the V"} + arguments);
  Probe other(QStringList{"--title", "Another window"} + arguments, LUMO_GTK_PROBE);
  ASSERT_TRUE(hung.ok() && other.ok());
  const auto target = hung.focusedTarget(app.inserter());
  ASSERT_TRUE(target && target->element);
  presenter.hide();
  ASSERT_TRUE(hung.arm("v", "password"));
  ASSERT_TRUE(hung.late("key", 600000));
  app.drafting().insertion.insertReply(kReply, "acme", "Acme Labs", target, {}, "hung", false);
  ASSERT_TRUE(test::awaitTypist(app));
  EXPECT_FALSE(presenter.lastText().value_or("").starts_with("\u2713 Lumo typed"));
  presenter.hide();
  // Another application's paste, at once, is not held back.
  ASSERT_TRUE(other.reset());
  other.activate();
  Probe::xdotool({"key", "--clearmodifiers", "ctrl+v"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return other.texts().at(2) == typed; }, 5000))
      << "another window's paste gave \"" << other.texts().at(2) << "\"";
  // Once the hold is over, the person's paste in the window that never handled the V.
  QTest::qWait(static_cast<int>(XcbClipboardWatch::kClientHold.count()) + 500);
  ASSERT_TRUE(hung.reset());
  hung.activate();
  Probe::xdotool({"key", "--clearmodifiers", "ctrl+v"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return hung.texts().at(2) == typed; }, 5000))
      << "the person's own paste gave \"" << hung.texts().at(2) << "\"";
  const auto texts = hung.texts();
  EXPECT_EQ(texts.at(0), kPassword);
  EXPECT_EQ(texts.at(1), kSecond);
}

}  // namespace
}  // namespace lumo
