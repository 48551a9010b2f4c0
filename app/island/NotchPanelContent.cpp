/*
 * Lays out a title over a column of one-line items and paints each item by hand. Every refresh
 * passes through applyLive, which deletes the old item views, builds new ones from notchLiveItems,
 * connects their clicks and then places header and column through setNotchInset. sizeHint repeats
 * the sums of setNotchInset, so the two must change together. Within an item, labelFor is the one
 * source of text box, font and colour for painting, eliding and neededSize, which keeps the
 * reported text equal to the drawn text.
 */
#include "app/island/NotchPanelContent.hpp"

#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/island/LGlyph.hpp"
#include "app/island/Palette.hpp"
#include "app/island/TypeScale.hpp"

namespace lumo {

namespace {

using Kind = NotchLiveItem::Kind;

int heightOf(Kind kind) {
  switch (kind) {
    case Kind::caption:
      return 16;
    case Kind::now:
      return 42;
    case Kind::row:
      return 44;
    case Kind::caughtUp:
      return 40;
    case Kind::footer:
      return 34;
  }
  // Reached only by a value outside the enum; with no default case, a compiler can warn when a new
  // kind lacks a height.
  return 34;
}

void drawGreenL(QPainter& p, const QRectF& box) {
  LGlyph::render(&p, box, LGlyphState::plain, Palette::green());
}

}  // namespace

NotchClickable::NotchClickable(QWidget* parent) : QWidget(parent) {}

void NotchClickable::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Runs a copy, because the handler may replace onClick or delete this widget while it runs.
  // Nothing of the widget is touched after the call.
  if (auto click = onClick) click();
}

void NotchClickable::enterEvent(QEnterEvent*) {
  // Chosen on entry, since onClick is assigned after construction; an item without a handler keeps
  // the arrow.
  setCursor(onClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

NotchLiveItemView::NotchLiveItemView(NotchLiveItem item, QWidget* parent)
    : NotchClickable(parent), item_(std::move(item)) {
  setObjectName("notchLiveItem");
  // Its whole line, also when the row is too narrow to draw all of it.
  setAccessibleName(QString::fromStdString(item_.text));
  setFixedHeight(heightOf(item_.kind));
  // Only the now line animates: about 30 repaints a second, with clock_ giving the phase so that a
  // late tick does not slow the bars.
  if (item_.kind == Kind::now) {
    clock_.start();
    equaliser_.setInterval(33);
    connect(&equaliser_, &QTimer::timeout, this, [this] { update(); });
    equaliser_.start();
  }
}

QSize NotchLiveItemView::sizeHint() const { return {492, heightOf(item_.kind)}; }

NotchLiveItemView::Label NotchLiveItemView::labelFor(Kind kind, const QRectF& r) {
  switch (kind) {
    case Kind::caption:
      return {r.adjusted(8, 0, 0, 0), TypeScale::font(TypeStep::caption, QFont::DemiBold),
              Palette::white62()};
    case Kind::now:
      // After the four bars of the equaliser.
      return {QRectF(40, 0, r.width() - 54, r.height()),
              TypeScale::font(TypeStep::body, QFont::Medium), Palette::white96()};
    case Kind::row:
      // Leaves 50 on the left for the green glyph and 34 on the right for the chevron: at width
      // 492 the text runs from 50 to 458, and the chevron is centred at 474.
      return {QRectF(50, 0, r.width() - 50 - 34, r.height()),
              TypeScale::font(TypeStep::body, QFont::Medium), Palette::white96()};
    case Kind::caughtUp:
      return {QRectF(48, 0, r.width() - 48, r.height()),
              TypeScale::font(TypeStep::body, QFont::Medium), Palette::white82()};
    case Kind::footer:
      // Leaves the switch for the return below, which also covers a value outside the enum.
      break;
  }
  return {r.adjusted(8, 0, 0, 0), TypeScale::font(TypeStep::meta, QFont::DemiBold),
          Palette::green()};
}

QString NotchLiveItemView::fullText() const { return QString::fromStdString(item_.text); }

QString NotchLiveItemView::shownText() const {
  const Label l = labelFor(item_.kind, rect());
  return elideAtWord(QFontMetrics(l.font), fullText(), int(l.box.width()));
}

// The whole line's width plus whatever the label box leaves free at the sides. A row 300 wide has
// a box of 216, so a line of 400 needs 400 + 300 - 216 = 484.
QSize NotchLiveItemView::neededSize() const {
  const Label l = labelFor(item_.kind, rect());
  const QFontMetrics metrics(l.font);
  return {metrics.horizontalAdvance(fullText()) + width() - int(l.box.width()),
          std::max(metrics.height(), height())};
}

void NotchLiveItemView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  const auto label = [&] {
    const Label l = labelFor(item_.kind, r);
    p.setFont(l.font);
    p.setPen(l.color);
    p.drawText(l.box, Qt::AlignLeft | Qt::AlignVCenter, shownText());
  };
  if (item_.kind == Kind::now || item_.kind == Kind::row) {
    QPainterPath bg;
    bg.addRoundedRect(r, 12, 12);
    p.fillPath(bg, QColor::fromRgbF(0.09, 0.09, 0.09));
  }
  switch (item_.kind) {
    case Kind::caption:
      label();
      break;
    case Kind::now: {
      // Four green bars, each breathing on its own period from its base.
      const double t = clock_.elapsed() / 1000.0;
      const double f[] = {0.5, 0.9, 0.65, 1.0};
      const QRectF glyph(14, r.center().y() - 6.5, 16, 13);
      // Four bars of 2.4 fill 9.6 of the 16, which leaves three gaps of about 2.13.
      const double gap = (glyph.width() - 4 * 2.4) / 3;
      for (int i = 0; i < 4; ++i) {
        const double period = 1.1 + 0.13 * i;
        const double u = std::fmod(t, period) / period;
        // Swings between 0.5 and 1, so the last bar, with base 1.0, moves between 6.5 and 13 high.
        // Bars grow upwards from a common bottom edge.
        const double scale = 0.75 + 0.25 * std::sin(u * 2 * M_PI);
        const double h = glyph.height() * f[i] * scale;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(glyph.left() + i * (2.4 + gap), glyph.bottom() - h, 2.4, h), 1,
                           1);
        p.fillPath(bar, Palette::green());
      }
      label();
      break;
    }
    case Kind::row: {
      drawGreenL(p, QRectF(14, r.center().y() - 7.5, 24, 15));
      label();
      QPen chevron(Palette::white(0.42), 1.6);
      p.setPen(chevron);
      const QPointF c(r.right() - 18, r.center().y());
      p.drawPolyline(
          QPolygonF({c + QPointF(-2.5, -4.5), c + QPointF(2, 0), c + QPointF(-2.5, 4.5)}));
      break;
    }
    case Kind::caughtUp:
      drawGreenL(p, QRectF(14, r.center().y() - 7.5, 24, 15));
      label();
      break;
    case Kind::footer:
      label();
      break;
  }
}

NotchPanelContent::NotchPanelContent(QWidget* parent)
    : QWidget(parent),
      header_(new QLabel(this)),
      rowsHost_(new QWidget(this)),
      rows_(new QVBoxLayout(rowsHost_)) {
  setObjectName("notchLiveContent");
  // The title is shown literally, even if it contains something that looks like markup.
  header_->setTextFormat(Qt::PlainText);
  header_->setFont(TypeScale::font(TypeStep::body, QFont::DemiBold));
  QPalette pal = header_->palette();
  pal.setColor(QPalette::WindowText, Palette::white82());
  header_->setPalette(pal);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(8);
  setMinimumWidth(520);
}

// Places the children by hand from the current width, at least 520. With inset 12 and width 520
// the header starts at y 24 and the rows are 492 wide, the width an item's sizeHint names. It
// reads the size hints of header and rows, so both must be filled first.
void NotchPanelContent::setNotchInset(double inset) {
  inset_ = inset;
  const int top = int(std::lround(inset_ + 12));
  const int w = std::max(width(), 520);
  header_->setGeometry(20, top, w - 20 - 14, header_->sizeHint().height());
  // QRect::bottom() is the last pixel inside, hence the 1 before the gap of 12.
  const int rowsTop = header_->geometry().bottom() + 1 + 12;
  rowsHost_->setGeometry(14, rowsTop, w - 28, rows_->sizeHint().height());
}

void NotchPanelContent::applyLive(const NotchLiveContent& content, double notchInset) {
  header_->setText(QString::fromStdString(content.title));
  // A layout item does not own its widget, so both are deleted; takeAt returns null once the
  // layout is empty. Pointers from an earlier items() call dangle after this.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const NotchLiveItem& item : notchLiveItems(content.nowLine, content.rows)) {
    auto* view = new NotchLiveItemView(item, rowsHost_);
    if (item.kind == Kind::row) {
      // Copied into the handler, which outlives this call and the content passed to it. item.row
      // is used as an index into content.rows for this kind only.
      const NotchBriefRow row = content.rows[static_cast<std::size_t>(item.row)];
      view->onClick = [onRow = content.onRow, row] {
        if (onRow) onRow(row);
      };
    } else if (item.kind == Kind::footer) {
      view->onClick = content.onShowDay;
    }
    rows_->addWidget(view);
    view->show();  // a layout shows it only on its next pass, after the size below is taken
  }
  rowsHost_->adjustSize();
  setNotchInset(notchInset);
  update();
}

std::vector<NotchLiveItemView*> NotchPanelContent::items() const {
  std::vector<NotchLiveItemView*> out;
  for (int i = 0; i < rows_->count(); ++i) {
    if (auto* v = qobject_cast<NotchLiveItemView*>(rows_->itemAt(i)->widget())) out.push_back(v);
  }
  return out;
}

QSize NotchPanelContent::sizeHint() const {
  const int header = header_->sizeHint().height();
  // The same top, header and gap as in setNotchInset, plus a bottom margin of 14.
  return {520, int(std::lround(inset_ + 12)) + header + 12 + rows_->sizeHint().height() + 14};
}

}  // namespace lumo
