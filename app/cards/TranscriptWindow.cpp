/*
 * Turns a call's segments into a formatted text document and wraps it in a scrolling view and a
 * top-level window. contentView() builds the text browser and has render() fill that browser's own
 * document. The character range render() returns for the focused segment then drives a deferred
 * scroll. makeWindow() takes a finished content widget, whichever it is, and becomes its parent.
 * No state is kept between calls.
 */
#include "app/cards/TranscriptWindow.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/cards/CardLabels.hpp"
#include "app/island/Palette.hpp"
#include "app/island/ScreenSpace.hpp"
#include "kit/calls/CallProvenance.hpp"

namespace lumo {

namespace {

QTextCharFormat format(const QFont& font, const QColor& color) {
  QTextCharFormat f;
  f.setFont(font);
  f.setForeground(color);
  return f;
}

}  // namespace

TranscriptWindow::Rendered TranscriptWindow::render(const std::vector<CallSegment>& segments,
                                                    bool transcriptOmitted,
                                                    std::optional<std::int64_t> focusSegmentIndex,
                                                    const std::optional<std::string>& captureHealth,
                                                    QTextDocument& document) {
  document.clear();
  QTextCursor cursor(&document);
  Rendered out;
  // A line from emptyLine() replaces the whole transcript. This path returns before the edit block
  // opens and leaves focusRange empty, so contentView() schedules no scroll.
  if (const auto line = CallProvenance::emptyLine(static_cast<std::int64_t>(segments.size()),
                                                  transcriptOmitted, captureHealth)) {
    cursor.insertText(QString::fromStdString(*line),
                      format(cardFont(TypeStep::body), Palette::white62()));
    out.plainText = document.toPlainText();
    return out;
  }
  QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  digits.setPointSizeF(TypeScale::points(TypeScale::size(TypeStep::caption)));
  const QFont speakerFont = cardFont(TypeStep::meta, QFont::DemiBold);
  const QTextCharFormat you = format(speakerFont, Palette::accentText());
  const QTextCharFormat them = format(speakerFont, Palette::white50());
  const QTextCharFormat time = format(digits, Palette::white50());
  const QTextCharFormat said = format(cardFont(TypeStep::body), Palette::white82());
  // The times in one column: a tab after the speaker, stopping past the wider name.
  const QFontMetricsF names(speakerFont);
  // The stop is the wider name plus three spaces, rounded up: names 24 and 34 wide with spaces of
  // 12 put it at 46. Both speakers' tabs then reach the same stop.
  const qreal timeColumn = std::ceil(std::max(names.horizontalAdvance(QStringLiteral("You")),
                                              names.horizontalAdvance(QStringLiteral("Them"))) +
                                     names.horizontalAdvance(QStringLiteral("   ")));
  QTextOption option = document.defaultTextOption();
  option.setTabs({QTextOption::Tab(timeColumn, QTextOption::LeftTab)});
  document.setDefaultTextOption(option);
  // One edit block: the layout hears of the change once, not after every piece.
  cursor.beginEditBlock();
  // A one-sided call: the transcript holds only what one side said, and says so first.
  if (const auto note = CallProvenance::channelLine(captureHealth)) {
    cursor.insertText(QString::fromStdString(*note) + "\n\n",
                      format(cardFont(TypeStep::meta, QFont::Medium), Palette::amber()));
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& s = segments[i];
    // Positions count characters in the document, a line break as one, so they also index
    // plainText. With no note above, "You", a tab, a four-character time, a break and "Hi" give
    // the range 0 to 11, and the next segment starts at 13.
    const int start = cursor.position();
    const bool me = s.speaker == CallSegment::Speaker::me;
    cursor.insertText(me ? "You" : "Them", me ? you : them);
    cursor.insertText("\t" + QString::fromStdString(CallProvenance::timestamp(s.tStart)) + "\n",
                      time);
    cursor.insertText(QString::fromStdString(s.text), said);
    // An index that is negative or past the last segment matches nothing: no highlight is made and
    // focusRange stays empty.
    if (focusSegmentIndex && *focusSegmentIndex == static_cast<std::int64_t>(i)) {
      const int end = cursor.position();
      QTextCursor span(&document);
      span.setPosition(start);
      span.setPosition(end, QTextCursor::KeepAnchor);
      QTextCharFormat highlight;
      highlight.setBackground(Palette::white(0.07));
      // Merging adds the background alone; setting the format outright would wipe the fonts and
      // colours of the speaker, time and text.
      span.mergeCharFormat(highlight);
      out.focusRange = std::make_pair(start, end);
    }
    // The blank line comes after the range is taken, so it stays outside the highlight, and the
    // last segment gets none.
    if (i + 1 < segments.size()) cursor.insertText("\n\n", QTextCharFormat());
  }
  cursor.endEditBlock();
  out.plainText = document.toPlainText();
  return out;
}

QWidget* TranscriptWindow::contentView(const std::vector<CallSegment>& segments,
                                       bool transcriptOmitted,
                                       std::optional<std::int64_t> focusSegmentIndex,
                                       const std::optional<std::string>& captureHealth,
                                       QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName("transcriptContent");
  view->setMinimumSize(460, 340);
  // The browser's own background is transparent, so the dark fill set here is what shows behind
  // the text.
  view->setAutoFillBackground(true);
  QPalette palette = view->palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.1, 0.1, 0.1));
  view->setPalette(palette);
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = new QTextBrowser(view);
  text->setObjectName("transcriptText");
  // A clicked link must not make the browser load another source in place of the transcript.
  text->setOpenLinks(false);
  text->setFrameShape(QFrame::NoFrame);
  text->setStyleSheet("QTextBrowser { background: transparent; padding: 16px 18px; }");
  text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Read-only: nothing to undo, so the filling keeps no undo history.
  text->setUndoRedoEnabled(false);
  const auto rendered =
      render(segments, transcriptOmitted, focusSegmentIndex, captureHealth, *text->document());
  layout->addWidget(text);
  if (rendered.focusRange) {
    const int at = rendered.focusRange->first;
    // Scrolling waits for the event loop, since the view has no final size or window yet. The
    // position is copied because the rendered result is gone by then, and with the browser as
    // context the call is dropped if it is destroyed first.
    QTimer::singleShot(0, text, [text, at] {
      QTextCursor cursor(text->document());
      cursor.setPosition(at);
      text->setTextCursor(cursor);
      text->ensureCursorVisible();
    });
  }
  return view;
}

QWidget* TranscriptWindow::makeWindow(const QString& title, QWidget* content) {
  // The window has no parent and closing only hides it, so whoever calls this has to delete it.
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setObjectName("transcriptWindow");
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(title);
  window->setMinimumSize(320, 240);

  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  content->setParent(window);
  // Lifts the 460 by 340 minimum contentView() sets; otherwise the content could not shrink along
  // with a window allowed down to 320 by 240.
  content->setMinimumSize(0, 0);
  layout->addWidget(content);
  // On a short screen the window gives up height (the transcript scrolls), never its place.
  window->setGeometry(ScreenSpace::framedWindowPlace({460, 520}));
  return window;
}

}  // namespace lumo
