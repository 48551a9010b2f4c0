// A keyboard walk over every surface the previews show, on the test display: each card in the
// drawer (as summoned), each ceremony step and each inspector tab gets Tab pressed through its
// whole chain by XTest, the way a person's keyboard sends it. Every stop must change the pixels
// where it sits by 3:1 or more (a ring that shows), every control that acts must be reached,
// and Return must press the surface's primary control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/AppDelegate.hpp"
#include "app/cards/BriefRow.hpp"
#include "app/cards/ClickView.hpp"
#include "app/cards/HudCard.hpp"
#include "app/inspector/InspectorWindowController.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/KeyForwardingPanel.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/onboarding/CeremonyPanel.hpp"
#include "app/onboarding/OnboardingController.hpp"
#include "app/testing/PreviewLaunch.hpp"

namespace lumo {
namespace {

enum class Surface { drawer, ceremony, inspector };

const QString kPrimaryPill = QStringLiteral("<the primary pill>");

struct Walk {
  std::string preview;
  Surface surface;
  // The control Return presses with no control holding the keyboard (drawer), or the one
  // the step opens on (ceremony), by accessible name; kPrimaryPill: the card's primary-styled
  // pill; empty: not checked here (none, or one whose press reaches out of the test).
  QString primary;
};

// What the app shows by its own decision: a check that broke, a finished run, a call's notes,
// the listening card, a draft the model wrote later.
bool pushedByItself(const std::string& preview) {
  for (const char* pushed :
       {"health", "executor-replay", "call-summary-type", "call-live", "draft-review"})
    if (preview == pushed) return true;
  return false;
}

bool xdotoolKey(const char* key) {
  return QProcess::execute("xdotool", {"key", "--clearmodifiers", key}) == 0;
}

QString describe(const QWidget* w) {
  if (!w) return "nothing";
  QString name = w->accessibleName();
  if (name.isEmpty()) name = w->objectName();
  return QString("%1 \"%2\"").arg(w->metaObject()->className(), name);
}

// A control by its kind: buttons of every kind, fields, lists and tables.
bool isControl(const QWidget* w) {
  // A table's column titles take no keyboard focus anywhere in Qt; the table itself does.
  if (qobject_cast<const QHeaderView*>(w)) return false;
  if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const PillButton*>(w) ||
      qobject_cast<const QAbstractItemView*>(w))
    return true;
  const auto* field = qobject_cast<const QLineEdit*>(w);
  return field && !field->isReadOnly();
}

// What a person can press or type into: a control, or a widget that shows the pointing hand
// of its own.
bool actsOnPress(const QWidget* w) {
  return isControl(w) ||
         (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
}

std::vector<QWidget*> pressables(QWidget& window) {
  std::vector<QWidget*> out;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->isEnabled() || !actsOnPress(w)) continue;
    // The day card's rows are walked by the arrows, one cursor with the rows' controls (its
    // own tests walk them); Tab reaches the controls inside them.
    if (qobject_cast<BriefRow*>(w)) continue;
    // A pointing widget inside a control is that control's (the line inside a reopen
    // button); a control inside one is a control of its own (a call row's due chips).
    bool inner = false;
    for (QWidget* up = w->parentWidget(); up && up != &window; up = up->parentWidget())
      inner = inner || actsOnPress(up);
    if (isControl(w) || !inner) out.push_back(w);
  }
  return out;
}

// The largest contrast between a pixel before and after, over `box` (window coordinates).
double strongestChange(const QImage& before, const QImage& after, QRect box, double dpr) {
  const QRect px(QPoint(int(box.left() * dpr), int(box.top() * dpr)),
                 QSize(int(box.width() * dpr), int(box.height() * dpr)));
  const QRect inside = px.intersected(before.rect()).intersected(after.rect());
  double best = 1;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
      if (a != b) best = std::max(best, Palette::contrastRatio(a, b));
    }
  return best;
}

class KeyboardWalk : public test::PreviewLaunch {
 protected:
  QWidget* open(const Walk& walk) {
    AppDelegate& app = launch(walk.preview);
    switch (walk.surface) {
      case Surface::drawer: {
        // On screen as a person sees it, not rendered off it for an image.
        drawer().setRenderOffscreen(false);
        app.dispatchPreview(walk.preview);
        if (!QTest::qWaitFor([&] { return drawer().hostedCard() != nullptr; }, 5000))
          return nullptr;
        // As the person gives it the keyboard: a card Lumo put up by itself comes without
        // it, and the summon key over it hands it over; a card the person asked for (the day,
        // the week, a dry run they started) is held as the summon holds it.
        if (pushedByItself(walk.preview)) {
          QTest::qWait(300);
          if (drawer().panel().isActiveWindow()) {
            ADD_FAILURE() << "a card Lumo put up by itself came with the keyboard";
            return nullptr;
          }
          app.summonFromCommand();
        } else {
          app.island()->presenter().takeKeyboard();
        }
        QWidget* panel = &drawer().panel();
        if (!QTest::qWaitFor([&] { return !drawer().ticker().isRunning(); }, 5000) ||
            !QTest::qWaitFor([&] { return panel->isActiveWindow(); }, 5000))
          return nullptr;
        return panel;
      }
      case Surface::ceremony: {
        app.dispatchPreview(walk.preview);
        if (!app.onboarding()) return nullptr;
        QWidget* window = app.onboarding()->panel().window();
        if (!QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000)) return nullptr;
        return window;
      }
      case Surface::inspector: {
        app.presentInspectorPreview(walk.preview);
        QWidget* window = app.inspector();
        if (!window) return nullptr;
        window->activateWindow();
        if (!QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000)) return nullptr;
        return window;
      }
    }
    return nullptr;
  }
  static QWidget* focused() { return QApplication::focusWidget(); }
  // Where a stop's ring is drawn: a field that stands in for its box is ringed as the box.
  static QWidget* ringed(QWidget* stop) {
    QWidget* outer = stop->parentWidget();
    return outer && outer->focusProxy() == stop ? outer : stop;
  }
};

TEST_F(KeyboardWalk, EveryStopShowsEveryControlIsReachedAndReturnPressesThePrimary) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
  const std::vector<Walk> walks = {
      {"health", Surface::drawer, kPrimaryPill},
      {"executor-dryrun", Surface::drawer, "Run it"},
      {"executor-replay", Surface::drawer, "Dismiss"},
      {"week", Surface::drawer, kPrimaryPill},
      {"ledger", Surface::drawer, {}},
      {"receipt", Surface::drawer, {}},
      {"call-summary-type", Surface::drawer, {}},
      {"call-live", Surface::drawer, {}},
      {"full", Surface::drawer, {}},
      {"draft-review", Surface::drawer, {}},
      {"cer-welcome", Surface::ceremony, "I understand — continue"},
      {"cer-blind", Surface::ceremony, "Blind Lumo"},
      {"cer-sealed", Surface::ceremony, "These stay private — continue"},
      {"cer-spaces", Surface::ceremony, "First context name"},
      {"cer-ax", Surface::ceremony, "Grant Accessibility"},
      {"cer-deciding", Surface::ceremony, "Re-open the dialog"},
      {"cer-watching", Surface::ceremony, "Let's go"},
      {"cer-deaf", Surface::ceremony, "Turn on Accessibility"},
      {"inspector-facts", Surface::inspector, {}},
      {"inspector-audit", Surface::inspector, {}},
      {"inspector-egress", Surface::inspector, {}},
  };
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.preview);
    if (delegate_) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDelegate::keyringBusy(); }, 20000));
      delegate_.reset();
    }
    QWidget* window = open(walk);
    ASSERT_NE(window, nullptr) << "the surface did not show with the keyboard";
    QTest::qWait(400);  // fades and drops into place end
    const std::vector<QWidget*> controls = pressables(*window);
    if (controls.empty()) {
      // Nothing to press: Tab finds no stop, the keyboard stays with the surface itself.
      ASSERT_TRUE(xdotoolKey("Tab"));
      QTest::qWait(200);
      EXPECT_TRUE(!focused() || focused() == window) << describe(focused()).toStdString();
      continue;
    }

    if (walk.surface == Surface::ceremony && !walk.primary.isEmpty()) {
      // The step opens with the keyboard on its primary control, not on the panel.
      EXPECT_EQ(focused() ? focused()->accessibleName() : QString(), walk.primary)
          << "opened on " << describe(focused()).toStdString();
    }

    std::set<QWidget*> reached;
    // The stop a step opens on is reached already (the check above says which it is).
    if (walk.surface == Surface::ceremony && focused()) reached.insert(focused());
    QStringList path;
    const double dpr = window->devicePixelRatioF();
    // Enough to go round the chain once whatever sits in it besides the controls.
    const int presses = 2 * int(controls.size()) + 2;
    for (int i = 0; i < presses; ++i) {
      QWidget* from = focused();
      const QImage before = window->grab().toImage();
      ASSERT_TRUE(xdotoolKey("Tab"));
      if (!QTest::qWaitFor([&] { return focused() != from; }, 3000)) {
        // A chain of one stop stays where it is.
        EXPECT_EQ(controls.size(), 1u)
            << "Tab left the keyboard on " << describe(from).toStdString();
        break;
      }
      QTest::qWait(60);
      QWidget* stop = focused();
      reached.insert(stop);
      path << describe(stop);
      const QRect box(ringed(stop)->mapTo(window, QPoint(0, 0)), ringed(stop)->size());
      const double change =
          strongestChange(before, window->grab().toImage(), box.adjusted(-4, -4, 4, 4), dpr);
      EXPECT_GE(change, 3.0) << "a stop that does not show: " << describe(stop).toStdString();
    }
    // A segment of an exclusive group is one stop with its siblings, as radio buttons are:
    // Tab reaches the checked one and the arrows move among them.
    const auto groupReached = [&](QWidget* control) {
      const auto* button = qobject_cast<QAbstractButton*>(control);
      if (!button || !button->group() || !button->group()->exclusive()) return false;
      const auto buttons = button->group()->buttons();
      return std::any_of(buttons.begin(), buttons.end(),
                         [&](QAbstractButton* b) { return reached.count(b) > 0; });
    };
    SCOPED_TRACE("Tab went " + path.join(" > ").toStdString());
    for (QWidget* control : controls) {
      EXPECT_TRUE(reached.count(control) || groupReached(control))
          << "Tab never reaches " << describe(control).toStdString();
    }

    if (walk.primary.isEmpty()) continue;
    // Return presses the primary: from the card with no control holding the keyboard (as
    // summoned), from the step's opening control on the ceremony.
    QWidget* primary = nullptr;
    for (QWidget* control : controls) {
      const auto* pill = qobject_cast<PillButton*>(control);
      if (walk.primary == kPrimaryPill ? pill && pill->pillStyle() == PillButton::Style::primary
                                       : control->accessibleName() == walk.primary)
        primary = control;
    }
    ASSERT_NE(primary, nullptr) << "no control named " << walk.primary.toStdString();
    std::vector<QString> acted;
    QObject listener;  // the surface may outlive this walk; `acted` does not
    for (QWidget* control : controls) {
      const QString name = describe(control);
      if (auto* pill = qobject_cast<PillButton*>(control))
        QObject::connect(pill, &PillButton::acted, &listener,
                         [&acted, name] { acted.push_back(name); });
      if (auto* click = qobject_cast<ClickView*>(control))
        QObject::connect(click, &ClickView::acted, &listener,
                         [&acted, name] { acted.push_back(name); });
    }
    if (walk.surface == Surface::drawer)
      window->setFocus(Qt::OtherFocusReason);
    else
      primary->setFocus(Qt::TabFocusReason);
    const QString expected = describe(primary);
    const bool pressable = qobject_cast<PillButton*>(primary) ||
                           qobject_cast<ClickView*>(primary);  // the press may close the surface
    ASSERT_TRUE(xdotoolKey("Return"));
    if (pressable) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !acted.empty(); }, 3000)) << "Return did nothing";
      EXPECT_EQ(acted.front(), expected);
    }
  }
}

}  // namespace
}  // namespace lumo
