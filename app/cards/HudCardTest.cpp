#include "app/cards/HudCard.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "app/cards/BriefRow.hpp"
#include "app/cards/CardLabels.hpp"
#include "app/cards/CitationChip.hpp"
#include "app/cards/test/DayFixture.hpp"
#include "app/island/PngFiles.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// The cards are tested as a screen reader's user meets them: Qt's accessibility bridge is on
// from the start, as the desktop turns it on when a reader runs, rather than left to whether
// the test bus's "enabled" switch reaches Qt in time.
const bool bridgeOn = ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1) == 0;

// Two rows whose headers crowd: a long act label beside an overdue date, and a short one.
CardSection crowdedHeaders() {
  CardSection today;
  today.label = "Today, in order";
  today.items = {
      test::dayItem("blue", "Blue Harbor", "Send the MX tax packing list", "overdue \u00b7 12d"),
      test::dayItem("acme", "Acme", "Call Ana", "today")};
  today.items[0].actLabel = "Pick up where you left it \u21a9";
  today.items[1].actLabel = "Draft reply \u21a9";
  return today;
}

class HudCardTest : public ::testing::Test {
 protected:
  QApplication& app = test::qtApp();
  std::vector<std::string> log;
  std::unique_ptr<HudCard> card =
      std::make_unique<HudCard>("Good evening \u2014 3 need you", test::daySections(log),
                                "Drafts stay on this computer.", "Friday, Dec 11", false);
};

TEST_F(HudCardTest, RowsCarryTheirControlsAndSpokenNames) {
  EXPECT_TRUE(card->hasDecisions());
  EXPECT_EQ(card->width(), HudCard::kWidth);
  EXPECT_EQ(card->accessibleName(), "Good evening \u2014 3 need you");

  const auto more = card->moreRows();
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0]->text(), "review 1 more\u2026");
  EXPECT_EQ(more[0]->accessibleName(), "Review 1 more proposals");

  BriefRow* proposal = card->rowView(0);
  ASSERT_NE(proposal, nullptr);
  EXPECT_EQ(proposal->accessibleName(),
            "Proposal. Acme & Co, Send Ana the Q3 deck. Keep or mark not real.");
  EXPECT_EQ(proposal->doneCircle(), nullptr);
  EXPECT_NE(proposal->control("Keep \u2014 confirm into memory"), nullptr);
  EXPECT_NE(proposal->control("Not real \u2014 never propose again"), nullptr);
  EXPECT_EQ(proposal->control("Dismiss"), nullptr);
  EXPECT_TRUE(proposal->toolTip().startsWith("Send Ana the Q3 deck\n\nLumo staged this"));

  BriefRow* work = card->rowView(3);
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->accessibleName(), "Acme & Co, Reply to Ana about <b>pricing</b>, today.");
  EXPECT_NE(work->doneCircle(), nullptr);
  for (const char* name : {"Draft reply \u21a9", "Remind me later", "I'd forgotten this",
                           "Correct this memory", "Dismiss"}) {
    EXPECT_NE(work->control(name), nullptr) << name;
  }
  ClickView* act = work->control("Draft reply \u21a9");
  EXPECT_GE(act->width(), 44);
  EXPECT_LE(act->width(), 128);
  ASSERT_NE(work->chip(), nullptr);
  EXPECT_FALSE(work->chip()->isCallChip());

  CitationChip* cited = card->rowView(4)->chip();
  ASSERT_NE(cited, nullptr);
  EXPECT_TRUE(cited->glyphOnly());  // the row has a date part
  EXPECT_EQ(cited->accessibleName().toStdString(),
            "View evidence \u2014 " + captionFrom(*card->model().rows()[4].item.citation));

  BriefRow* heard = card->rowView(6);
  ASSERT_NE(heard, nullptr);
  ASSERT_NE(heard->chip(), nullptr);
  EXPECT_TRUE(heard->chip()->isCallChip());
  EXPECT_EQ(heard->chip()->accessibleName(), "Open the call transcript \u2014 Jul 14");
  EXPECT_EQ(heard->control("Remind me later"), nullptr);  // no snooze in that section

  BriefRow* info = card->rowView(7);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->doneCircle(), nullptr);
  EXPECT_TRUE(info->findChildren<ClickView*>().empty());

  EXPECT_EQ(card->doneBlock()->accessibleName(),
            "That's everything. Friday, Dec 11. Nothing dropped, nothing lurking.");
  EXPECT_FALSE(card->undoLine()->isVisibleTo(card.get()));
}

TEST_F(HudCardTest, LettersComeFromTheKeyWhateverTheModifiers) {
  const QKeyEvent ctrlD(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier, "\x04");
  const auto key = keyPressFrom(ctrlD);
  EXPECT_EQ(key.text, "d");
  EXPECT_EQ(key.modifiers, unsigned(KeyPress::control));
  const QKeyEvent shiftZ(QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier, "Z");
  EXPECT_EQ(keyPressFrom(shiftZ).text, "z");
  const QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(keyPressFrom(ret).key, KeyPress::Key::returnKey);
}

TEST_F(HudCardTest, ClicksReachTheModel) {
  card->show();
  BriefRow* work = card->rowView(4);
  QTest::mouseClick(work->control("Remind me later"), Qt::LeftButton);
  EXPECT_EQ(log.back(), "snooze:Send the signed contract");
  EXPECT_TRUE(card->undoLine()->isVisible());
  EXPECT_EQ(card->undoLabel()->text(), "Snoozed to tomorrow \u00b7 Blue Harbor");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !work->isVisible(); }, 3000));  // after its collapse
  // A click on a work row acts; on a proposal it does nothing.
  QTest::mouseClick(card->rowView(3), Qt::LeftButton, {}, QPoint(200, 30));
  EXPECT_EQ(log.back(), "act:Reply to Ana about <b>pricing</b>");
  const auto before = log.size();
  QTest::mouseClick(card->rowView(0), Qt::LeftButton, {}, QPoint(100, 40));
  EXPECT_EQ(log.size(), before);
  QTest::mouseClick(card->moreRows()[0], Qt::LeftButton);
  ASSERT_NE(card->rowView(8), nullptr);
  EXPECT_TRUE(card->rowView(8)->isVisible());
  EXPECT_FALSE(card->moreRows()[0]->isVisible());
  // The accessibility press of a button is a click.
  card->rowView(0)->control("Keep \u2014 confirm into memory")->click();
  EXPECT_EQ(log.back(), "keep:Send Ana the Q3 deck");
}

double luminance(const QColor& c) {
  const auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One keyboard cursor: Tab onto a row's control selects that row, the arrows take the ring
// along to the selected row, and Return there acts on the row both ringed and selected. The
// selected row stands out from its neighbours at 3:1 or more.
TEST_F(HudCardTest, TheRingAndTheSelectionAreOneCursor) {
  card->show();
  QApplication::setActiveWindow(card.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
  card->handleKey({KeyPress::Key::down, "", KeyPress::none});
  ASSERT_LT(card->model().selection(), 3);
  card->rowView(4)->control("Remind me later")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(card->model().selection(), 4) << "Tab reached row 4, the selection stayed behind";
  card->handleKey({KeyPress::Key::up, "", KeyPress::none});
  ASSERT_EQ(card->model().selection(), 3);
  QWidget* ring = QApplication::focusWidget();
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(card->rowView(3)->isAncestorOf(ring)) << "the ring stayed on another row";
  QImage shot(card->size(), QImage::Format_RGB32);
  shot.fill(Qt::black);
  card->render(&shot);
  const auto markOf = [&](int row) {
    BriefRow* r = card->rowView(row);
    return shot.pixelColor(r->mapTo(card.get(), QPoint(2, r->height() / 2)));
  };
  EXPECT_GE(contrast(markOf(2), markOf(3)), 3.0);
  EXPECT_GE(contrast(markOf(4), markOf(3)), 3.0);
  const std::string name = ring->accessibleName().toStdString();
  QTest::keyClick(ring, Qt::Key_Return);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Reply to Ana about"), std::string::npos)
      << "Return on \"" << name << "\" acted: " << log.back();
}

// Tab walks the rows' controls first, in order, and reaches the gear and ✕ only after the
// last of them; the arrows from ✕ (or any stop outside the rows) take the ring to the selected
// row, so Return acts on the row the person sees marked and ringed, never on ✕.
TEST_F(HudCardTest, TabReachesTheRowsBeforeTheCornerControlsAndTheArrowsLeaveThem) {
  card->show();
  QApplication::setActiveWindow(card.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
  card->setFocus(Qt::OtherFocusReason);
  QWidget* gear = card->findChild<QWidget*>("gear");
  QWidget* close = card->findChild<QWidget*>("close");
  ASSERT_TRUE(gear && close);
  std::vector<QWidget*> stops;
  for (int i = 0; i < 80; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* at = QApplication::focusWidget();
    if (!at || (!stops.empty() && at == stops.front())) break;
    stops.push_back(at);
  }
  const auto index = [&](QWidget* w) {
    return int(std::find(stops.begin(), stops.end(), w) - stops.begin());
  };
  ASSERT_LT(index(gear), int(stops.size())) << "Tab never reaches the gear";
  ASSERT_LT(index(close), int(stops.size())) << "Tab never reaches \u2715";
  int lastRowStop = -1;
  for (std::size_t i = 0; i < stops.size(); ++i)
    for (QWidget* up = stops[i]; up; up = up->parentWidget())
      if (qobject_cast<BriefRow*>(up)) lastRowStop = int(i);
  EXPECT_GT(lastRowStop, 0);
  EXPECT_EQ(index(gear), int(stops.size()) - 2) << "the gear is not the last stop but one";
  EXPECT_EQ(index(close), int(stops.size()) - 1) << "\u2715 is not the last stop";
  EXPECT_GT(index(gear), lastRowStop);

  // The ring on \u2715, then Down, Down and Return: a row acts, the card stays.
  bool dismissed = false;
  card->onDismiss = [&dismissed] { dismissed = true; };
  close->setFocus(Qt::TabFocusReason);
  card->handleKey({KeyPress::Key::down, "", KeyPress::none});
  card->handleKey({KeyPress::Key::down, "", KeyPress::none});
  const int selected = card->model().selection();
  ASSERT_GE(selected, 0);
  QWidget* ring = QApplication::focusWidget();
  ASSERT_NE(ring, close) << "the arrows left the ring on \u2715";
  ASSERT_TRUE(card->rowView(std::size_t(selected))->isAncestorOf(ring))
      << "the ring is not on the selected row";
  const std::size_t before = log.size();
  QTest::keyClick(ring, Qt::Key_Return);
  EXPECT_FALSE(dismissed) << "Return closed the card";
  EXPECT_GT(log.size(), before) << "Return on the selected row did nothing";
}

// A screen reader hears each row's buttons with their row, the rows as selectable items of a
// list, and a selection the arrows move as it moves.
TEST_F(HudCardTest, ScreenReadersHearTheRowOfEachButtonAndTheSelectionMove) {
  card->show();
  QApplication::setActiveWindow(card.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
  card->setFocus(Qt::OtherFocusReason);
  BriefRow* work = card->rowView(3);
  BriefRow* other = card->rowView(4);
  ClickView* dismiss = work->control("Dismiss");
  ASSERT_NE(dismiss, nullptr);
  EXPECT_NE(dismiss->accessibleName(), other->control("Dismiss")->accessibleName())
      << "two rows' Dismiss read alike";
  EXPECT_TRUE(dismiss->accessibleName().contains("Acme & Co"))
      << dismiss->accessibleName().toStdString();
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(dismiss);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), QAccessible::Button);
  ASSERT_NE(button->actionInterface(), nullptr);
  EXPECT_TRUE(
      button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

  ASSERT_TRUE(QAccessible::isActive()) << "the accessibility bridge is off";
  static std::vector<std::pair<QObject*, QAccessible::Event>> heard;
  heard.clear();
  QAccessible::installUpdateHandler(
      [](QAccessibleEvent* e) { heard.emplace_back(e->object(), e->type()); });
  for (int i = 0; i < 20 && card->model().selection() != 3; ++i)
    card->handleKey({KeyPress::Key::down, "", KeyPress::none});
  QAccessible::installUpdateHandler(nullptr);
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(work);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role(), QAccessible::ListItem);
  EXPECT_TRUE(row->state().selectable);
  EXPECT_TRUE(row->state().selected);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(other)->state().selected);
  const auto heardOf = [&](QObject* o, QAccessible::Event type) {
    return std::any_of(heard.begin(), heard.end(),
                       [&](const auto& h) { return h.first == o && h.second == type; });
  };
  EXPECT_TRUE(heardOf(work, QAccessible::Selection)) << "no selection event for the row";
  // The ring the arrows carry along speaks for itself; with no ring the row takes the focus.
  const bool focusInRow = std::any_of(heard.begin(), heard.end(), [&](const auto& h) {
    auto* widget = qobject_cast<QWidget*>(h.first);
    return h.second == QAccessible::Focus && widget &&
           (widget == work || work->isAncestorOf(widget));
  });
  EXPECT_TRUE(focusInRow) << "a reader following the focus hears nothing of the row";
}

TEST_F(HudCardTest, EvidencePopoverOpensAndClosesAndTheMenuEscapesAmpersands) {
  card->show();
  CitationChip* chip = card->rowView(3)->chip();
  chip->open();
  ASSERT_NE(chip->popover(), nullptr);
  EXPECT_TRUE(chip->popover()->isVisible());
  EXPECT_EQ(chip->popover()->accessibleName(), "WHAT LUMO SAW");
  chip->open();
  EXPECT_TRUE(chip->popover() == nullptr || !chip->popover()->isVisible());
  CitationChip* cited = card->rowView(4)->chip();
  cited->open();
  ASSERT_NE(cited->popover(), nullptr);
  QStringList texts;
  for (auto* l : cited->popover()->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("\u201cI'll send the signed contract by Friday\u201d"))
      << texts.join("|").toStdString();
  cited->popover()->close();

  ASSERT_TRUE(card->handleKey({KeyPress::Key::down, "", 0}));
  for (int i = 0; i < 3; ++i) card->model().move(1);
  ASSERT_EQ(card->model().selection(), 3);  // past the three proposals: the first work row
  ASSERT_TRUE(card->handleKey({KeyPress::Key::other, "c", 0}));
  QMenu* menu = card->rowView(3)->correctionsMenu();
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  for (QAction* a : menu->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"They owe this", "Wrong space", "Not true \u2014 forget it",
                                 "Never this kind"}));
  QMenu* refile = menu->actions()[1]->menu();
  ASSERT_NE(refile, nullptr);
  EXPECT_EQ(refile->actions()[0]->text(), "Blue Harbor");
  refile->actions()[0]->trigger();
  EXPECT_EQ(log.back(), "correct:Reply to Ana about <b>pricing</b>:refiled:blue");
  menu->close();
}

TEST_F(HudCardTest, GrabsToPng) {
  card->show();
  // Drawn over the drawer's black, as the island shows it.
  QImage framed(card->size(), QImage::Format_ARGB32);
  framed.fill(QColor(0, 0, 0));
  card->render(&framed, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(framed.width(), HudCard::kWidth);
  EXPECT_GT(framed.height(), 300);
  const QString path = QDir::temp().filePath("lumo-hud-card.png");
  EXPECT_TRUE(PngFiles::write(framed, path));

  HudCard done("All clear", {}, std::nullopt, std::string(), true);
  EXPECT_TRUE(done.model().doneShown());
  EXPECT_EQ(done.doneBlock()->accessibleName(),
            "That's everything. Nothing dropped, nothing lurking.");
}

// A crowded header puts its controls on a line of their own under the labels, so neither
// the date nor the act button's label is cut, and every row of its list follows; a list
// with room to spare keeps one line. Only a label wider than a line of its own is cut, its
// whole kept as tooltip and spoken name.
TEST(HudCardHeader, ACrowdedHeaderWrapsRatherThanCutting) {
  test::qtApp();
  std::vector<std::string> log;
  CardSection today = crowdedHeaders();
  const auto note = [&log](const BriefItem& i) { log.push_back(i.description); };
  today.onPrimary = today.onDismiss = today.onSnooze = today.onAct = today.onForgotten = note;
  HudCard card("Good evening", {today}, "", "Friday, Dec 11", false);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  QCoreApplication::processEvents();

  const auto dateCut = [&](std::size_t row) {
    const auto texts = card.rowView(row)->headerTexts();
    return texts.size() > 1 && texts[1].box.width() < texts[1].neededSize.width();
  };
  const auto actText = [&](std::size_t row, const QString& name) {
    auto* act = qobject_cast<TextClickView*>(card.rowView(row)->control(name));
    return act ? act->shownText() : QString();
  };
  const auto twoLines = [&](std::size_t row) {
    for (QObject* o : card.rowView(row)->findChildren<QWidget*>()) {
      if (o->property("twoLines").toBool()) return true;
    }
    return false;
  };
  EXPECT_TRUE(twoLines(0));
  // On a line of its own the long act label has the room it needs.
  EXPECT_EQ(actText(0, "Pick up where you left it \u21a9"), "Pick up where you left it \u21a9");
  EXPECT_FALSE(dateCut(0));
  EXPECT_TRUE(twoLines(1)) << "one header pattern per list";
  EXPECT_EQ(actText(1, "Draft reply \u21a9"), "Draft reply \u21a9");
  EXPECT_FALSE(dateCut(1));

  CardSection roomy = today;
  roomy.items[0].actLabel = "Open \u21a9";
  roomy.items[1].actLabel = "Reopen the whole thread with Ana, her notes and the deck \u21a9";
  HudCard spare("Good evening", {roomy}, "", "Friday, Dec 11", false);
  spare.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&spare));
  QCoreApplication::processEvents();
  const QString longest = QString::fromStdString(*roomy.items[1].actLabel);
  auto* cut = qobject_cast<TextClickView*>(spare.rowView(1)->control(longest));
  ASSERT_NE(cut, nullptr);
  const QString shown = cut->shownText();
  EXPECT_TRUE(shown.startsWith("Reopen the whole")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_EQ(cut->toolTip(), longest);
  EXPECT_TRUE(cut->accessibleName().startsWith(longest)) << cut->accessibleName().toStdString();
  // Cut to its line, never past it.
  const QWidget* header = cut->parentWidget()->parentWidget();
  EXPECT_LE(cut->mapTo(header, QPoint(cut->width(), 0)).x(), header->width());

  CardSection easy = today;
  easy.items[0].actLabel = "Open \u21a9";
  HudCard light("Good evening", {easy}, "", "Friday, Dec 11", false);
  light.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&light));
  QCoreApplication::processEvents();
  for (std::size_t row : {0u, 1u}) {
    bool two = false;
    for (QObject* o : light.rowView(row)->findChildren<QWidget*>())
      two = two || o->property("twoLines").toBool();
    EXPECT_FALSE(two) << row;
  }
}

// Room the header has goes to what it shows: a control the row does not offer takes no
// place.
TEST(HudCardHeader, RowsKeepNoRoomForAbsentControls) {
  test::qtApp();
  CardSection today = crowdedHeaders();
  const auto note = [](const BriefItem&) {};
  today.onPrimary = today.onDismiss = today.onAct = note;  // no snooze, no forgotten flag
  HudCard card("Good evening", {today}, "", "Friday, Dec 11", false);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  QCoreApplication::processEvents();

  for (std::size_t row : {0u, 1u}) {
    ASSERT_NE(card.rowView(row)->control("Dismiss"), nullptr);
    QLayout* strip = card.rowView(row)->controlStrip();
    ASSERT_NE(strip, nullptr);
    int shown = 0, count = 0;
    for (int i = 0; i < strip->count(); ++i) {
      auto* control = qobject_cast<ClickView*>(strip->itemAt(i)->widget());
      if (control && control->isVisible()) shown += control->width(), ++count;
    }
    const int spacing = strip->spacing();
    EXPECT_LE(strip->sizeHint().width(), shown + spacing * (count - 1) + 1)
        << row << ": the strip keeps room for controls it does not show";
  }
}

// The company's small capitals stand on the line the chip's caption beside them stands on,
// though the controls make the header line taller than either.
TEST(HudCardHeader, SmallCapitalsStandOnTheLineOfTheChipBesideThem) {
  test::qtApp();
  CardSection today;
  today.label = "Today, in order";
  today.items = {test::dayItem("blue", "Blue Harbor", "Send the MX tax packing list", "today")};
  today.items[0].provenance = "Slack";
  today.items[0].actLabel = "Open \u21a9";
  const auto note = [](const BriefItem&) {};
  today.onPrimary = today.onDismiss = today.onAct = note;
  HudCard card("Good evening", {today}, "", "Friday, Dec 11", false);
  QPalette black = card.palette();  // the drawer's ground
  black.setColor(QPalette::Window, Qt::black);
  card.setPalette(black);
  card.setAutoFillBackground(true);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  QCoreApplication::processEvents();

  QWidget* row = card.rowView(0);
  const QWidget* header = static_cast<BriefRow*>(row)->header();
  const auto texts = static_cast<BriefRow*>(row)->headerTexts();
  const auto* chip = row->findChild<CitationChip*>();
  ASSERT_NE(header, nullptr);
  ASSERT_FALSE(texts.empty());
  ASSERT_NE(chip, nullptr);
  const QRect caps = texts[0].box;  // the company, in small capitals
  ASSERT_GT(caps.height(), texts[0].neededSize.height()) << "the line is taller than the text";
  // No control ringed: the window gives its first stop (the chip) the focus as it activates,
  // and the ring would be the lowest ink measured there.
  card.setFocus(Qt::OtherFocusReason);
  const QPixmap shot = card.grab();
  const QImage image = shot.toImage();
  const double scale = shot.devicePixelRatio();
  // The lowest row of ink in `part` of `w` (pixels far from the ground most of it shows):
  // the line the letters stand on, as neither text has a descender.
  const auto baseline = [&](const QWidget* w, const QRect& part) {
    const QRect r(w->mapTo(&card, part.topLeft()) * scale, part.size() * scale);
    std::map<int, int> grays;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) ++grays[qGray(image.pixel(x, y))];
    }
    const int ground = std::max_element(grays.begin(), grays.end(), [](auto& a, auto& b) {
                         return a.second < b.second;
                       })->first;
    int lowest = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        if (std::abs(qGray(image.pixel(x, y)) - ground) > 50) lowest = y;
      }
    }
    return lowest / scale;
  };
  const double capsLine = baseline(header, caps);
  // The caption only: right of the chip's glass, inside its border.
  const double chipLine = baseline(chip, QRect(19, 1, chip->width() - 25, chip->height() - 2));
  ASSERT_GE(capsLine, 0);
  ASSERT_GE(chipLine, 0);
  EXPECT_NEAR(capsLine, chipLine, 1.5);
}

// A card never shown, sized from its hint and rendered before the event loop runs (as the
// preview's copy of a card is): its height is what its rows take, and a header moved to a
// second line pushes the body down rather than drawing over it.
TEST(HudCardHeader, ACardRenderedBeforeItIsShownIsLaidOutAsShown) {
  test::qtApp();
  CardSection today = crowdedHeaders();
  const auto note = [](const BriefItem&) {};
  today.onPrimary = today.onDismiss = today.onSnooze = today.onAct = today.onForgotten = note;
  HudCard card("Good evening", {today}, "", "Friday, Dec 11", false);
  card.resize(card.sizeHint());
  QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
  card.render(&image);
  const int hinted = card.height();
  card.layout()->activate();
  EXPECT_EQ(hinted, card.height()) << "the hint kept room nothing fills";
  for (std::size_t i : {0u, 1u}) {
    BriefRow* row = card.rowView(i);
    ClickView* dismiss = row->control("Dismiss");
    ASSERT_NE(dismiss, nullptr);
    const auto* body = row->findChild<BodyText*>();
    ASSERT_NE(body, nullptr);
    EXPECT_LE(dismiss->mapTo(row, QPoint(0, dismiss->height())).y(), body->mapTo(row, QPoint()).y())
        << i << ": the controls' line runs into the body";
  }
}

// The dot between a row's company and its date, painted by the header, keeps the room and
// spacing a label of it had: the date starts where it did beside that label, and the dot
// is drawn in the gap.
TEST(HudCardHeader, TheDotBetweenCompanyAndDateKeepsItsLabelsRoom) {
  test::qtApp();
  CardSection today = crowdedHeaders();
  const auto note = [](const BriefItem&) {};
  today.onPrimary = today.onDismiss = today.onSnooze = today.onAct = today.onForgotten = note;
  HudCard card("Good evening", {today}, "", "Friday, Dec 11", false);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  QCoreApplication::processEvents();
  QLabel dot;
  dot.setTextFormat(Qt::PlainText);
  dot.setText("\u00b7");
  dot.setFont(cardFont(TypeStep::meta));
  for (std::size_t i : {0u, 1u}) {
    BriefRow* row = card.rowView(i);
    ASSERT_NE(row, nullptr);
    const auto texts = row->headerTexts();
    ASSERT_EQ(texts.size(), 2u) << i;
    const QRect caps = texts[0].box;
    const QRect date = texts[1].box;
    const int gapStart = caps.right() + 1 + 4;
    EXPECT_EQ(date.x(), gapStart + dot.sizeHint().width() + 4) << i;
    // Something is drawn in the gap, at the date's height.
    QWidget* header = row->header();
    QImage image(header->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    header->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    bool inked = false;
    for (int x = gapStart; x < date.x() - 4; ++x)
      for (int y = date.y(); y < date.bottom(); ++y)
        inked |= image.pixel(x, y) != QColor(Qt::black).rgb();
    EXPECT_TRUE(inked) << i << ": no dot between company and date";
  }
}

// A company name of any length keeps to its part of the header: cut with an ellipsis before
// the date gives up a letter, and clear of the evidence chip beside it.
TEST(HudCardHeader, ALongCompanyNameElidesAndTheDateStaysWhole) {
  test::qtApp();
  const std::vector<std::string> companies = {
      "Acme",
      "Consolidated Interplanetary Freight & Warehousing Cooperative of the Northern Reaches",
      "Société Générale d'Assurances et de Réassurances Maritimes et Fluviales",
      "株式会社グローバルロジスティクスソリューションズ東日本支社営業部",
      "مجموعة الشرق الأوسط للخدمات اللوجستية والتجارة الدولية المحدودة"};
  for (const auto& company : companies) {
    SCOPED_TRACE(company);
    CardSection today;
    today.label = "Today, in order";
    today.items = {
        test::dayItem("far", company, "Send the signed order form", "overdue \u00b7 12d")};
    today.items[0].citation =
        JournalCitation{"I'll send the form by Friday", "Mail", "2026-07-15T14:05:00Z"};
    const auto note = [](const BriefItem&) {};
    today.onPrimary = today.onDismiss = today.onSnooze = today.onAct = today.onForgotten = note;
    HudCard card("Good evening", {today}, "", "Friday, Dec 11", false);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QCoreApplication::processEvents();
    BriefRow* row = card.rowView(0);
    ASSERT_NE(row, nullptr);
    const auto texts = row->headerTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].shownText, texts[1].fullText) << "the date was cut";
    EXPECT_GE(texts[1].box.width(), texts[1].neededSize.width() - 1);
    EXPECT_LE(texts[0].box.right(), texts[1].box.left()) << "the company runs into the date";
    if (texts[0].shownText != texts[0].fullText) {
      EXPECT_TRUE(texts[0].shownText.endsWith(QChar(0x2026))) << texts[0].shownText.toStdString();
    }
    ASSERT_NE(row->chip(), nullptr);
    const QRect chip(row->chip()->mapTo(row->header(), QPoint(0, 0)), row->chip()->size());
    EXPECT_LE(texts[1].box.right(), chip.left()) << "the date runs under the evidence chip";
    EXPECT_LE(chip.right(), row->header()->width()) << "the chip runs off the row";
    EXPECT_TRUE(row->accessibleName().contains(QString::fromStdString(company)))
        << "the whole name is kept nowhere";
  }
}

// Several lists long enough to scroll.
std::vector<CardSection> longDay(std::vector<std::string>& log) {
  std::vector<CardSection> sections = test::daySections(log);
  CardSection later = sections[1];
  later.label = "Later this week";
  later.items.clear();
  for (int i = 0; i < 12; ++i) {
    later.items.push_back(test::dayItem("acme", "Acme & Co",
                                        "Follow up on item " + std::to_string(i) +
                                            (i % 3 ? ""
                                                   : " with a body long enough to wrap "
                                                     "onto a second line of the row"),
                                        "due Fri"));
  }
  sections.push_back(later);
  return sections;
}

// A summoned card builds the rows of its first screen; the rest stand as slots until the
// card has been painted, or until one is asked for, and then land where a card built whole
// has them.
TEST(HudCardFirstScreen, RowsBelowItAreBuiltLaterWhereAWholeCardHasThem) {
  test::qtApp();
  std::vector<std::string> log;
  HudCard whole("Today", longDay(log), "footer", "Friday, Dec 11", false);
  HudCard lazy("Today", longDay(log), "footer", "Friday, Dec 11", false, 400);
  const std::size_t rows = lazy.model().rows().size();
  ASSERT_EQ(whole.deferredRows(), 0u);
  ASSERT_GT(lazy.deferredRows(), rows / 2) << "most rows lie below 400 points";
  EXPECT_EQ(lazy.findChildren<BriefRow*>().size() + lazy.deferredRows(), rows);
  EXPECT_NE(lazy.findChild<BriefRow*>(), nullptr) << "the first screen is built";

  // Asked for, a row is built at once (the keys' corrections and evidence ask so).
  const std::size_t waiting = lazy.deferredRows();
  BriefRow* last = lazy.rowView(rows - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(lazy.deferredRows(), waiting - 1);
  EXPECT_NE(last->control("Dismiss"), nullptr);

  lazy.show();
  whole.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lazy));
  ASSERT_TRUE(QTest::qWaitFor([&] { return lazy.deferredRows() == 0; }, 3000))
      << "the slots wait though the card was painted";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&whole));
  QCoreApplication::processEvents();
  EXPECT_TRUE(lazy.findChildren<QWidget*>("rowSlot").empty());
  EXPECT_EQ(lazy.height(), whole.height());
  for (std::size_t i = 0; i < rows; ++i) {
    ASSERT_NE(lazy.rowView(i), nullptr) << i;
    EXPECT_EQ(lazy.rowView(i)->geometry(), whole.rowView(i)->geometry()) << i;
    EXPECT_EQ(lazy.rowView(i)->isVisible(), whole.rowView(i)->isVisible()) << i;
    EXPECT_EQ(lazy.rowView(i)->accessibleName(), whole.rowView(i)->accessibleName()) << i;
  }
  // Keys reach the rows built late as they reach the others.
  for (std::size_t i = 0; i < rows + 2; ++i) lazy.model().move(1);
  ASSERT_EQ(lazy.model().selection(), static_cast<int>(rows) - 1);
  ASSERT_TRUE(lazy.handleKey({KeyPress::Key::other, "x", 0}));
  EXPECT_EQ(log.back(), "dismiss:" + lazy.model().rows()[rows - 1].item.description);
}

}  // namespace
}  // namespace lumo
