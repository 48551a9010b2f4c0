#include "app/cards/CardLabels.hpp"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/island/Palette.hpp"
#include "app/island/StyledTextView.hpp"
#include "app/testing/DrawnOnBlack.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// How a row body was drawn before it laid its lines out itself: a text document over the
// body style, wrapped at the width, its first `maxLines` lines shown.
struct DocumentBody {
  std::unique_ptr<QTextDocument> document;
  int maxLines;

  DocumentBody(const StyledText& text, int lines) : maxLines(lines) {
    QTextCharFormat base;
    base.setFont(cardFont(TypeStep::body));
    base.setForeground(Palette::white(0.92));
    document = makeStyledDocument(text, base);
    document->setDefaultFont(cardFont(TypeStep::body));
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
  }

  int height(int width) const {
    document->setTextWidth(width);
    document->size();
    double bottom = 0;
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid() && lines < maxLines;
         block = block.next()) {
      QTextLayout* layout = block.layout();
      for (int i = 0; i < layout->lineCount() && lines < maxLines; ++i, ++lines) {
        const QTextLine line = layout->lineAt(i);
        bottom = layout->position().y() + line.y() + line.height();
      }
    }
    return static_cast<int>(std::ceil(bottom));
  }

  QImage drawn(QSize size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    document->setTextWidth(size.width());
    painter.setClipRect(QRect(0, 0, size.width(), height(size.width())));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Palette::white(0.92));
    document->documentLayout()->draw(&painter, context);
    return image;
  }
};

StyledText styled(std::string text, std::vector<StyledText::Run> runs = {}, double spacing = 0,
                  double indent = 0) {
  StyledText out;
  out.text = std::move(text);
  out.runs = std::move(runs);
  out.lineSpacing = spacing;
  out.hangingIndent = indent;
  return out;
}

// A row body lays out and draws its lines where the document it replaced drew them, pixel
// for pixel, and reads back the same plain text (a body cut at its last line adds a "…"
// there, which the document never drew): one line, wrapped, cut at its last line,
// right-to-left and mixed, with runs of other sizes, weights, colours and strikes (one over
// another), spaced, with a hanging indent, over several paragraphs, a word longer than the
// line, a no-break space, and nothing at all.
TEST(BodyText, DrawsItsLinesAsTheDocumentDid) {
  test::qtApp();
  const TextStyle strong{13.5, FontWeight::semibold, PaletteColor::white96, false, false};
  const TextStyle struck{13, FontWeight::regular, PaletteColor::white50, false, true};
  const TextStyle accent{11, FontWeight::medium, PaletteColor::accent, true, false};
  const std::string wraps =
      "Follow up on item 3 with a body long enough to wrap onto a second line of the row";
  const std::string three =
      "Send Ana the revised quote with the SSO add-on priced for the pilot, loop in Sam on "
      "the security review, and ask finance whether the October start still holds for them";
  const std::string hebrew =
      "\u05e9\u05dc\u05d7 \u05dc\u05d0\u05e0\u05d4 \u05d0\u05ea \u05d4\u05d4\u05e6\u05e2\u05d4 "
      "\u05d4\u05de\u05e2\u05d5\u05d3\u05db\u05e0\u05ea \u05dc\u05e4\u05e0\u05d9 "
      "\u05d9\u05d5\u05dd "
      "\u05e9\u05d9\u05e9\u05d9 \u05db\u05d3\u05d9 \u05e9\u05d4\u05db\u05e1\u05e4\u05d9\u05dd "
      "\u05d9\u05d0\u05e9\u05e8\u05d5";
  struct Case {
    std::string name;
    StyledText text;
    int maxLines = 2;
  };
  const std::vector<Case> cases = {
      {"one line", styled("Send the revised quote")},
      {"wrapped", styled(wraps)},
      {"cut at its last line", styled(three)},
      {"three lines", styled(three), 3},
      {"hebrew", styled(hebrew)},
      {"mixed", styled("Quote \u05dc\u05d0\u05e0\u05d4 (SSO) before Friday, 14:00")},
      {"hebrew first", styled("\u05e9\u05dc\u05d5\u05dd Ana, the quote is ready")},
      {"runs", styled(wraps, {{0, 9, strong}, {20, 30, struck}, {25, 40, accent}})},
      {"spaced", styled(three, {{5, 12, strong}}, 3)},
      {"hanging indent", styled("\u2022 " + three, {}, 0, 12), 3},
      {"hebrew hanging indent", styled("\u2022 " + hebrew + " " + hebrew, {}, 0, 12), 3},
      {"paragraphs", styled("First line\nsecond\r\nthird\rfourth", {{6, 20, strong}}), 4},
      {"long word", styled(std::string(90, 'w') + " and the rest")},
      {"no-break space", styled("Due\u00a0Friday \u2014 14:00\u00a0UTC, before the call")},
      {"empty", styled("")},
  };
  for (const Case& c : cases) {
    for (int width : {380, 344, 160}) {
      BodyText body(c.text, c.maxLines);
      const DocumentBody document(c.text, c.maxLines);
      const int height = body.heightForWidth(width);
      EXPECT_EQ(height, document.height(width)) << c.name << " at " << width;
      EXPECT_EQ(body.plainText(), document.document->toPlainText()) << c.name;
      body.resize(width, height);
      if (body.shownText() != body.plainText()) {
        // Cut at its last line: it ends in "…" where the document's text just stopped.
        EXPECT_TRUE(body.shownText().endsWith(QChar(0x2026))) << c.name << " at " << width;
        EXPECT_TRUE(body.plainText().startsWith(body.shownText().chopped(1).trimmed()))
            << c.name << " at " << width;
        EXPECT_NE(test::drawnOnBlack(body), document.drawn(body.size()))
            << c.name << " at " << width;
        continue;
      }
      EXPECT_FALSE(c.name == "cut at its last line") << "not cut at " << width;
      EXPECT_EQ(test::drawnOnBlack(body), document.drawn(body.size())) << c.name << " at " << width;
      body.resize(width, height + 6);  // room below its last line stays clear
      EXPECT_EQ(test::drawnOnBlack(body), document.drawn(body.size())) << c.name << " at " << width;
    }
  }
}

// A short label (a row's date) draws its line where QPainter::drawText drew it, as it did
// before it kept its shaped line: whole, cut with an ellipsis, right-to-left, in a box
// taller than its line, and too narrow for even the ellipsis.
TEST(ElidedLabel, DrawsItsLineAsDrawTextDid) {
  test::qtApp();
  struct Case {
    QString text;
    QSize size;  // invalid: its own hint
  };
  const std::vector<Case> cases = {
      {"Today, 14:00", {}},
      {"due Friday \u00b7 asked on the call with Ana", {90, 17}},
      {"\u05d9\u05d5\u05dd \u05e9\u05d9\u05e9\u05d9", {}},
      {"yesterday", {120, 26}},
      {"3 days overdue", {6, 17}},
  };
  for (const Case& c : cases) {
    const QFont font = cardFont(TypeStep::meta);
    const QColor color = Palette::white62();
    ElidedLabel label(c.text, font, color);
    label.resize(c.size.isValid() ? c.size : label.sizeHint());
    QImage expected(label.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::black);
    {
      QPainter painter(&expected);
      painter.setFont(label.font());
      painter.setPen(color);
      painter.drawText(label.rect(), Qt::AlignLeft | Qt::AlignVCenter,
                       label.fontMetrics().elidedText(c.text, Qt::ElideRight, label.width()));
    }
    EXPECT_EQ(test::drawnOnBlack(label), expected) << c.text.toStdString();
  }
}

// What a short label shows at each width is what eliding its text shows, also at the widths
// where it just fits or just does not (a text that fits is no longer elided to find out).
TEST(ElidedLabel, ShowsWhatElidingShowsAtEveryWidth) {
  test::qtApp();
  const QStringList texts = {"Today, 14:00",
                             "due Friday \u00b7 asked on the call with Ana",
                             "\u05d9\u05d5\u05dd \u05e9\u05d9\u05e9\u05d9",
                             "iiiiiiiiiiiiiiiiiiiil",
                             "W",
                             QString("long variant") + QChar(0x9c) + "short"};
  for (const QString& text : texts) {
    ElidedLabel label(text, cardFont(TypeStep::meta), Palette::white62());
    const int hint = label.sizeHint().width();
    for (int width = 1; width <= hint + 3; ++width) {
      label.resize(width, label.sizeHint().height());
      EXPECT_EQ(label.shownText(), elideAtWord(label.fontMetrics(), text, width))
          << text.toStdString() << " at " << width;
    }
  }
}

// A one-line cut ends at a word's end, never inside a word after the first ("— integ…"),
// with no dash or opening bracket left before the "…"; a first word too long is cut inside.
TEST(ElidedLabel, CutsAtTheEndOfAWord) {
  test::qtApp();
  const QFont font = cardFont(TypeStep::title, QFont::DemiBold);
  const QFontMetrics metrics(font);
  const QString ell = QString(QChar(0x2026));
  struct Case {
    QString text;
    QString cutAt;  // the text drawn at the width this much of it and an "…" need
    QString shown;
  };
  const std::vector<Case> cases = {
      {"Call with Marisol (Quillmar) \u2014 integraci\u00f3n de tarjetas",
       "Call with Marisol (Quillmar) \u2014 integ", "Call with Marisol (Quillmar)" + ell},
      {"Call with Hollis Ashdown (Maplecrest)", "Call with Hollis Ashdown (Maple",
       "Call with Hollis Ashdown" + ell},
      {"Due Friday, asked on the call", "Due Friday, asked on the call",
       "Due Friday, asked on the call"},
      {"Rechtsschutzversicherungsgesellschaft", "Rechtsschutz", ""},
  };
  for (const Case& c : cases) {
    ElidedLabel label(c.text, font, Palette::white96());
    const int width = metrics.horizontalAdvance(c.cutAt + ell) + 1;
    label.resize(width, label.sizeHint().height());
    const QString expected =
        c.shown.isEmpty() ? metrics.elidedText(c.text, Qt::ElideRight, width) : c.shown;
    EXPECT_EQ(label.shownText(), expected) << c.text.toStdString();
    EXPECT_LE(label.drawn()->widestLine, width) << c.text.toStdString();
  }
}

// A word longer than its line breaks inside itself, where a plain label lets it run out of
// its box (out of both sides when centred): the title of a promise to a company of one long
// name, a path, Thai with no spaces. Squeezed below its lines, it says it drew fewer.
TEST(PaintedLabel, BreaksAWordLongerThanItsLine) {
  test::qtApp();
  struct Case {
    QString text;
    QFont font;
    Qt::Alignment alignment;
    int width;
    bool labelOverflows = true;  // Thai breaks between its words, unspaced as they are
  };
  const std::vector<Case> cases = {
      {"You promised Rechtsschutzversicherungsgesellschaft",
       cardFont(TypeStep::title, QFont::DemiBold), Qt::AlignHCenter, 254},
      {QString(60, u'w') + " and more", cardFont(TypeStep::meta), Qt::AlignLeft, 200},
      {"/home/ana/Documents/Verträge/2026/"
       "Rechtsschutzversicherungsgesellschaft-Schadensmeldung.pdf",
       cardFont(TypeStep::meta), Qt::AlignLeft, 180},
      {"\u0e2a\u0e48\u0e07\u0e43\u0e1a\u0e40\u0e2a\u0e19\u0e2d\u0e23\u0e32\u0e04\u0e32"
       "\u0e09\u0e1a\u0e31\u0e1a\u0e41\u0e01\u0e49\u0e44\u0e02\u0e43\u0e2b\u0e49\u0e17"
       "\u0e35\u0e21\u0e08\u0e31\u0e14\u0e0b\u0e37\u0e49\u0e2d",
       cardFont(TypeStep::body), Qt::AlignLeft, 120, false},
  };
  for (const Case& c : cases) {
    QLabel label(c.text);
    label.setFont(c.font);
    label.setWordWrap(true);
    PaintedLabel painted(c.text, c.font, Palette::white96());
    painted.setWordWrap(true);
    painted.setAlignment(c.alignment);
    painted.setFixedWidth(c.width);
    painted.resize(c.width, painted.heightForWidth(c.width));
    const auto drawn = painted.drawn();
    ASSERT_TRUE(drawn) << c.text.toStdString();
    EXPECT_LE(drawn->widestLine, c.width) << c.text.toStdString();
    EXPECT_FALSE(drawn->droppedLines) << c.text.toStdString();
    // More lines than a label that lets the word run out.
    if (c.labelOverflows)
      EXPECT_GT(painted.height(), label.heightForWidth(c.width)) << c.text.toStdString();
    painted.setFixedHeight(painted.fontMetrics().height());
    EXPECT_TRUE(painted.drawn()->droppedLines) << c.text.toStdString();
    EXPECT_FALSE(painted.drawn()->ellipsis) << c.text.toStdString();
  }
}

// A body of more lines than it may show ends its last in "…" and says it left lines out;
// squeezed below its lines, it says the cut has no sign. A long word stays within its width.
TEST(BodyText, SaysWhatItCutAndHow) {
  test::qtApp();
  const std::string commitment =
      "Send the Rechtsschutzversicherungsgesellschaft the signed claim forms, the two invoices "
      "from March and the letter from the landlord about the water damage in the cellar, and the";
  BodyText body(styled(commitment), 2);
  body.resize(380, body.heightForWidth(380));
  auto drawn = body.drawn();
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(drawn->droppedLines);
  EXPECT_TRUE(drawn->ellipsis);
  EXPECT_LE(drawn->widestLine, 380);
  EXPECT_TRUE(body.shownText().endsWith(QChar(0x2026))) << body.shownText().toStdString();

  body.resize(380, body.heightForWidth(380) / 2);
  EXPECT_TRUE(body.drawn()->droppedLines);
  EXPECT_FALSE(body.drawn()->ellipsis);

  BodyText word(styled("Rechtsschutzversicherungsgesellschaftsvertragsbedingungen"), 2);
  word.resize(250, word.heightForWidth(250));
  EXPECT_LE(word.drawn()->widestLine, 250);
  EXPECT_FALSE(word.drawn()->droppedLines);
}

// A card's title, subtitles and footer paint their text themselves where plain labels stood:
// they ask a layout for what the label asked and draw its pixels, unwrapped and wrapped,
// centred, with margins, at fixed widths, right-to-left, with breaks and tabs; and a column
// holding one comes out as high as the column holding the label.
TEST(PaintedLabel, AsksAndDrawsWhatAPlainLabelDoes) {
  test::qtApp();
  const QString footer =
      "one shoulder, every company \u2014 nothing slips between them, and a few words more "
      "so that it wraps";
  const QString hebrew =
      "\u05e9\u05dc\u05d7 \u05dc\u05d0\u05e0\u05d4 \u05d0\u05ea \u05d4\u05d4\u05e6"
      "\u05e2\u05d4 \u05d4\u05de\u05e2\u05d5\u05d3\u05db\u05e0\u05ea";
  struct Case {
    std::string name;
    QString text;
    QFont font;
    bool wrap;
    Qt::Alignment alignment;
    QMargins margins;
    int fixedWidth;  // 0: free
  };
  const QFont title = cardFont(TypeStep::title, QFont::DemiBold);
  const QFont meta = cardFont(TypeStep::meta);
  const QFont italic = cardFont(TypeStep::meta, QFont::Normal, true);
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const std::vector<Case> cases = {
      {"title", "Good afternoon \u2014 6 need you", title, false, left, {}, 0},
      {"subtitle",
       "Your top 5 across every context \u2014 the rest of today (1) is below",
       meta,
       false,
       left,
       {},
       0},
      {"footer",
       "one shoulder, every company \u2014 nothing slips between them",
       italic,
       true,
       left,
       {},
       412},
      {"footer on lines", footer, italic, true, left, {}, 412},
      {"footer free", footer, italic, true, left, {}, 0},
      {"wrapped title",
       "Good afternoon, Ana \u2014 12 need you before the board meets",
       title,
       true,
       Qt::AlignHCenter,
       {9, 0, 10, 0},
       254},
      {"right to left", hebrew, meta, false, left, {}, 0},
      {"ending in spaces", "Good afternoon  ", title, false, Qt::AlignRight, {}, 0},
      {"right to left ending in a space", hebrew + " ", meta, false, left, {}, 0},
      {"right to left wrapped", hebrew + " " + hebrew, meta, true, left, {}, 180},
      {"breaks and tabs", "first\tsecond\nthird\r\nfourth", meta, false, left, {}, 0},
      {"empty", "", meta, false, left, {}, 0},
  };

  for (const Case& c : cases) {
    auto* label = plainLabel(c.text, c.font, Palette::white56());
    PaintedLabel painted(c.text, c.font, Palette::white56());
    std::unique_ptr<QLabel> owned(label);
    for (auto* w : std::initializer_list<QWidget*>{label, &painted})
      w->setContentsMargins(c.margins);
    label->setWordWrap(c.wrap);
    painted.setWordWrap(c.wrap);
    label->setAlignment(c.alignment);
    painted.setAlignment(c.alignment);
    if (c.fixedWidth > 0) {
      label->setFixedWidth(c.fixedWidth);
      painted.setFixedWidth(c.fixedWidth);
    }
    EXPECT_EQ(painted.sizeHint(), label->sizeHint()) << c.name;
    EXPECT_EQ(painted.minimumSizeHint(), label->minimumSizeHint()) << c.name;
    EXPECT_EQ(painted.hasHeightForWidth(), label->hasHeightForWidth()) << c.name;
    for (int width : {412, 254, 120, 0}) {
      // Narrower than its widest word, it breaks inside a word where a label lets it run out.
      if (width < label->minimumSizeHint().width()) {
        EXPECT_GE(painted.heightForWidth(width), label->heightForWidth(width))
            << c.name << " at " << width;
        continue;
      }
      EXPECT_EQ(painted.heightForWidth(width), label->heightForWidth(width))
          << c.name << " at " << width;
    }
    // Laid out in a column that takes the size it needs, as the card's.
    const auto column = [](QWidget* w) {
      auto* holder = new QWidget;
      auto* layout = new QVBoxLayout(holder);
      layout->setSizeConstraint(QLayout::SetFixedSize);
      layout->addWidget(w);
      holder->adjustSize();
      layout->activate();
      return std::unique_ptr<QWidget>(holder);
    };
    owned.release();
    const auto labelColumn = column(label);
    const auto paintedColumn = column(&painted);
    EXPECT_EQ(paintedColumn->size(), labelColumn->size()) << c.name;
    EXPECT_EQ(painted.geometry(), label->geometry()) << c.name;
    EXPECT_EQ(test::drawnOnBlack(painted), test::drawnOnBlack(*label)) << c.name;
    painted.setParent(nullptr);
  }
}

// A title that changes (the day cleared) is measured and drawn as its new text, at once.
TEST(PaintedLabel, ShowsItsNewTextOnceChanged) {
  test::qtApp();
  const QFont font = cardFont(TypeStep::title, QFont::DemiBold);
  PaintedLabel painted("Good morning \u2014 3 need you", font, Palette::white96());
  painted.resize(painted.sizeHint());
  test::drawnOnBlack(painted);  // laid out and drawn once with the old text
  painted.setText("Good morning");
  std::unique_ptr<QLabel> label(plainLabel("Good morning", font, Palette::white96()));
  EXPECT_EQ(painted.sizeHint(), label->sizeHint());
  painted.resize(label->sizeHint());
  label->resize(label->sizeHint());
  EXPECT_EQ(test::drawnOnBlack(painted), test::drawnOnBlack(*label));
  EXPECT_EQ(painted.accessibleName(), "Good morning");
}

}  // namespace
}  // namespace lumo
