/*
 * Builds small windows with known layout and contrast faults, runs LayoutCheck over them and
 * matches parts of the lines it returns. A typical test lays out widgets with fixed geometry,
 * shows the window, looks for the expected wording and then checks the number of lines, so that a
 * false or repeated fault fails it too. The small widget classes stand in for the app's
 * self-painting widgets: they hand back fixed texts, sizes and colours, which keeps those cases
 * free of font metrics. The tests start the Qt application before they build a widget, except the
 * plain colour arithmetic, which needs none.
 */
#include "app/preview/LayoutCheck.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QWidget>
#include <vector>

#include "app/island/PaintedText.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// A plain substring search, so a test can name a stable part of a line and leave out sizes that
// depend on the font. An empty list mentions nothing, so an EXPECT_FALSE on it passes even if the
// check found nothing at all; the count beside it guards against that.
bool mentions(const std::vector<std::string>& faults, const std::string& part) {
  for (const auto& f : faults) {
    if (f.find(part) != std::string::npos) return true;
  }
  return false;
}

// Puts one fault on each line for the failure message, so a failed expectation shows what the
// check did report.
std::string joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const auto& f : faults) out += f + "\n";
  return out;
}

TEST(LayoutCheck, FindsWhatAPersonSeesAsBroken) {
  // A QWidget cannot be built before a QApplication exists, so this comes ahead of the window.
  test::qtApp();
  // The window lives on the stack and owns the children made with new below, so they go when the
  // test ends and need no delete.
  QWidget window;
  window.resize(300, 200);
  auto* fits = new QLabel("Fits", &window);
  fits->setGeometry(10, 10, 100, 30);
  auto* cut = new QLabel("A sentence far too long for its box", &window);
  cut->setObjectName("cut");
  cut->setGeometry(10, 50, 40, 30);
  auto* outside = new QWidget(&window);
  outside->setObjectName("outside");
  // Runs from x 250 to 350 in a window 300 wide, so 50 px of it fall outside on the right.
  outside->setGeometry(250, 150, 100, 30);
  auto* under = new QWidget(&window);
  under->setObjectName("under");
  under->setGeometry(120, 10, 60, 30);
  auto* over = new QWidget(&window);
  over->setObjectName("over");
  // "under" covers x 120 to 180 and y 10 to 40, this one x 150 to 210 and y 20 to 50. They share x
  // 150 to 180 and y 20 to 40, which is the 30x20 at (150,20) expected below.
  over->setGeometry(150, 20, 60, 30);
  auto* wrapped = new QLabel("Short lines of words that must wrap", &window);
  wrapped->setObjectName("wrapped");
  wrapped->setWordWrap(true);
  // Narrow enough to force several lines but only 16 px high, so the fault is in the height and
  // must be reported as cut at the bottom.
  wrapped->setGeometry(10, 100, 60, 16);
  auto* elided = new QWidget(&window);
  elided->setObjectName("elided");
  // A bare QWidget draws no text; the property alone brings it under the elision rules. At 30 px
  // wide not even "Drafting" fits, and with no tooltip or accessible name set it breaks two rules
  // at once.
  elided->setProperty("fullText", QStringLiteral("Drafting tomorrow"));
  elided->setGeometry(10, 150, 30, 20);
  auto* elidesWell = new QWidget(&window);
  elidesWell->setProperty("fullText", QStringLiteral("Hi there"));
  elidesWell->setGeometry(60, 175, 150, 20);
  window.show();

  const auto faults = LayoutCheck::window(window);
  EXPECT_FALSE(mentions(faults, "\"Fits\"")) << joined(faults);
  EXPECT_FALSE(mentions(faults, "\"Hi there\"")) << joined(faults);
  EXPECT_TRUE(mentions(faults, "QLabel #cut \"A sentence far too long for its box\": text cut"))
      << joined(faults);
  EXPECT_TRUE(mentions(faults, "QWidget #outside (250,150 100x30) lies partly outside QWidget"))
      << joined(faults);
  EXPECT_TRUE(mentions(faults, "QWidget #under and QWidget #over overlap (150,20 30x20)"))
      << joined(faults);
  EXPECT_TRUE(mentions(faults,
                       "#wrapped \"Short lines of words that must wrap\": wrapped "
                       "text cut at the bottom"))
      << joined(faults);
  EXPECT_TRUE(mentions(faults, "\"Drafting tomorrow\" elided to")) << joined(faults);
  EXPECT_TRUE(mentions(faults, "shows \"Dr\u2026\" and keeps the whole text nowhere"))
      << joined(faults);
  // The cut label, the outside widget, the overlap and the wrapped label give one line each and
  // the narrow elided widget gives two, which makes six. "Fits" and "Hi there" must add none.
  EXPECT_EQ(faults.size(), 6u) << joined(faults);

  // An overlay on purpose is not an overlap.
  over->setProperty("overlays", true);
  EXPECT_FALSE(mentions(LayoutCheck::window(window), "overlap"));
}

TEST(LayoutCheck, AScrollAreaCutsOnlyWhereItCannotScroll) {
  test::qtApp();
  QScrollArea area;
  area.resize(200, 100);
  // With the horizontal bar off, a person has no bar to reach what lies to the right, while the
  // vertical one can still appear when needed.
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName("content");
  content->setFixedSize(160, 400);
  // The scroll area takes ownership of its content here, which is why the content was made without
  // a parent.
  area.setWidget(content);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  // Lets the scroll area settle its viewport and bars before they are measured; the same is done
  // again after the content changes size.
  QCoreApplication::processEvents();
  // The content is 400 px high in an area of 100, yet that is no fault because the vertical bar
  // reaches the rest. Its 160 px of width fit in the 200.
  EXPECT_TRUE(LayoutCheck::window(area).empty()) << joined(LayoutCheck::window(area));

  // Now 260 px wide in an area 200 wide, with no way to scroll sideways. The height stays as it
  // was, so a new fault can come only from the width.
  content->setFixedSize(260, 400);
  QCoreApplication::processEvents();
  const auto faults = LayoutCheck::window(area);
  EXPECT_TRUE(mentions(faults, "QWidget #content (0,0 260x400) is cut across by QScrollArea"))
      << joined(faults);
  EXPECT_FALSE(mentions(faults, "cut at the bottom")) << joined(faults);
}

// A widget that paints its text, as the cards' small capitals, pills and chips do.
class Painted : public QWidget, public PaintedText {
 public:
  // The needed size is given, not measured, so a case can state the exact pixels its fault line
  // should print.
  Painted(QString full, QString shown, QSize needed, QWidget* parent)
      : QWidget(parent), full_(std::move(full)), shown_(std::move(shown)), needed_(needed) {}
  QString fullText() const override { return full_; }
  QString shownText() const override { return shown_; }
  QSize neededSize() const override { return needed_; }

 private:
  QString full_, shown_;
  QSize needed_;
};

TEST(LayoutCheck, ReadsPaintedTextAndWhereACutTextKeepsItsWhole) {
  test::qtApp();
  // One widget and what the check should say of it. The needed size is that of the whole text, so
  // the cut cases need 140 px and have 60 or less. That alone is no fault once the shown text ends
  // in an ellipsis and the whole is kept in the accessible name or tooltip.
  struct Case {
    const char* name;
    QString full, shown;
    QSize needed, has;
    QString accessibleName, toolTip;
    const char* fault;  // empty: none
  };
  const QString ell = QString(QChar(0x2026));
  const std::vector<Case> cases = {
      {"fits", "SEALED", "SEALED", {40, 14}, {60, 16}, "", "", ""},
      {"tooNarrow",
       "SEALED · PRIVATE",
       "SEALED · PRIVATE",
       {120, 14},
       {60, 16},
       "",
       "",
       "text cut (needs 120x14 px, has 60x16)"},
      {"tooShort", "Pick up", "Pick up", {50, 18}, {60, 10}, "", "", "text cut (needs 50x18"},
      {"cutNamed",
       "Pick up where you left",
       "Pick up" + ell,
       {140, 14},
       {60, 16},
       "Pick up where you left",
       "",
       ""},
      {"cutTipped",
       "Pick up where you left",
       "Pick up" + ell,
       {140, 14},
       {60, 16},
       "",
       "Pick up where you left",
       ""},
      {"cutLost",
       "Pick up where you left",
       "Pick up" + ell,
       {140, 14},
       {60, 16},
       "",
       "",
       "keeps the whole text nowhere"},
      {"cutMidWord",
       "Drafting tomorrow",
       "Dr" + ell,
       {140, 14},
       {30, 16},
       "Drafting tomorrow",
       "",
       "elided to"},
  };
  QWidget window;
  window.resize(400, 40 * int(cases.size()) + 40);
  int y = 0;
  for (const Case& c : cases) {
    auto* w = new Painted(c.full, c.shown, c.needed, &window);
    w->setObjectName(c.name);
    w->setAccessibleName(c.accessibleName);
    w->setToolTip(c.toolTip);
    // The step is added before use, so rows start at 40, 80 and so on. Seven cases end at y 280
    // plus 16, inside the window's height of 40 * 7 + 40 = 320; a row past the edge would add a
    // fault of its own.
    w->setGeometry(10, y += 40, c.has.width(), c.has.height());
  }
  window.show();
  const auto faults = LayoutCheck::window(window);
  for (const Case& c : cases) {
    bool found = false;
    for (const auto& f : faults) {
      // The "#" and the trailing space make the match a whole object name, so a case is not
      // credited with the line of one whose name merely begins the same way.
      if (f.find(std::string("#") + c.name + " ") == std::string::npos) continue;
      found = true;
      // An empty fault string means the widget must not be named at all, so a line that reaches
      // here fails the test. The check after the loop covers the other side, a fault that was
      // expected but not reported.
      EXPECT_NE(*c.fault, 0) << c.name << ": " << f;
      if (*c.fault) EXPECT_NE(f.find(c.fault), std::string::npos) << c.name << ": " << f;
    }
    if (*c.fault) EXPECT_TRUE(found) << c.name << "\n" << joined(faults);
  }

  // A label cut in code: the whole kept on the control it labels is reachable, on nothing
  // it is not; an ellipsis the text itself holds is no cut.
  QWidget labels;
  labels.resize(300, 200);
  auto* button = new QPushButton(&labels);
  // The whole text sits on the button and not on the label inside it; the check has to look from
  // the label to its control to find it.
  button->setAccessibleName("Pick up where you left");
  button->setGeometry(10, 10, 80, 26);
  auto* inButton = new QLabel(button);
  setElidedText(*inButton, "Pick up where you left", 60);
  inButton->setGeometry(2, 2, 70, 20);
  auto* lost = new QLabel(&labels);
  lost->setObjectName("lost");
  lost->setProperty("fullText", QStringLiteral("Pick up where you left"));
  // The cut falls at the end of a word, so the mid-word rules have nothing to say and the one
  // fault left is that the whole is kept nowhere.
  lost->setText("Pick up" + ell);
  lost->setGeometry(10, 50, 80, 20);
  // Carries no "fullText", so its ellipsis counts as part of the text and not as the sign of a
  // cut.
  auto* own = new QLabel("Loading" + ell, &labels);
  own->setGeometry(10, 80, 120, 20);
  labels.show();
  const auto labelFaults = LayoutCheck::window(labels);
  EXPECT_TRUE(mentions(labelFaults, "QLabel #lost \"Pick up where you left\": shows"))
      << joined(labelFaults);
  EXPECT_EQ(labelFaults.size(), 1u) << joined(labelFaults);
}

// A widget that wraps or caps its lines and says what it drew.
class Wrapping : public Painted {
 public:
  // The needed size is passed as 0x0, which fits in a box of any size, so a fault on this widget
  // can come only from what it says it drew.
  Wrapping(QString full, QString shown, Drawn drawn, QWidget* parent)
      : Painted(full, std::move(shown), {0, 0}, parent), drawn_(drawn) {}
  std::optional<Drawn> drawn() const override { return drawn_; }

 private:
  Drawn drawn_;
};

// The silent cuts a person meets: a word too long for its line that runs out of the box (on
// both sides when centred), lines left out with no "…", and a one-line cut inside a word
// ("— integ…"); a cut that says so and a cut at a word's end are no fault.
TEST(LayoutCheck, FindsTextCutWithNoSign) {
  test::qtApp();
  const QString compound = "You promised Rechtsschutzversicherungsgesellschaft";
  const QString commitment =
      "Send the signed claim forms, the two invoices from March and the landlord's letter";
  const QString ell = QString(QChar(0x2026));
  QWidget window;
  window.resize(400, 400);
  auto* title = new QLabel(compound, &window);
  title->setObjectName("title");
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignHCenter);
  title->setGeometry(10, 10, 160, 60);
  // In these rows the drawn values are the widest line in pixels, whether lines were left out, and
  // whether an ellipsis marks the cut. Each widget is 200 px wide, so a widest line of 300
  // overflows and one of 198 does not; 190 with lines left out is a fault only when the last value
  // is false.
  struct Case {
    const char* name;
    QString shown;
    PaintedText::Drawn drawn;
    const char* fault;  // empty: none
  };
  const std::vector<Case> cases = {
      {"overflows", compound, {300, false, false}, "text cut across (a line needs 300 px, has 200"},
      {"breaksInside", compound, {198, false, false}, ""},
      {"cutSilently", commitment, {190, true, false}, "cut away with no"},
      {"cutWithEllipsis", "Send the signed claim forms, the two" + ell, {190, true, true}, ""},
  };
  int y = 80;
  for (const Case& c : cases) {
    auto* w = new Wrapping(
        c.name == std::string("overflows") || c.name == std::string("breaksInside") ? compound
                                                                                    : commitment,
        c.shown, c.drawn, &window);
    w->setObjectName(c.name);
    // Keeps the whole sentence reachable, so the case cut with an ellipsis is not reported as kept
    // nowhere.
    w->setToolTip(commitment);
    w->setGeometry(10, y += 40, 200, 34);
  }
  auto* midWord = new QLabel("Call with Marisol (Quillmar) \u2014 integ" + ell, &window);
  midWord->setObjectName("midWord");
  // The cut falls inside the last word, "integ" out of "integración". The tooltip below holds the
  // whole, so the only thing left to report is the cut inside the word.
  midWord->setProperty("fullText", "Call with Marisol (Quillmar) \u2014 integraci\u00f3n");
  midWord->setToolTip(midWord->property("fullText").toString());
  midWord->setGeometry(10, 300, 380, 20);
  auto* atWord = new QLabel("Call with Marisol (Quillmar)" + ell, &window);
  atWord->setObjectName("atWord");
  atWord->setProperty("fullText", "Call with Marisol (Quillmar) \u2014 integraci\u00f3n");
  atWord->setToolTip(atWord->property("fullText").toString());
  atWord->setGeometry(10, 330, 380, 20);
  window.show();

  const auto faults = LayoutCheck::window(window);
  // The quoted text is itself shortened by the check, to 39 characters and an ellipsis, so the
  // long word ends early here whatever the label draws.
  EXPECT_TRUE(mentions(faults,
                       "QLabel #title \"You promised Rechtsschutzversicherungsg\u2026\": a word "
                       "runs out of the box (a line needs"))
      << joined(faults);
  for (const Case& c : cases) {
    const std::string tag = std::string("#") + c.name + " ";
    bool found = false;
    for (const auto& f : faults) {
      if (f.find(tag) == std::string::npos) continue;
      found = true;
      EXPECT_NE(*c.fault, 0) << c.name << ": " << f;
      if (*c.fault) EXPECT_NE(f.find(c.fault), std::string::npos) << c.name << ": " << f;
    }
    if (*c.fault) EXPECT_TRUE(found) << c.name << "\n" << joined(faults);
  }
  EXPECT_TRUE(mentions(faults, "#midWord") && mentions(faults, "cut mid-word")) << joined(faults);
  EXPECT_FALSE(mentions(faults, "#atWord")) << joined(faults);
  // One line each for the title, "overflows", "cutSilently" and "midWord".
  EXPECT_EQ(faults.size(), 4u) << joined(faults);
}

// A list that paints its rows' texts itself, as an item delegate does.
class PaintedRows : public QWidget, public PaintedLines {
 public:
  // Each line gives the whole text, the shown text, the size the whole needs, its box in the
  // widget, and whether the whole can be read elsewhere. A text colour may follow, for the
  // contrast rule.
  explicit PaintedRows(std::vector<PaintedLine> lines, QWidget* parent)
      : QWidget(parent), lines_(std::move(lines)) {}
  std::vector<PaintedLine> paintedLines() const override { return lines_; }

 private:
  std::vector<PaintedLine> lines_;
};

TEST(LayoutCheck, ReadsTheTextsAListPaintsInItsRows) {
  test::qtApp();
  const QString ell = QString(QChar(0x2026));
  QWidget window;
  window.resize(300, 200);
  auto* rows = new PaintedRows(
      {
          {"Quillmar", "Quillmar", {60, 16}, {12, 4, 200, 18}, false},
          {"12 facts · 3 commitments",
           "12 facts · 3 commitments",
           {180, 14},
           {12, 24, 120, 16},
           false},
          {"Halden Labs Collections", "Halden Labs" + ell, {170, 16}, {12, 60, 90, 18}, true},
          {"Orbisa Freight Forwarding", "Orbisa" + ell, {190, 16}, {12, 80, 60, 18}, false},
          {"Brightwell", "Br" + ell, {70, 16}, {12, 100, 20, 18}, true},
      },
      &window);
  rows->setObjectName("rail");
  rows->setGeometry(0, 0, 240, 200);
  window.show();

  const auto faults = LayoutCheck::window(window);
  EXPECT_TRUE(mentions(faults,
                       "painted \"12 facts · 3 commitments\": text cut (needs 180x14 px, "
                       "has 120x16)"))
      << joined(faults);
  EXPECT_TRUE(mentions(faults, "painted \"Orbisa Freight Forwarding\" shows \"Orbisa" +
                                   ell.toStdString() + "\" and keeps the whole text nowhere"))
      << joined(faults);
  EXPECT_TRUE(mentions(faults, "painted \"Brightwell\" elided to")) << joined(faults);
  EXPECT_EQ(faults.size(), 3u) << joined(faults);
}

TEST(LayoutCheck, TheRowsOfOneListShareOnePattern) {
  test::qtApp();
  QWidget window;
  window.resize(300, 400);
  struct Row {
    const char* name;
    const char* list;
    const char* pattern;
  };
  // "Needs you" mixes its patterns; "Waiting" keeps one, other than its neighbour's, and a
  // row that names no pattern takes no part.
  const std::vector<Row> rows = {
      {"a", "Needs you", "one line"},  {"b", "Needs you", "one line"},
      {"c", "Needs you", "two lines"}, {"d", "Waiting", "two lines"},
      {"e", "Waiting", "two lines"},   {"f", "Waiting", ""},
  };
  int y = 0;
  for (const Row& r : rows) {
    auto* w = new QWidget(&window);
    w->setObjectName(r.name);
    w->setProperty("listName", QString(r.list));
    // The property is left unset for an empty pattern, so row "f" tests a missing pattern and not
    // an empty one.
    if (*r.pattern) w->setProperty("listPattern", QString(r.pattern));
    w->setGeometry(0, y, 300, 40);
    y += 50;
  }
  window.show();

  const auto faults = LayoutCheck::window(window);
  // The line names the first row of the list and the first that differs from it, "a" and "c"; "b"
  // agrees with "a" and is not named. One mixed list gives one line, however many rows it has.
  EXPECT_TRUE(mentions(faults,
                       "the list \"Needs you\" in QWidget mixes patterns: QWidget #a on "
                       "one line, QWidget #c on two lines"))
      << joined(faults);
  EXPECT_EQ(faults.size(), 1u) << joined(faults);
}

TEST(LayoutCheck, FindsTextInNoRoomAndOverlaysThatTakeAControlsClicks) {
  test::qtApp();
  QWidget window;
  window.resize(300, 200);
  auto* squashed = new QLabel("Due Friday", &window);
  squashed->setObjectName("squashed");
  // As wide as a normal label but with no height: it lies inside its parent, yet nothing of the
  // text can be seen.
  squashed->setGeometry(10, 10, 80, 0);
  auto* button = new QPushButton("Keep", &window);
  button->setGeometry(10, 40, 80, 30);
  auto* glow = new QWidget(&window);
  glow->setObjectName("glow");
  glow->setProperty("overlays", true);
  // Made after the button, so it is stacked above it, and it covers the button's whole box.
  // "overlays" excuses the overlap but not the clicks it would take.
  glow->setGeometry(0, 30, 120, 50);
  auto* badge = new QWidget(&window);
  badge->setObjectName("badge");
  badge->setProperty("overlays", true);
  // Lets clicks pass to what lies below, which is why this overlay may cover the button's corner
  // while the glow may not.
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge->setGeometry(60, 30, 60, 20);
  auto* under = new QWidget(&window);  // drawn first, so below the button: no harm
  under->setProperty("overlays", true);
  under->setGeometry(0, 100, 10, 10);
  under->lower();
  window.show();

  const auto faults = LayoutCheck::window(window);
  EXPECT_TRUE(mentions(faults, "QLabel #squashed \"Due Friday\": text in a box of 80x0 px"))
      << joined(faults);
  EXPECT_TRUE(mentions(faults, "QWidget #glow lies over QPushButton")) << joined(faults);
  EXPECT_FALSE(mentions(faults, "#badge")) << joined(faults);
  EXPECT_EQ(faults.size(), 2u) << joined(faults);
}

TEST(LayoutCheck, ContrastRatiosAreTheWebsOwn) {
  // The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminance. Grey 0x47 has a
  // luminance of about 0.063, so over black it gives 0.113 / 0.05 = 2.26; white gives 1.05 / 0.05
  // = 21, and two equal colours give 1.
  struct Case {
    QColor a, b;
    double ratio;
  };
  const std::vector<Case> cases = {
      {Qt::white, Qt::black, 21.0},
      {QColor(0x47, 0x47, 0x47), Qt::black, 2.26},  // white at 0.28 over black
      {QColor(0x80, 0x80, 0x80), Qt::black, 5.32},  // white at 0.50 over black
      {Qt::black, Qt::black, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(LayoutCheck::contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString();
  }
}

// Gives a widget a ground of known colour, so the expected ratios do not depend on the system's
// theme. The auto fill makes the widget paint the palette's Window colour itself; the palette is
// copied, changed and set back because palette() hands out a const reference.
void fillBlack(QWidget& window) {
  window.setAutoFillBackground(true);
  QPalette black = window.palette();
  black.setColor(QPalette::Window, Qt::black);
  window.setPalette(black);
}

// Faint text on the ground it is drawn on is found, whoever draws it; decoration is not.
TEST(LayoutCheck, FindsTextTooFaintForItsGround) {
  test::qtApp();
  QWidget window;
  fillBlack(window);
  window.resize(320, 160);
  // The colour's alpha sets how faint the text is: white at alpha 71 over black shows as grey 71,
  // about 2.26:1 and below the 4.5 limit, while alpha 128 shows as grey 128, about 5.3:1, and
  // passes.
  const auto label = [&](const char* name, const QString& text, QColor color, int y) {
    auto* l = new QLabel(text, &window);
    l->setObjectName(name);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setGeometry(10, y, 300, 24);
    return l;
  };
  label("faint", "Your top 5 across every context", QColor(255, 255, 255, 71), 10);
  label("readable", "Due Friday", QColor(255, 255, 255, 128), 40);
  label("dot", QStringLiteral("\u00b7"), QColor(255, 255, 255, 71), 70)
      ->setProperty("decoration", true);
  // A widget that paints its own text says its colour through a property.
  auto* painted = new QWidget(&window);
  painted->setObjectName("painted");
  // Alpha 92 over black gives about 3.1:1, so this must be found although the widget draws no text
  // and the property is all there is to read.
  painted->setProperty("textColor", QColor(255, 255, 255, 92));
  painted->setGeometry(10, 100, 300, 24);
  // One that paints several texts says each one's colour in its report.
  auto* rows = new PaintedRows({{"Lumo staged these",
                                 "Lumo staged these",
                                 {110, 14},
                                 {0, 0, 300, 14},
                                 false,
                                 QColor(255, 255, 255, 71)},
                                {"open the day",
                                 "open the day",
                                 {80, 14},
                                 {0, 16, 300, 14},
                                 false,
                                 QColor(255, 255, 255, 128)}},
                               &window);
  rows->setObjectName("rows");
  rows->setGeometry(10, 126, 300, 30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  const auto faults = LayoutCheck::contrast(window);
  EXPECT_TRUE(mentions(faults, "QLabel #faint \"Your top 5 across every context\": text at 2.2"))
      << joined(faults);
  EXPECT_TRUE(mentions(faults, "QWidget #painted")) << joined(faults);
  EXPECT_TRUE(mentions(faults, "QWidget #rows painted \"Lumo staged these\": text at 2.2"))
      << joined(faults);
  EXPECT_EQ(faults.size(), 3u) << joined(faults);
}

// A list that scrolls shows part of its rows: a row out of view is read nowhere (its box lies
// over the button below the list, not on its ground), and one partly in view is read where it
// shows, so a faint one is still found.
TEST(LayoutCheck, ReadsTheContrastOfARowOnlyWhereItsListShowsIt) {
  test::qtApp();
  QWidget window;
  fillBlack(window);
  window.resize(320, 200);
  auto* list = new QScrollArea(&window);
  list->setFrameShape(QFrame::NoFrame);
  // Shows the first 60 px of a body 150 high. The row at 46 ends at 70 and is cut after 14 px; the
  // one at 90 starts below the visible part.
  list->setGeometry(10, 10, 300, 60);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  body->resize(300, 150);
  fillBlack(*body);
  const auto row = [&](const char* name, QColor color, int y) {
    auto* l = new QLabel("Incognito / private browsing", body);
    l->setObjectName(name);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setGeometry(0, y, 300, 24);
  };
  row("inView", Qt::white, 0);
  row("halfFaint", QColor(255, 255, 255, 71), 46);  // 14 of its 24 points show
  // In window coordinates this row would lie at y 100 to 124, inside the button at 90 to 130. Its
  // pale colour gives about 12:1 on the body's black but under 3:1 on the button's purple, so
  // reading it against the wrong ground would show up as a fault.
  row("outOfView", QColor(0xcc, 0xc0, 0xfd), 90);
  list->setWidget(body);
  // A light button under the list, where the row out of view would be.
  auto* button = new QLabel(&window);
  button->setAutoFillBackground(true);
  QPalette purple = button->palette();
  purple.setColor(QPalette::Window, QColor(0x78, 0x58, 0xfa));
  button->setPalette(purple);
  button->setGeometry(10, 90, 300, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  const auto faults = LayoutCheck::contrast(window);
  EXPECT_TRUE(mentions(faults, "QLabel #halfFaint")) << joined(faults);
  EXPECT_FALSE(mentions(faults, "#inView")) << joined(faults);
  EXPECT_FALSE(mentions(faults, "#outOfView")) << joined(faults);
  EXPECT_EQ(faults.size(), 1u) << joined(faults);
}

// Styled runs of rich text and the items of a menu are text a person reads too: a faint
// speaker label and a status line drawn in the style's dimmed ink are found.
TEST(LayoutCheck, FindsFaintRunsOfRichTextAndFaintMenuItems) {
  test::qtApp();
  QWidget window;
  window.setAutoFillBackground(true);
  QPalette grey = window.palette();
  grey.setColor(QPalette::Window, QColor::fromRgbF(0.1, 0.1, 0.1));
  // A text browser fills its page with the Base colour, not Window, so both are set to get one
  // known ground.
  grey.setColor(QPalette::Base, QColor::fromRgbF(0.1, 0.1, 0.1));
  window.setPalette(grey);
  window.resize(320, 120);
  auto* text = new QTextBrowser(&window);
  text->setObjectName("transcript");
  text->setFrameShape(QFrame::NoFrame);
  text->setGeometry(0, 0, 320, 120);
  QTextCursor cursor(text->document());
  QTextCharFormat faint;
  // About 2.6:1 on the dark grey, so the run is below the limit while the rest of the document
  // passes. The colour lives in the text's own format, where the widget's palette does not show
  // it.
  faint.setForeground(QColor(90, 70, 200));
  QTextCharFormat readable;
  readable.setForeground(QColor(230, 230, 230));
  cursor.insertText("You", faint);
  cursor.insertText("   0:04\n", readable);
  cursor.insertText("Send the deck by Friday", readable);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto faults = LayoutCheck::contrast(window);
  EXPECT_TRUE(mentions(faults, "QTextBrowser #transcript run \"You\"")) << joined(faults);
  EXPECT_EQ(faults.size(), 1u) << joined(faults);

  QMenu menu;
  menu.addAction("Show my day");
  menu.addAction("Lumo · deaf")->setEnabled(false);
  QPalette dimmed = menu.palette();
  // Which of these roles a style uses for a disabled item varies, so the three get the same ink
  // and the result does not hang on the style.
  dimmed.setColor(QPalette::Disabled, QPalette::Text, QColor(200, 200, 200));
  dimmed.setColor(QPalette::Disabled, QPalette::WindowText, QColor(200, 200, 200));
  dimmed.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(200, 200, 200));
  // White on this blue is about 6.5:1, so the enabled item passes when highlighted too and the
  // first reading can fault only the disabled one.
  dimmed.setColor(QPalette::Highlight, QColor(0x1c, 0x5c, 0xb0));
  dimmed.setColor(QPalette::HighlightedText, Qt::white);
  menu.setPalette(dimmed);
  // The menu is never shown, so nothing else would give it a size to be rendered at.
  menu.adjustSize();
  faults = LayoutCheck::contrast(menu);
  EXPECT_TRUE(mentions(faults, "QMenu item \"Lumo · deaf\"")) << joined(faults);
  EXPECT_FALSE(mentions(faults, "Show my day")) << joined(faults);

  // Highlighted under the pointer, an item reads in the selection's colours.
  dimmed.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
  menu.setPalette(dimmed);
  faults = LayoutCheck::contrast(menu);
  EXPECT_TRUE(mentions(faults, "QMenu item \"Show my day\": text at 3.7")) << joined(faults);
  EXPECT_TRUE(mentions(faults, "(highlighted)")) << joined(faults);
}

// A control that shows its text fainter under the pointer, as a chip whose ground lightens.
class HoverFaint : public QWidget, public PaintedText {
 public:
  explicit HoverFaint(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setProperty("textColor", QColor(Qt::white));
  }
  QString fullText() const override { return "Numbers \u00b7 Jul 2"; }
  QSize neededSize() const override { return {10, 10}; }

 protected:
  // Grey 0x60 on the black ground is about 3.3:1, below the limit, while white at rest is 21:1.
  // The fault can therefore be found only by sending the widget an enter event and reading the
  // property again.
  void enterEvent(QEnterEvent*) override { setProperty("textColor", QColor(0x60, 0x60, 0x60)); }
  void leaveEvent(QEvent*) override { setProperty("textColor", QColor(Qt::white)); }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// The contrast rule reads each control again under the pointer and, a pill, pressed; the
// pointer's events are taken back after.
TEST(LayoutCheck, ReadsTheStatesAPointerPutsAControlIn) {
  test::qtApp();
  QWidget window;
  window.resize(300, 100);
  auto* faint = new HoverFaint(&window);
  faint->setObjectName("faint");
  faint->setGeometry(10, 10, 120, 24);
  window.show();
  const auto faults = LayoutCheck::contrast(window);
  EXPECT_TRUE(mentions(faults, "#faint \"Numbers \u00b7 Jul 2\" under the pointer: text at"))
      << joined(faults);
  // One line, for the hovered state; the reading at rest must add none.
  EXPECT_EQ(faults.size(), 1u) << joined(faults);
  // White again shows that a leave event followed the enter event. Without it the check would
  // leave the window looking hovered to whoever reads or draws it next.
  EXPECT_EQ(faint->property("textColor").value<QColor>(), QColor(Qt::white));
}

TEST(LayoutCheck, KeepsPainterWarnings) {
  test::qtApp();
  // Has to come before the painters: warnings are kept from this call on, so one printed earlier
  // would be lost.
  LayoutCheck::collectPainterWarnings();
  // Declared ahead of the painters so that it is destroyed after them; a paint device must outlive
  // a painter that is active on it.
  QPixmap pixmap(10, 10);
  QPainter first(&pixmap);
  QPainter second(&pixmap);  // one device, two painters: Qt warns
  EXPECT_FALSE(LayoutCheck::painterWarnings().empty());
}

}  // namespace
}  // namespace lumo
