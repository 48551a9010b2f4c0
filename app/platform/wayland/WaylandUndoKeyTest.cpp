// The undo on the test compositor against a window that moves its own focus as Lumo's key
// for the undo arrives, or at a moment around it: only the pointed field may change, and
// the outcome says what happened to it.
#include <gtest/gtest.h>

#include <QTest>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/platform/desktop/OpenDesktop.hpp"
#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/testing/Probe.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/InsertPolicy.hpp"

namespace lumo {
namespace {

using test::Probe;
using test::WaylandSession;
using Restore = AccessibilityInserter::RestoreOutcome;

constexpr int kWait = 60000;  // generous: a loaded machine starts toolkits slowly
constexpr const char* kPassword = "hunter22";
constexpr const char* kSecond = "b";
constexpr const char* kPrior = "Hi,";
constexpr const char* kReply = " thanks, Friday works.";

struct WaylandUndoKeyTest : test::WaylandTest {
  void SetUp() override {
    WaylandTest::SetUp();
    if (!ready()) return;
    const auto session = DesktopSession::fromValues("wayland", WaylandSession::socket(), "sway",
                                                    WaylandSession::swaySocket());
    windows = openDesktopWindows(session);
    real = std::make_shared<LinuxDesktopAccess>(windows, DesktopEntryIndex{}, session);
    inserter = std::make_shared<AccessibilityInserter>(real);
  }

  std::optional<InsertTarget> focusedTarget(const Probe& probe) {
    std::optional<InsertTarget> found;
    QTest::qWaitFor(
        [&] {
          WaylandSession::sway(QString("[pid=%1] focus").arg(probe.pid()));
          auto target = inserter->currentTarget();
          if (target && target->pid == probe.pid() && target->element &&
              target->focusedSubrole != InsertPolicy::secureSubrole && inserter->focusedFieldText())
            found = target;
          return found.has_value();
        },
        kWait);
    return found;
  }

  std::shared_ptr<DesktopWindows> windows;
  std::shared_ptr<LinuxDesktopAccess> real;
  std::shared_ptr<AccessibilityInserter> inserter;
};

// A Qt and a GTK window on sway whose pointed field holds a typed reply it will not delete
// through the accessibility bus, beside a password field and a second field. The window
// moves its focus to one of them as Lumo's BackSpace or Control+V reaches it, and N ms after
// the undo selects the typed run (0 to 400 ms, every 20). No other field may change; the
// pointed field is restored exactly when the outcome says so, and otherwise left as it was.
// A GTK entry selects its text when the window focuses it, and a refused paste answered
// with nothing would read as an empty text over that selection: counted on its own line.
TEST_F(WaylandUndoKeyTest, AFocusMoveAsTheUndosKeyArrivesChangesNoOtherField) {
  const std::string typed = std::string(kPrior) + kReply;
  std::vector<std::string> moments = {"backspace", "v"};
  for (int ms = 0; ms <= 400; ms += 20) moments.push_back("select+" + std::to_string(ms));
  int rows = 0, restored = 0, intoOther = 0, dropped = 0;
  std::ostringstream table, faults;
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    const std::string toolkit = program == std::string(LUMO_GTK_PROBE) ? "GTK" : "Qt";
    Probe probe(
        {"--title", QString::fromStdString("Undo key " + toolkit), "--password", kPassword,
         "--second", kSecond, "--paste-only", QString::fromStdString(typed), "--focus-edit"},
        program);
    ASSERT_TRUE(probe.ok()) << toolkit;
    for (std::size_t m = 0; m < moments.size(); ++m) {
      const std::string to = m % 2 ? "second" : "password";
      const std::string row = toolkit + " " + moments[m] + " \u2192 " + to;
      ASSERT_TRUE(probe.reset()) << row;
      const auto target = focusedTarget(probe);
      ASSERT_TRUE(target) << row;
      ASSERT_TRUE(probe.arm(moments[m], to)) << row;
      const auto outcome = inserter->restoreField(kPrior, typed, *target);
      // A key handled late is in its field before the fields are read.
      QTest::qWait(100);
      const auto texts = probe.texts();
      ASSERT_EQ(texts.size(), 3u) << row;
      const bool changed = texts[0] != kPassword || texts[1] != kSecond;
      // The field the window moved to lost exactly its whole text, at a refused paste.
      const bool selectionDropped =
          changed && outcome == Restore::refused(AccessibilityInserter::undoKeyRefused) &&
          texts[to == "password" ? 0 : 1].empty() &&
          texts[to == "password" ? 1 : 0] == (to == "password" ? kSecond : kPassword);
      dropped += selectionDropped;
      const bool other = changed && !selectionDropped;
      const bool back = texts[2] == kPrior;
      const bool said = outcome == Restore::restored();
      ++rows;
      restored += back;
      intoOther += other;
      table << "  " << row << " | pointed: " << (back ? "restored" : texts[2]) << " | other: "
            << (other              ? "changed"
                : selectionDropped ? "selection dropped"
                                   : "none")
            << " | outcome: "
            << (said ? "restored"
                     : std::visit(
                           [](const auto& o) -> std::string {
                             if constexpr (requires { o.reason; })
                               return o.reason;
                             else
                               return "";
                           },
                           outcome.value))
            << "\n";
      if (other || back != said || (!back && texts[2] != typed))
        faults << row << ": password \"" << texts[0] << "\", second \"" << texts[1]
               << "\", pointed \"" << texts[2] << "\"\n";
    }
  }
  std::cout << "lumo \u27eb undo key with a focus move on sway: " << rows << " undos, " << restored
            << " restored, " << intoOther << " changed another field otherwise, " << dropped
            << " dropped the selection of the field focused as the refused paste arrived\n"
            << table.str();
  EXPECT_EQ(intoOther, 0) << "fields other than the pointed one changed";
  EXPECT_EQ(dropped, 0) << "a refused paste emptied the selection of the field it reached";
  EXPECT_EQ(faults.str(), "");
}

}  // namespace
}  // namespace lumo
