#include "app/preview/LayoutCheck.hpp"

#include <QAbstractAnimation>
#include <QAbstractButton>

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEnterEvent>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "app/island/PaintedText.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"

namespace lumo {

namespace {

// A pixel of slack: text metrics are fractional and round either way.
constexpr int kSlack = 1;

QMutex warningsLock;
std::vector<std::string> warnings;
QtMessageHandler previousHandler = nullptr;

bool isPainterWarning(const QString& message) {
  return message.contains(QLatin1String("QPainter")) ||
         message.contains(QLatin1String("paint device")) ||
         message.contains(QLatin1String("QWidget::paintEngine")) ||
         message.contains(QLatin1String("QWidget::repaint"));
}

void keepPainterWarnings(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && isPainterWarning(message)) {
    const QMutexLocker lock(&warningsLock);
    warnings.push_back(message.toStdString());
  }
  if (previousHandler) previousHandler(type, context, message);
}

std::string px(int n) { return std::to_string(n) + " px"; }

std::string rectText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// Shown within its window: a surface rendered offscreen is checked though its window is
// never put on the screen.
bool shown(const QWidget& w) {
  return !w.isWindow() && w.isVisibleTo(w.window()) && w.width() > 0 && w.height() > 0;
}

std::vector<const QWidget*> shownChildren(const QWidget& parent) {
  std::vector<const QWidget*> out;
  for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (shown(*child)) out.push_back(child);
  }
  return out;
}

// The scroll area whose viewport this is, if any.
const QAbstractScrollArea* scrollAreaOfViewport(const QWidget& w) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(w.parentWidget());
  return area && area->viewport() == &w ? area : nullptr;
}

bool scrolls(const QScrollBar* bar) {
  return bar && bar->isVisibleTo(bar->window()) && bar->maximum() > 0;
}

// Width the label's text needs on one line per line break.
int neededWidth(const QLabel& label) {
  const QString text = label.text();
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (rich) {
    QTextDocument doc;
    doc.setDefaultFont(label.font());
    doc.setDocumentMargin(0);
    doc.setHtml(text);
    return static_cast<int>(std::ceil(doc.idealWidth()));
  }
  return label.fontMetrics().boundingRect(QRect(), Qt::TextExpandTabs, text).width();
}

// Height the label's text needs wrapped at `width`.
int wrappedHeight(const QLabel& label, int width) {
  const QString text = label.text();
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (rich) {
    QTextDocument doc;
    doc.setDefaultFont(label.font());
    doc.setDocumentMargin(0);
    doc.setHtml(text);
    doc.setTextWidth(width);
    return static_cast<int>(std::ceil(doc.size().height()));
  }
  return label.fontMetrics()
      .boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs,
                    text)
      .height();
}

// Width of the widest line of the label's text wrapped at words to `width`, as a label
// breaks it: only between words.
int wrappedWidth(const QLabel& label, int width) {
  QString text = label.text();
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (rich) {
    QTextDocument doc;
    doc.setHtml(text);
    text = doc.toPlainText();
  }
  text.replace(u'\n', QChar::LineSeparator);
  QTextLayout layout(text, label.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  qreal widest = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, width));
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(widest));
}

QString firstWord(const QString& text) {
  const QString trimmed = text.trimmed();
  const auto space = trimmed.indexOf(QRegularExpression(QStringLiteral("\\s")));
  return space < 0 ? trimmed : trimmed.left(space);
}

void checkLabel(const QLabel& label, std::vector<std::string>& out) {
  if (label.text().isEmpty() || label.property("fullText").isValid()) return;
  const QRect box = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                                  -label.margin());
  if (label.wordWrap()) {
    // A label breaks only between words: a word longer than its line runs out of the box.
    const int widest = wrappedWidth(label, box.width());
    if (widest > box.width() + kSlack) {
      out.push_back(LayoutCheck::describe(label) + ": a word runs out of the box (a line needs " +
                    px(widest) + ", has " + px(box.width()) + ")");
    }
    const int needed = wrappedHeight(label, box.width()) + label.height() - box.height();
    if (needed > label.height() + kSlack) {
      out.push_back(LayoutCheck::describe(label) + ": wrapped text cut at the bottom (needs " +
                    px(needed) + ", has " + px(label.height()) + ")");
    }
    return;
  }
  const int needed = neededWidth(label);
  if (needed > box.width() + kSlack) {
    out.push_back(LayoutCheck::describe(label) + ": text cut (needs " + px(needed) + ", has " +
                  px(box.width()) + ")");
  }
  if (label.fontMetrics().height() > box.height() + 2 * kSlack) {
    out.push_back(LayoutCheck::describe(label) + ": text cut vertically (needs " +
                  px(label.fontMetrics().height()) + ", has " + px(box.height()) + ")");
  }
}

const PaintedText* painted(const QWidget& w) { return dynamic_cast<const PaintedText*>(&w); }

// The whole text of a widget that may show only part of it, if it says.
std::optional<QString> wholeText(const QWidget& w) {
  if (const PaintedText* p = painted(w)) return p->fullText();
  if (const QVariant full = w.property("fullText"); full.isValid()) return full.toString();
  return std::nullopt;
}

QString shownTextOf(const QWidget& w, const QString& whole) {
  if (const PaintedText* p = painted(w)) return p->shownText();
  if (const auto* label = qobject_cast<const QLabel*>(&w)) return label->text();
  return w.fontMetrics().elidedText(whole, Qt::ElideRight, w.width());
}

// A one-line cut with "…" that falls inside a word after the first ("— integ…"): the
// piece reads as a word of its own.
bool cutMidWord(const QString& whole, const QString& shown) {
  if (!shown.endsWith(QChar(0x2026)) || shown.contains(u'\n')) return false;
  const QString kept = shown.chopped(1);
  if (kept.isEmpty() || kept.size() >= whole.size() || !whole.startsWith(kept)) return false;
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, whole);
  words.setPosition(kept.size());
  if (words.isAtBoundary()) return false;
  return words.toPreviousBoundary() > firstWord(whole).size();
}

// A widget that elides must still show its first word whole, and keep the whole text
// where a person can get at it: its tooltip or its accessible name.
void checkElision(const QWidget& w, std::vector<std::string>& out) {
  const auto whole = wholeText(w);
  if (!whole || whole->isEmpty()) return;
  const QString text = *whole;
  const QString shownText = shownTextOf(w, text);
  if (shownText == text) return;
  const QString word = firstWord(text);
  if (!shownText.startsWith(word)) {
    out.push_back(LayoutCheck::describe(w) + ": \"" + text.toStdString() + "\" elided to \"" +
                  shownText.toStdString() + "\"");
  } else if (cutMidWord(text, shownText)) {
    out.push_back(LayoutCheck::describe(w) + ": \"" + text.toStdString() + "\" cut mid-word to \"" +
                  shownText.toStdString() + "\"");
  }
  bool reachable = false;  // on the widget, or on the control it is part of
  for (const QWidget* at = &w; at && !reachable; at = at->isWindow() ? nullptr : at->parentWidget())
    reachable = at->toolTip().contains(text) || at->accessibleName().contains(text);
  if (shownText.contains(QChar(0x2026)) && !reachable) {
    out.push_back(LayoutCheck::describe(w) + ": shows \"" + shownText.toStdString() +
                  "\" and keeps the whole text nowhere (no tooltip or accessible name)");
  }
}

// What a widget that wraps, caps its lines or elides says it drew: no line wider than the
// widget (it runs out of the box and is cut, on both sides when centred), and no line left
// out unless an "…" says so.
void checkDrawn(const QWidget& w, const PaintedText& p, const PaintedText::Drawn& drawn,
                std::vector<std::string>& out) {
  if (drawn.widestLine > w.width() + kSlack) {
    out.push_back(LayoutCheck::describe(w) + ": text cut across (a line needs " +
                  px(drawn.widestLine) + ", has " + px(w.width()) + ")");
  }
  if (drawn.droppedLines && !drawn.ellipsis) {
    out.push_back(LayoutCheck::describe(w) + ": lines of \"" +
                  p.fullText().simplified().toStdString() + "\" cut away with no \"\u2026\" (" +
                  px(w.height()) + " tall)");
  }
}

// A widget that paints its text whole must have the room that text needs.
void checkPainted(const QWidget& w, std::vector<std::string>& out) {
  const PaintedText* p = painted(w);
  if (!p || p->fullText().trimmed().isEmpty()) return;
  if (const auto drawn = p->drawn()) return checkDrawn(w, *p, *drawn, out);
  if (p->shownText() != p->fullText()) return;
  const QSize needed = p->neededSize();
  if (needed.width() > w.width() + kSlack || needed.height() > w.height() + kSlack) {
    out.push_back(LayoutCheck::describe(w) + ": text cut (needs " + std::to_string(needed.width()) +
                  "x" + std::to_string(needed.height()) + " px, has " + std::to_string(w.width()) +
                  "x" + std::to_string(w.height()) + ")");
  }
}

// Each text a widget paints in its own boxes (rows a delegate draws): cut with "…" only
// after its first word and with the whole kept reachable, else whole within its box.
void checkPaintedLines(const QWidget& w, std::vector<std::string>& out) {
  const auto* lines = dynamic_cast<const PaintedLines*>(&w);
  if (!lines) return;
  for (const PaintedLine& line : lines->paintedLines()) {
    if (line.fullText.trimmed().isEmpty()) continue;
    const std::string what =
        LayoutCheck::describe(w) + " painted \"" + line.fullText.simplified().toStdString() + "\"";
    if (line.shownText != line.fullText) {
      if (!line.shownText.startsWith(firstWord(line.fullText))) {
        out.push_back(what + " elided to \"" + line.shownText.toStdString() + "\"");
      } else if (cutMidWord(line.fullText, line.shownText)) {
        out.push_back(what + " cut mid-word to \"" + line.shownText.toStdString() + "\"");
      }
      if (!line.wholeReachable) {
        out.push_back(what + " shows \"" + line.shownText.toStdString() +
                      "\" and keeps the whole text nowhere (no tooltip or accessible name)");
      }
      continue;
    }
    if (line.neededSize.width() > line.box.width() + kSlack ||
        line.neededSize.height() > line.box.height() + kSlack) {
      out.push_back(what + ": text cut (needs " + std::to_string(line.neededSize.width()) + "x" +
                    std::to_string(line.neededSize.height()) + " px, has " +
                    std::to_string(line.box.width()) + "x" + std::to_string(line.box.height()) +
                    ")");
    }
  }
}

// The rows of one list share one layout pattern: a widget names its list and its pattern
// ("listName", "listPattern"), and the shown siblings of one list must agree.
void checkListPatterns(const QWidget& parent, std::vector<std::string>& out) {
  std::map<QString, const QWidget*> first;  // list name → its first row
  for (const QWidget* child : shownChildren(parent)) {
    const QString pattern = child->property("listPattern").toString();
    if (pattern.isEmpty()) continue;
    const QString list = child->property("listName").toString();
    const auto [at, added] = first.emplace(list, child);
    if (added) continue;
    const QString theirs = at->second->property("listPattern").toString();
    if (theirs == pattern) continue;
    out.push_back("the list \"" + list.toStdString() + "\" in " + LayoutCheck::describe(parent) +
                  " mixes patterns: " + LayoutCheck::describe(*at->second) + " on " +
                  theirs.toStdString() + ", " + LayoutCheck::describe(*child) + " on " +
                  pattern.toStdString());
    at->second = child;  // one line per change of pattern
  }
}

bool carriesText(const QWidget& w) {
  if (const PaintedText* p = painted(w)) return !p->fullText().trimmed().isEmpty();
  if (const auto* label = qobject_cast<const QLabel*>(&w))
    return !label->text().trimmed().isEmpty();
  return false;
}

// Text in a widget laid out to nothing: nobody sees it, though it counts as shown.
void checkZeroSize(const QWidget& parent, std::vector<std::string>& out) {
  for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || !child->isVisibleTo(child->window())) continue;
    if (child->width() <= 0 || child->height() <= 0) {
      if (carriesText(*child)) {
        out.push_back(LayoutCheck::describe(*child) + ": text in a box of " +
                      std::to_string(child->width()) + "x" + std::to_string(child->height()) +
                      " px");
      }
      continue;
    }
    checkZeroSize(*child, out);
  }
}

// Takes a person's clicks or keys.
bool interactive(const QWidget& w) {
  if (!w.isEnabled() || w.testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
  return w.focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(&w) ||
         (w.testAttribute(Qt::WA_SetCursor) && w.cursor().shape() == Qt::PointingHandCursor);
}

// An interactive widget inside `w` (or `w` itself) lying in `area`, in `w`'s parent's
// coordinates.
const QWidget* interactiveIn(const QWidget& w, const QRect& area) {
  if (interactive(w)) return &w;
  for (const QWidget* child : w.findChildren<QWidget*>()) {
    if (child->isWindow() || !child->isVisibleTo(&w) || !interactive(*child)) continue;
    const QRect g(child->mapTo(&w, QPoint(0, 0)) + w.pos(), child->size());
    if (g.intersects(area)) return child;
  }
  return nullptr;
}

void checkInsideParent(const QWidget& w, std::vector<std::string>& out) {
  const QWidget* parent = w.parentWidget();
  if (!parent || qobject_cast<const QAbstractScrollArea*>(parent)) return;
  const QRect inside = parent->rect();
  const QRect g = w.geometry();
  if (inside.contains(g)) return;
  if (const QAbstractScrollArea* area = scrollAreaOfViewport(*parent)) {
    const bool acrossCut = g.left() < inside.left() || g.right() > inside.right();
    const bool downCut = g.top() < inside.top() || g.bottom() > inside.bottom();
    if (acrossCut && !scrolls(area->horizontalScrollBar())) {
      out.push_back(LayoutCheck::describe(w) + " (" + rectText(g) + ") is cut across by " +
                    LayoutCheck::describe(*area) + " (viewport " + std::to_string(inside.width()) +
                    " px wide, no horizontal scrolling)");
    }
    if (downCut && !scrolls(area->verticalScrollBar())) {
      out.push_back(LayoutCheck::describe(w) + " (" + rectText(g) + ") is cut at the bottom by " +
                    LayoutCheck::describe(*area) + " (viewport " + std::to_string(inside.height()) +
                    " px tall, no vertical scrolling)");
    }
    return;
  }
  out.push_back(LayoutCheck::describe(w) + " (" + rectText(g) + ") lies partly outside " +
                LayoutCheck::describe(*parent) + " (" + rectText(inside) + ")");
}

// An overlay that takes the pointer, stacked over a control, eats the control's clicks.
void checkOverlays(const QWidget& parent, std::vector<std::string>& out) {
  std::vector<const QWidget*> stack;  // bottom first
  for (const QObject* o : parent.children()) {
    const auto* w = qobject_cast<const QWidget*>(o);
    if (w && shown(*w)) stack.push_back(w);
  }
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const QWidget& overlay = *stack[i];
    if (!overlay.property("overlays").toBool() ||
        overlay.testAttribute(Qt::WA_TransparentForMouseEvents))
      continue;
    for (std::size_t j = 0; j < i; ++j) {
      const QRect both = overlay.geometry() & stack[j]->geometry();
      if (both.isEmpty()) continue;
      if (const QWidget* control = interactiveIn(*stack[j], both)) {
        out.push_back(LayoutCheck::describe(overlay) + " lies over " +
                      LayoutCheck::describe(*control) + " and takes its clicks (" + rectText(both) +
                      ")");
      }
    }
  }
}

void checkSiblings(const QWidget& parent, std::vector<std::string>& out) {
  // A scroll area's parts and a splitter's handles lie over their neighbours by design.
  if (qobject_cast<const QAbstractScrollArea*>(&parent) || qobject_cast<const QSplitter*>(&parent))
    return;
  checkOverlays(parent, out);
  const auto children = shownChildren(parent);
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i]->property("overlays").toBool()) continue;
    for (std::size_t j = i + 1; j < children.size(); ++j) {
      if (children[j]->property("overlays").toBool()) continue;
      const QRect both = children[i]->geometry() & children[j]->geometry();
      if (both.isEmpty()) continue;
      out.push_back(LayoutCheck::describe(*children[i]) + " and " +
                    LayoutCheck::describe(*children[j]) + " overlap (" + rectText(both) + ") in " +
                    LayoutCheck::describe(parent));
    }
  }
}

void checkScrollBar(const QScrollBar& bar, std::vector<std::string>& out) {
  if (bar.maximum() <= bar.minimum()) {
    out.push_back(LayoutCheck::describe(bar) + ": shown with nothing to scroll");
  }
}

// The small text of the cards needs 4.5:1; a hundredth of slack for rounding.
constexpr double kMinimumContrast = 4.5 - 0.01;

// The colour a widget draws its text in, if it shows text at all.
std::optional<QColor> textColor(const QWidget& w) {
  if (const QVariant v = w.property("textColor"); v.isValid()) return v.value<QColor>();
  if (const auto* label = qobject_cast<const QLabel*>(&w)) {
    if (label->text().trimmed().isEmpty() || !label->pixmap().isNull()) return std::nullopt;
    return label->palette().color(label->foregroundRole());
  }
  return std::nullopt;
}

// The colour most of the box shows: glyphs cover the lesser part of a line's box.
QColor groundIn(const QImage& image, const QRect& box) {
  QHash<QRgb, int> counts;
  QRgb best = 0;
  int bestCount = -1;
  const QRect inside = box & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const int n = ++counts[line[x] | 0xff000000u];
      if (n > bestCount) {
        bestCount = n;
        best = line[x] | 0xff000000u;
      }
    }
  }
  return QColor::fromRgb(best);
}

std::string ratioText(double r) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.2f:1", r);
  return buffer;
}

// The colour laid over the ground most of `box` (in `image`'s logical pixels) shows; a
// fault line under `what` when the two are too close.
void checkInk(const QImage& image, const QRect& box, const QColor& color, const std::string& what,
              std::vector<std::string>& out) {
  const double scale = image.devicePixelRatio();
  const QRect pixels(box.topLeft() * scale, box.size() * scale);
  const QColor ground = groundIn(image, pixels);
  const QColor ink = Palette::over(color, ground);
  const double ratio = LayoutCheck::contrastRatio(ink, ground);
  if (ratio < kMinimumContrast) {
    out.push_back(what + ": text at " + ratioText(ratio) + " (" + ink.name().toStdString() +
                  " on " + ground.name().toStdString() + "), needs 4.5:1");
  }
}

// A menu draws its items through the style, in colours no widget property names: the ink
// is read off the pixels, as the darkest (or brightest) against the row's ground. Disabled
// items count too: a status line drawn as one is still text a person reads.
void checkMenu(const QMenu& menu, const QImage& image, std::vector<std::string>& out) {
  const double scale = image.devicePixelRatio();
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() || !action->isVisible() || action->text().trimmed().isEmpty())
      continue;
    const QRect box = menu.actionGeometry(action);
    const QRect pixels = QRect(box.topLeft() * scale, box.size() * scale) & image.rect();
    if (pixels.isEmpty()) continue;
    const QColor ground = groundIn(image, pixels);
    QColor ink = ground;
    double best = 1;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = pixels.left(); x <= pixels.right(); ++x) {
        const QColor c = QColor::fromRgb(line[x] | 0xff000000u);
        const double r = LayoutCheck::contrastRatio(c, ground);
        if (r > best) best = r, ink = c;
      }
    }
    // A style may etch disabled text with a light shadow, which the pixels above would
    // count as ink: a disabled item's own ink is the palette's.
    if (!action->isEnabled()) {
      const QColor drawn = menu.palette().color(QPalette::Disabled, QPalette::Text);
      const double r = LayoutCheck::contrastRatio(Palette::over(drawn, ground), ground);
      if (r < best) best = r, ink = drawn;
    }
    if (best < kMinimumContrast) {
      out.push_back("QMenu item \"" + action->text().remove('&').toStdString() + "\": text at " +
                    ratioText(best) + " (" + ink.name().toStdString() + " on " +
                    ground.name().toStdString() + "), needs 4.5:1");
    }
  }
}

// Rich text keeps its colours in the runs of its document: each coloured run is read on the
// line it is laid out on, where that line shows in the viewport.
void checkRichText(const QWidget& window, const QImage& image, const QTextEdit& edit,
                   std::vector<std::string>& out) {
  const QTextDocument* document = edit.document();
  const QWidget* viewport = edit.viewport();
  const QPoint scrolled(edit.horizontalScrollBar()->value(), edit.verticalScrollBar()->value());
  const QPoint at = viewport->mapTo(&window, QPoint(0, 0));
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    if (!layout) continue;
    const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment run = it.fragment();
      if (!run.isValid() || run.text().trimmed().isEmpty()) continue;
      const QTextCharFormat format = run.charFormat();
      if (!format.hasProperty(QTextFormat::ForegroundBrush)) continue;
      const QTextLine line = layout->lineForTextPosition(run.position() - block.position());
      if (!line.isValid()) continue;
      const QRect box = line.rect().translated(origin).toAlignedRect().translated(-scrolled);
      const QRect shown = box & viewport->rect();
      if (shown.height() < box.height() / 2) continue;
      checkInk(
          image, shown.translated(at), format.foreground().color(),
          LayoutCheck::describe(edit) + " run \"" + run.text().simplified().toStdString() + "\"",
          out);
    }
  }
}

void checkContrast(const QWidget& window, const QImage& image, const QWidget& parent,
                   std::vector<std::string>& out) {
  if (const auto* menu = qobject_cast<const QMenu*>(&parent)) checkMenu(*menu, image, out);
  for (const QWidget* child : shownChildren(parent)) {
    const QPoint at = child->mapTo(&window, QPoint(0, 0));
    // Only what the ancestors let show is read: a row scrolled out of a list's view lies
    // over whatever is drawn there (a button below the list), which is not its ground.
    QRect shown(at, child->size());
    for (const QWidget* a = child->parentWidget(); a && a != &window; a = a->parentWidget()) {
      shown &= QRect(a->mapTo(&window, QPoint(0, 0)), a->size());
    }
    const auto color = textColor(*child);
    if (color && child->isEnabled() && !child->property("decoration").toBool() &&
        !shown.isEmpty()) {
      checkInk(image, shown, *color, LayoutCheck::describe(*child), out);
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(child)) {
      checkRichText(window, image, *edit, out);
    }
    if (const auto* lines = dynamic_cast<const PaintedLines*>(child)) {
      for (const PaintedLine& line : lines->paintedLines()) {
        if (!line.color.isValid() || line.shownText.trimmed().isEmpty()) continue;
        checkInk(image, line.box.translated(at), line.color,
                 LayoutCheck::describe(*child) + " painted \"" +
                     line.fullText.simplified().toStdString() + "\"",
                 out);
      }
    }
    checkContrast(window, image, *child, out);
  }
}

// A window's pixels at `box` (its coordinates) as it renders now, laid on black as a
// translucent window is.
QImage renderedAt(const QWidget& window, const QRect& box) {
  const QPixmap shot = const_cast<QWidget&>(window).grab(box);
  QImage image(shot.size(), QImage::Format_ARGB32);
  image.setDevicePixelRatio(shot.devicePixelRatio());
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.drawPixmap(0, 0, shot);
  return image;
}

// A control's fades run to their end, so its pixels show the state it was put in.
void settle(QWidget& control) {
  for (auto* fade : control.findChildren<QAbstractAnimation*>())
    fade->setCurrentTime(fade->totalDuration());
}

// The states a person's pointer puts a control in, each set with the events the pointer
// sends and its text read again: under the pointer, and (a pill) pressed, released off the
// pill so nothing runs. The text's colour is the control's own where it says, else the
// pixel that stands out most from the ground.
void checkStates(const QWidget& window, QWidget& control, std::vector<std::string>& out) {
  const QString text = [&control] {
    if (const PaintedText* p = painted(control)) return p->shownText();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
    return QString();
  }();
  if (text.trimmed().isEmpty() || control.property("decoration").toBool()) return;
  const QRect box = QRect(control.mapTo(&window, QPoint(0, 0)), control.size()) & window.rect();
  if (box.isEmpty()) return;
  const auto read = [&](const char* state) {
    settle(control);
    const QImage image = renderedAt(window, box);
    const std::string what = LayoutCheck::describe(control) + " " + state;
    if (const QVariant ink = control.property("textColor"); ink.isValid()) {
      checkInk(image, image.rect(), ink.value<QColor>(), what, out);
      return;
    }
    const QColor ground = groundIn(image, image.rect());
    double best = 1;
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x)
        best = std::max(best, LayoutCheck::contrastRatio(QColor::fromRgb(line[x]), ground));
    }
    if (best < kMinimumContrast)
      out.push_back(what + ": text at " + ratioText(best) + ", needs 4.5:1");
  };
  const QPointF centre = QRectF(control.rect()).center();
  QEnterEvent enter(centre, control.mapTo(&window, centre), control.mapToGlobal(centre));
  QCoreApplication::sendEvent(&control, &enter);
  control.setAttribute(Qt::WA_UnderMouse, true);
  read("under the pointer");
  if (qobject_cast<PillButton*>(&control)) {
    QMouseEvent press(QEvent::MouseButtonPress, centre, control.mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &press);
    read("pressed");
    const QPointF off(-10, -10);
    QMouseEvent release(QEvent::MouseButtonRelease, off, control.mapToGlobal(off), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &release);
  }
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&control, &leave);
  control.setAttribute(Qt::WA_UnderMouse, false);
  settle(control);
}

// Each item of a menu highlighted, as the pointer over it shows it.
void checkMenuHighlights(QMenu& menu, std::vector<std::string>& out) {
  QAction* was = menu.activeAction();
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() || !action->isVisible() || !action->isEnabled() ||
        action->text().trimmed().isEmpty())
      continue;
    menu.setActiveAction(action);
    std::vector<std::string> found;
    checkMenu(menu, renderedAt(menu, menu.rect()), found);
    const std::string name = "\"" + action->text().remove('&').toStdString() + "\"";
    for (auto& fault : found)
      if (fault.find(name) != std::string::npos) out.push_back(fault + " (highlighted)");
  }
  menu.setActiveAction(was);
}

void checkAllStates(const QWidget& window, const QWidget& parent, std::vector<std::string>& out) {
  for (const QWidget* child : shownChildren(parent)) {
    if (interactive(*child)) checkStates(window, const_cast<QWidget&>(*child), out);
    checkAllStates(window, *child, out);
  }
}

void walk(const QWidget& parent, std::vector<std::string>& out) {
  checkSiblings(parent, out);
  checkListPatterns(parent, out);
  for (const QWidget* child : shownChildren(parent)) {
    checkInsideParent(*child, out);
    checkElision(*child, out);
    checkPainted(*child, out);
    checkPaintedLines(*child, out);
    if (const auto* label = qobject_cast<const QLabel*>(child)) checkLabel(*label, out);
    if (const auto* bar = qobject_cast<const QScrollBar*>(child)) checkScrollBar(*bar, out);
    walk(*child, out);
  }
}

}  // namespace

std::string LayoutCheck::describe(const QWidget& widget) {
  QString cls = widget.metaObject()->className();
  cls = cls.mid(cls.lastIndexOf(':') + 1);
  std::string out = cls.toStdString();
  if (!widget.objectName().isEmpty()) out += " #" + widget.objectName().toStdString();
  QString text;
  if (const auto whole = wholeText(widget)) {
    text = *whole;
  } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    text = label->text();
  } else {
    text = widget.accessibleName();
  }
  text = text.simplified();
  if (text.size() > 40) text = text.left(39) + QChar(0x2026);
  if (!text.isEmpty()) out += " \"" + text.toStdString() + "\"";
  return out;
}

std::vector<std::string> LayoutCheck::window(const QWidget& window) {
  std::vector<std::string> out;
  walk(window, out);
  checkZeroSize(window, out);
  return out;
}

double LayoutCheck::contrastRatio(const QColor& a, const QColor& b) {
  return Palette::contrastRatio(a, b);
}

std::vector<std::string> LayoutCheck::contrast(const QWidget& window) {
  std::vector<std::string> out;
  // A translucent window shows what lies under it: the cards lie on black.
  const QPixmap shot = const_cast<QWidget&>(window).grab();
  QImage image(shot.size(), QImage::Format_ARGB32);
  image.setDevicePixelRatio(shot.devicePixelRatio());
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    painter.drawPixmap(0, 0, shot);
  }
  checkContrast(window, image, window, out);
  checkAllStates(window, window, out);
  if (auto* menu = qobject_cast<QMenu*>(const_cast<QWidget*>(&window)))
    checkMenuHighlights(*menu, out);
  return out;
}

namespace {

// The top-level windows a person sees, and the surfaces a preview renders without showing.
std::vector<const QWidget*> renderedWindows() {
  std::vector<const QWidget*> out;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    const bool rendered = w->isVisible() || w->property("previewSurface").toBool();
    if (!rendered || w->width() <= 0 || w->height() <= 0) continue;
    if (w->metaObject()->className() == QLatin1String("QTipLabel")) continue;
    out.push_back(w);
  }
  return out;
}

}  // namespace

std::vector<std::string> LayoutCheck::visibleWindowsContrast() {
  std::vector<std::string> out;
  for (const QWidget* w : renderedWindows()) {
    for (auto& fault : contrast(*w)) out.push_back(describe(*w) + ": " + fault);
  }
  return out;
}

std::vector<std::string> LayoutCheck::visibleWindows() {
  std::vector<std::string> out;
  for (const QWidget* w : renderedWindows()) {
    if (const QScreen* screen = w->screen()) {
      const QRect room = screen->availableGeometry();
      if (!room.contains(w->frameGeometry())) {
        out.push_back(describe(*w) + " (" + rectText(w->frameGeometry()) +
                      ") lies partly outside its screen (" + rectText(room) + ")");
      }
    }
    // A window never shown keeps its children's moves and resizes pending until it is
    // drawn; a grab delivers them, so the check sees what the image shows.
    if (!w->isVisible()) const_cast<QWidget*>(w)->grab(QRect(0, 0, 1, 1));
    for (auto& fault : window(*w)) out.push_back(describe(*w) + ": " + fault);
  }
  return out;
}

namespace {
std::vector<std::string> surfaceFaults;
}  // namespace

void LayoutCheck::noteSurface(const QWidget& surface, const std::string& name) {
  for (auto& fault : window(surface)) surfaceFaults.push_back(name + ": " + fault);
  for (auto& fault : contrast(surface)) surfaceFaults.push_back(name + ": " + fault);
}

std::vector<std::string> LayoutCheck::notedSurfaces() { return surfaceFaults; }

void LayoutCheck::collectPainterWarnings() {
  if (previousHandler) return;
  previousHandler = qInstallMessageHandler(keepPainterWarnings);
}

std::vector<std::string> LayoutCheck::painterWarnings() {
  const QMutexLocker lock(&warningsLock);
  return warnings;
}

}  // namespace lumo
